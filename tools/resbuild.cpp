// resbuild: makes a module's resources from a resource description, as a C++ source that
// puts them in the module's resource section (Resources.h tells the section's format).
//   resbuild DESCRIPTION -o OUT.cpp [--depfile OUT.d]
//
// A description holds one resource a line; a line starting with "#" is a comment:
//   TYPE NAME LANGUAGE KIND ARGUMENTS...
// TYPE is RCDATA, BITMAP, ICON, GROUP_ICON, VERSION or a number; NAME a name or #number;
// LANGUAGE a Windows language id (0 neutral, 1033 US English, 1040 Italian). KIND says
// where the bytes come from; paths count from the description's folder:
//   file PATH         the file as it is
//   bitmap PATH       a .bmp file without its 14-byte file header (TYPE BITMAP)
//   icon PATH         an .ico file: each image an ICON resource with the next free ordinal,
//                     and NAME its icon group (TYPE GROUP_ICON)
//   text "..."        the bytes between the quotes, as the description holds them
//   utf16 "..."       the text (UTF-8 in the description) as 16-bit characters and a zero one
//   package FLAGS requires NAME... contains UNIT[:FLAGS]...
//                     the package information (Packages.h); FLAGS are numbers (0x4C000001)
// Errors name the description's line and exit with status 1; usage errors with status 2.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Classes.h"
#include "Packages.h"
#include "Resources.h"
#include "SysUtils.h"

namespace {

class EDescriptionError : public SysUtils::Exception {
public:
  using Exception::Exception;
};

std::string ReadFile(const std::string& FileName) {
  Classes::TFileStream file(FileName, Classes::fmOpenRead);
  std::string data(static_cast<std::size_t>(file.Size()), '\0');
  file.ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()));
  return data;
}

Resources::TResourceId ParseType(const std::string& Word) {
  static const std::pair<const char*, Resources::TResourceId> names[] = {
      {"RCDATA", Resources::RT_RCDATA}, {"BITMAP", Resources::RT_BITMAP}, {"ICON", Resources::RT_ICON},
      {"GROUP_ICON", Resources::RT_GROUP_ICON}, {"VERSION", Resources::RT_VERSION}};
  for (const auto& [name, id] : names)
    if (SysUtils::SameText(Word, name)) return id;
  if (!Word.empty() && Word.find_first_not_of("0123456789") == std::string::npos && std::stoul(Word) <= 0xFFFF)
    return Resources::TResourceId(static_cast<std::uint16_t>(std::stoul(Word)));
  throw EDescriptionError("unknown resource type " + Word);
}

Resources::TResourceId ParseName(const std::string& Word) {
  if (Word.size() > 1 && Word[0] == '#' && Word.find_first_not_of("0123456789", 1) == std::string::npos &&
      std::stoul(Word.substr(1)) <= 0xFFFF)
    return Resources::TResourceId(static_cast<std::uint16_t>(std::stoul(Word.substr(1))));
  if (Word.empty() || Word[0] == '#') throw EDescriptionError("bad resource name " + Word);
  return Resources::TResourceId(Word);
}

std::uint32_t ParseNumber(const std::string& Word) {
  try {
    std::size_t used = 0;
    unsigned long v = std::stoul(Word, &used, 0);
    if (used == Word.size() && v <= 0xFFFFFFFFul) return static_cast<std::uint32_t>(v);
  } catch (const std::exception&) {
  }
  throw EDescriptionError("bad number " + Word);
}

// The text between the line's first and last quote.
std::string Quoted(const std::string& Line) {
  std::size_t first = Line.find('"');
  std::size_t last = Line.rfind('"');
  if (first == std::string::npos || last == first) throw EDescriptionError("text in quotes expected");
  return Line.substr(first + 1, last - first - 1);
}

