// make-resources: draws the package's pictures and writes the resources that the resource
// description (VerR400.resources) takes as files, into one folder:
//   make-resources FOLDER COMPILER-SWITCHES
// TVERRRECORDVIEW.bmp, TVERRDBGRID.bmp and TVERRAPPEXT.bmp, the palette bitmaps (4 bits a
// pixel in the standard 16 colours, uncompressed, bottom-up); MAINICON.ico, 32 x 32 in 16
// colours; DESCRIPTION, the description in 16-bit characters and two zero characters;
// VERSION, the version resource; PACKAGEOPTIONS, the build's settings as text.
// The pictures are drawn here from rectangles, lines and triangles, nothing else.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "Verr400.h"

namespace {

// The standard 16 colours, by index: RGB.
constexpr std::uint32_t Palette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                       0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                       0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
enum TColorIndex : std::uint8_t {
  Black = 0,
  Maroon = 1,
  Navy = 4,
  Silver = 7,
  Grey = 8,
  Red = 9,
  Yellow = 11,
  White = 15,
};

// A picture of palette indexes, row 0 at the top.
class TPicture {
public:
  TPicture(int AWidth, int AHeight, TColorIndex Ground)
      : Width(AWidth), Height(AHeight), FPixels(static_cast<std::size_t>(AWidth * AHeight), Ground) {}

  const int Width, Height;

  std::uint8_t At(int X, int Y) const { return FPixels[static_cast<std::size_t>(Y * Width + X)]; }
  void Set(int X, int Y, TColorIndex C) {
    if (X >= 0 && X < Width && Y >= 0 && Y < Height) FPixels[static_cast<std::size_t>(Y * Width + X)] = C;
  }
  // The rectangle from (X0, Y0) to (X1, Y1), both corners included.
  void Fill(int X0, int Y0, int X1, int Y1, TColorIndex C) {
    for (int y = Y0; y <= Y1; ++y)
      for (int x = X0; x <= X1; ++x) Set(x, y, C);
  }
  void Frame(int X0, int Y0, int X1, int Y1, TColorIndex C) {
    Fill(X0, Y0, X1, Y0, C);
    Fill(X0, Y1, X1, Y1, C);
    Fill(X0, Y0, X0, Y1, C);
    Fill(X1, Y0, X1, Y1, C);
  }
  // A triangle standing on its base: its apex at (Apex, Top), its base row Bottom, each
  // row one pixel wider on both sides; filled, with an outline.
  void Triangle(int Apex, int Top, int Bottom, TColorIndex Inside, TColorIndex Outline) {
    for (int y = Top; y <= Bottom; ++y) {
      int half = y - Top;
      Fill(Apex - half, y, Apex + half, y, y == Bottom ? Outline : Inside);
      Set(Apex - half, y, Outline);
      Set(Apex + half, y, Outline);
    }
  }

private:
  std::vector<std::uint8_t> FPixels;
};

void Put16(std::string& S, std::uint32_t V) {
  S += static_cast<char>(V & 0xFF);
  S += static_cast<char>((V >> 8) & 0xFF);
}
void Put32(std::string& S, std::uint32_t V) {
  Put16(S, V & 0xFFFF);
  Put16(S, V >> 16);
}

// The device-independent bitmap: its header (of a height given, since an icon's counts
// the mask too), the colour table and the rows from the bottom up, each padded to 32 bits.
std::string Dib(const TPicture& P, int HeaderHeight, std::uint32_t ExtraBytes) {
  std::uint32_t rowBytes = static_cast<std::uint32_t>((P.Width * 4 + 31) / 32 * 4);
  std::string dib;
  Put32(dib, 40);
  Put32(dib, static_cast<std::uint32_t>(P.Width));
  Put32(dib, static_cast<std::uint32_t>(HeaderHeight));  // positive: bottom-up
  Put16(dib, 1);                                          // planes
  Put16(dib, 4);                                          // bits a pixel
  Put32(dib, 0);                                          // BI_RGB, uncompressed
  Put32(dib, rowBytes * static_cast<std::uint32_t>(P.Height) + ExtraBytes);
  Put32(dib, 0);
  Put32(dib, 0);
  Put32(dib, 16);  // colours used
  Put32(dib, 0);
  for (std::uint32_t rgb : Palette) Put32(dib, rgb);  // stored as blue, green, red, 0
  for (int y = P.Height - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < P.Width; x += 2)
      row += static_cast<char>(P.At(x, y) << 4 | (x + 1 < P.Width ? P.At(x + 1, y) : 0));
    row.resize(rowBytes, '\0');
    dib += row;
  }
  return dib;
}

std::string BitmapFile(const TPicture& P) {
  std::string dib = Dib(P, P.Height, 0);
  std::string file = "BM";
  Put32(file, static_cast<std::uint32_t>(14 + dib.size()));
  Put32(file, 0);
  Put32(file, 14 + 40 + 16 * 4);
  return file + dib;
}

// An .ico file of one image; Transparent marks the pixels the AND mask leaves out.
std::string IconFile(const TPicture& P, const std::vector<bool>& Transparent) {
  std::uint32_t maskRow = static_cast<std::uint32_t>((P.Width + 31) / 32 * 4);
  std::string image = Dib(P, 2 * P.Height, maskRow * static_cast<std::uint32_t>(P.Height));
  for (int y = P.Height - 1; y >= 0; --y) {
    std::string row(maskRow, '\0');
    for (int x = 0; x < P.Width; ++x)
      if (Transparent[static_cast<std::size_t>(y * P.Width + x)]) row[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> x % 8);
    image += row;
  }
  std::string file;
  Put16(file, 0);
  Put16(file, 1);  // an icon
  Put16(file, 1);  // one image
  file += static_cast<char>(P.Width);
  file += static_cast<char>(P.Height);
  file += static_cast<char>(16);  // colours
  file += '\0';
  Put16(file, 1);  // planes
  Put16(file, 4);  // bits a pixel
  Put32(file, static_cast<std::uint32_t>(image.size()));
  Put32(file, 6 + 16);
  return file + image;
}

// The faded window and the yellow triangle that both grids' pictures share, on silver.
TPicture GridGround() {
  TPicture p(24, 24, Silver);
  p.Frame(1, 1, 11, 9, Grey);
  p.Fill(2, 2, 10, 3, Grey);  // title bar
  p.Fill(2, 4, 10, 8, White);
  for (int x = 4; x <= 10; x += 3) p.Fill(x, 4, x, 8, Silver);
  p.Fill(2, 6, 10, 6, Silver);
  p.Triangle(18, 1, 8, Yellow, Black);
  return p;
}

// A table of three rows, each a grey name cell beside a white value cell.
TPicture RecordViewPicture() {
  TPicture p = GridGround();
  p.Fill(4, 9, 21, 22, White);
  p.Fill(4, 9, 9, 22, Grey);
  p.Frame(3, 8, 22, 23, Black);
  for (int y : {13, 18}) p.Fill(3, y, 22, y, Black);
  p.Fill(10, 8, 10, 23, Black);
  return p;
}

// A table with a header line whose rows are each two text lines tall.
TPicture DbGridPicture() {
  TPicture p = GridGround();
  p.Frame(3, 9, 22, 23, Black);
  p.Fill(4, 10, 21, 12, Grey);  // the header line
  p.Fill(4, 13, 21, 13, Black);
  p.Fill(4, 14, 21, 22, White);
  p.Fill(4, 18, 21, 18, Black);
  p.Fill(10, 10, 10, 22, Black);
  // Two lines of text in each cell of both rows.
  for (int top : {15, 20}) {
    p.Fill(5, top, 8, top, Navy);
    p.Fill(5, top + 2, 7, top + 2, Navy);
    p.Fill(12, top, 19, top, Navy);
    p.Fill(12, top + 2, 16, top + 2, Navy);
  }
  return p;
}

// A large red cross on white, a small yellow triangle at the top right.
TPicture AppExtPicture() {
  TPicture p(20, 20, White);
  p.Fill(7, 2, 12, 17, Red);
  p.Fill(2, 7, 17, 12, Red);
  p.Triangle(16, 1, 4, Yellow, Black);
  return p;
}

// The package's icon: a window holding a record shown as names and values, with the red
// cross of the application extension in its corner; outside the window it is transparent.
TPicture IconPicture(std::vector<bool>& Transparent) {
  TPicture p(32, 32, Black);
  Transparent.assign(32 * 32, true);
  for (int y = 2; y <= 29; ++y)
    for (int x = 1; x <= 30; ++x) Transparent[static_cast<std::size_t>(y * 32 + x)] = false;
  p.Frame(1, 2, 30, 29, Black);
  p.Fill(2, 3, 29, 7, Navy);  // title bar
  p.Fill(25, 4, 28, 6, Silver);
  p.Fill(2, 8, 29, 28, Silver);
  p.Fill(4, 10, 27, 26, White);
  p.Fill(4, 10, 12, 26, Grey);
  for (int y = 10; y <= 26; y += 4) p.Fill(3, y, 27, y, Black);
  p.Frame(3, 10, 27, 26, Black);
  p.Fill(12, 10, 12, 26, Black);
  for (int y : {12, 16, 20, 24}) p.Fill(14, y, y % 8 ? 23 : 20, y, Navy);
  p.Fill(19, 19, 30, 29, White);
  p.Frame(19, 19, 30, 29, Black);
  p.Fill(24, 21, 25, 27, Red);
  p.Fill(21, 23, 28, 24, Red);
  return p;
}