std::string Utf16(const std::string& Utf8) {
  std::string out;
  auto put = [&](std::uint32_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  };
  for (std::size_t i = 0; i < Utf8.size();) {
    auto byte = static_cast<unsigned char>(Utf8[i]);
    int length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > Utf8.size()) throw EDescriptionError("text is no UTF-8");
    std::uint32_t c = length == 1 ? byte : byte & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(Utf8[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) throw EDescriptionError("text is no UTF-8");
      c = c << 6 | (next & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    if (c >= 0x10000) {
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put(c);
    }
  }
  put(0);
  return out;
}

using SysUtils::GetLE16;
using SysUtils::GetLE32;

class TDescription {
public:
  explicit TDescription(std::string AFileName) : FFileName(std::move(AFileName)) {}

  void Read() {
    std::ifstream in(FFileName, std::ios::binary);
    if (!in) throw EDescriptionError("cannot open " + FFileName);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      try {
        ReadLine(line);
      } catch (const SysUtils::Exception& e) {
        throw EDescriptionError(FFileName + ":" + std::to_string(number) + ": " + e.Message());
      }
    }
  }

  const std::vector<Resources::TResourceData>& Resources() const { return FResources; }
  const std::vector<std::string>& Inputs() const { return FInputs; }

private:
  std::string Path(const std::string& Name) {
    std::string path = Name.starts_with('/') ? Name : SysUtils::ExtractFilePath(FFileName) + Name;
    FInputs.push_back(path);
    return path;
  }

  std::uint16_t NextIconOrdinal() const {
    std::uint16_t next = 1;
    for (const auto& r : FResources)
      if (r.Type == Resources::RT_ICON && r.Name.IsOrdinal() && r.Name.Ordinal >= next) next = r.Name.Ordinal + 1;
    return next;
  }

  void ReadLine(const std::string& Line) {
    std::istringstream words(Line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty() || w[0].starts_with('#')) return;
    if (w.size() < 4) throw EDescriptionError("TYPE NAME LANGUAGE KIND expected");
    Resources::TResourceData r;
    r.Type = ParseType(w[0]);
    r.Name = ParseName(w[1]);
    std::uint32_t language = ParseNumber(w[2]);
    if (language > 0xFFFF) throw EDescriptionError("bad language " + w[2]);
    r.Language = static_cast<std::uint16_t>(language);
    const std::string& kind = w[3];
    auto argument = [&]() -> const std::string& {
      if (w.size() != 5) throw EDescriptionError(kind + " takes one argument");
      return w[4];
    };
    if (kind == "file") {
      r.Data = ReadFile(Path(argument()));
    } else if (kind == "bitmap") {
      std::string bmp = ReadFile(Path(argument()));
      if (bmp.size() < 14 + 40 || bmp[0] != 'B' || bmp[1] != 'M') throw EDescriptionError(w[4] + " is no .bmp file");
      r.Data = bmp.substr(14);
    } else if (kind == "icon") {
      AddIcon(r, ReadFile(Path(argument())));
      return;
    } else if (kind == "text") {
      r.Data = Quoted(Line);
    } else if (kind == "utf16") {
      r.Data = Utf16(Quoted(Line));
    } else if (kind == "package") {
      r.Data = Packages::BuildPackageInfo(ParsePackage(w));
    } else {
      throw EDescriptionError("unknown kind " + kind);
    }
    FResources.push_back(std::move(r));
  }

  static Packages::TPackageInfo ParsePackage(const std::vector<std::string>& W) {
    Packages::TPackageInfo info;
    if (W.size() < 5) throw EDescriptionError("package FLAGS requires ... contains ... expected");
    info.Flags = ParseNumber(W[4]);
    enum { lNone, lRequires, lContains } list = lNone;
    for (std::size_t i = 5; i < W.size(); ++i) {
      if (W[i] == "requires") {
        list = lRequires;
      } else if (W[i] == "contains") {
        list = lContains;
      } else if (list == lRequires) {
        info.Requires.push_back(W[i]);
      } else if (list == lContains) {
        std::size_t colon = W[i].find(':');
        Packages::TPackageUnit unit;
        unit.Name = W[i].substr(0, colon);
        if (colon != std::string::npos) {
          std::uint32_t flags = ParseNumber(W[i].substr(colon + 1));
          if (flags > 0xFF) throw EDescriptionError("bad unit flags " + W[i]);
          unit.Flags = static_cast<std::uint8_t>(flags);
        }
        info.Contains.push_back(std::move(unit));
      } else {
        throw EDescriptionError("requires or contains expected before " + W[i]);
      }
    }
    return info;
  }

  // An .ico file: 6-byte header (0, 1, count), then 16-byte entries (width, height,
  // colours, 0, planes, bits, size, offset). The group holds the entries with the images'
  // ordinals in place of their offsets, 14 bytes each.
  void AddIcon(Resources::TResourceData& Group, const std::string& Ico) {
    if (Ico.size() < 6 || GetLE16(Ico, 0) != 0 || GetLE16(Ico, 2) != 1 || GetLE16(Ico, 4) == 0)
      throw EDescriptionError("no .ico file");
    std::uint16_t count = GetLE16(Ico, 4);
    if (Ico.size() < 6 + 16u * count) throw EDescriptionError("damaged .ico file");
    std::string group = Ico.substr(0, 6);
    std::uint16_t ordinal = NextIconOrdinal();
    for (std::uint16_t i = 0; i < count; ++i, ++ordinal) {
      std::size_t e = 6 + 16u * i;
      std::uint32_t size = GetLE32(Ico, e + 8);
      std::uint32_t offset = GetLE32(Ico, e + 12);
      if (offset > Ico.size() || size > Ico.size() - offset) throw EDescriptionError("damaged .ico file");
      group += Ico.substr(e, 12);
      SysUtils::PutLE16(group, ordinal);
      FResources.push_back({Resources::RT_ICON, Resources::TResourceId(ordinal), Group.Language, Ico.substr(offset, size)});
    }
    Group.Type = Resources::RT_GROUP_ICON;
    Group.Data = std::move(group);
    FResources.push_back(std::move(Group));
  }

  std::string FFileName;
  std::vector<Resources::TResourceData> FResources;
  std::vector<std::string> FInputs;
};