// Windows-1252 to UTF-16: bytes 0x80 to 0x9F are the code page's own, the rest their
// code points; the five it leaves undefined keep theirs.
std::uint16_t Windows1252ToUtf16(unsigned char C) {
  static constexpr std::uint16_t high[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  return C >= 0x80 && C < 0xA0 ? high[C - 0x80] : C;
}

std::string Utf16(std::string_view Text, int Zeros) {
  std::string out;
  for (char c : Text) Put16(out, Windows1252ToUtf16(static_cast<unsigned char>(c)));
  for (int i = 0; i < Zeros; ++i) Put16(out, 0);
  return out;
}

// A node of the version resource: its length, the length of its value (in characters for
// text), its type (1 text, 0 binary), its key in 16-bit characters, then the value and the
// children, each starting at a multiple of 4.
std::string VersionNode(std::string_view Key, const std::string& Value, std::uint32_t ValueLength, bool Text,
                        const std::vector<std::string>& Children) {
  auto align = [](std::string& S) { S.resize((S.size() + 3) & ~std::size_t{3}, '\0'); };
  std::string node;
  Put16(node, 0);
  Put16(node, ValueLength);
  Put16(node, Text ? 1 : 0);
  node += Utf16(Key, 1);
  align(node);
  node += Value;
  for (const std::string& child : Children) {
    align(node);
    node += child;
  }
  node[0] = static_cast<char>(node.size() & 0xFF);
  node[1] = static_cast<char>(node.size() >> 8);
  return node;
}

// File and product version 1.0.0.0; the standard strings, present and empty; US English
// in Windows-1252.
std::string VersionResource() {
  std::string fixed;
  Put32(fixed, 0xFEEF04BD);  // signature
  Put32(fixed, 0x00010000);  // the structure's version
  Put32(fixed, 0x00010000);  // file version 1.0
  Put32(fixed, 0x00000000);  //              .0.0
  Put32(fixed, 0x00010000);  // product version 1.0
  Put32(fixed, 0x00000000);  //                 .0.0
  Put32(fixed, 0x3F);        // the flags that count
  Put32(fixed, 0);           // none set
  Put32(fixed, 0x4);         // for 32-bit Windows
  Put32(fixed, 0x2);         // a library
  Put32(fixed, 0);
  Put32(fixed, 0);  // no date
  Put32(fixed, 0);
  std::vector<std::string> strings;
  for (const char* key : {"CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
                          "LegalTrademarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments"})
    strings.push_back(VersionNode(key, Utf16("", 1), 1, true, {}));
  std::string translation;
  Put16(translation, 0x0409);  // US English
  Put16(translation, 1252);    // Windows-1252
  return VersionNode(
      "VS_VERSION_INFO", fixed, static_cast<std::uint32_t>(fixed.size()), false,
      {VersionNode("StringFileInfo", "", 0, true, {VersionNode("040904E4", "", 0, true, strings)}),
       VersionNode("VarFileInfo", "", 0, true, {VersionNode("Translation", translation, 4, false, {})})});
}

// The settings the build recorded: the compiler's switches as CMake gives them; the
// stacks are the host's threads' (the system's smallest and the usual default); a
// position-independent library has no image base; no unit aliases.
std::string PackageOptions(const std::string& Switches) {
  std::string text;
  auto line = [&](std::string_view Key, std::string_view Value) {
    text += Key;
    text += '=';
    text += Value;
    text += "\r\n";
  };
  line("Description", Verr400::Description);
  line("CompilerSwitches", Switches);
  line("MinStackSize", "16384");
  line("MaxStackSize", "8388608");
  line("ImageBase", "0");
  line("UnitAliases", "");
  return text;
}

bool WriteFile(const std::string& FileName, const std::string& Data) {
  std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
  out << Data;
  out.close();
  if (out) return true;
  std::cerr << "make-resources: cannot write " << FileName << '\n';
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make-resources FOLDER COMPILER-SWITCHES\n";
    return 2;
  }
  std::string folder = std::string(argv[1]) + "/";
  std::vector<bool> transparent;
  TPicture icon = IconPicture(transparent);
  bool ok = WriteFile(folder + "TVERRRECORDVIEW.bmp", BitmapFile(RecordViewPicture())) &&
            WriteFile(folder + "TVERRDBGRID.bmp", BitmapFile(DbGridPicture())) &&
            WriteFile(folder + "TVERRAPPEXT.bmp", BitmapFile(AppExtPicture())) &&
            WriteFile(folder + "MAINICON.ico", IconFile(icon, transparent)) &&
            WriteFile(folder + "DESCRIPTION", Utf16(Verr400::Description, 2)) &&
            WriteFile(folder + "VERSION", VersionResource()) &&
            WriteFile(folder + "PACKAGEOPTIONS", PackageOptions(argv[2]));
  return ok ? 0 : 1;
}