// The block as a constant array in the resource section; internal, since every module has
// one of its own.
std::string Source(const std::string& Block, const std::string& Description) {
  std::string out = "// Made by resbuild from " + Description + ": the module's resources.\n";
  out += "alignas(8) __attribute__((section(\"verr_rsrc\"), used)) static const unsigned char Resources[" +
         std::to_string(Block.size()) + "] = {";
  for (std::size_t i = 0; i < Block.size(); ++i) {
    out += i % 16 == 0 ? "\n  " : " ";
    out += std::to_string(static_cast<unsigned char>(Block[i])) + ",";
  }
  out += "\n};\n";
  return out;
}

void WriteFile(const std::string& FileName, const std::string& Text) {
  // Written whole or not at all, so that a failed run leaves no half source for the build.
  std::string temporary = FileName + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << Text;
    if (!out) throw EDescriptionError("cannot write " + FileName);
  }
  if (std::rename(temporary.c_str(), FileName.c_str()) != 0) throw EDescriptionError("cannot write " + FileName);
}

}  // namespace

int main(int argc, char** argv) {
  std::string description, output, depfile;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-o" && i + 1 < argc)
      output = argv[++i];
    else if (arg == "--depfile" && i + 1 < argc)
      depfile = argv[++i];
    else if (description.empty() && !arg.starts_with('-'))
      description = arg;
    else
      description.clear(), output.clear(), i = argc;
  }
  if (description.empty() || output.empty()) {
    std::cerr << "usage: resbuild DESCRIPTION -o OUT.cpp [--depfile OUT.d]\n";
    return 2;
  }
  try {
    TDescription d(description);
    d.Read();
    WriteFile(output, Source(Resources::BuildResourceBlock(d.Resources()), SysUtils::ExtractFileName(description)));
    if (!depfile.empty()) {
      std::string deps = output + ": " + description;
      for (const std::string& input : d.Inputs()) deps += " " + input;
      WriteFile(depfile, deps + "\n");
    }
  } catch (const std::exception& e) {
    std::cerr << "resbuild: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
