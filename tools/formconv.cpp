// formconv: converts a form file between its text, binary and resource forms, so that old
// binary forms can be read and compared as text.
#include <fcntl.h>
#include <getopt.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "Classes.h"
#include "FormData.h"
#include "PendingFile.h"

namespace {

const char* const Usage =
    "Usage: formconv [--to FORM] [-o OUT] IN\n"
    "Convert a form file between its text, binary and resource forms.\n"
    "\n"
    "The form of IN is told from its first bytes: a resource (the header of a .dfm\n"
    "file), bare binary form data (starting with TPF0) or the text description.\n"
    "\n"
    "  -t, --to=FORM      the form to write: text (the default), binary or resource\n"
    "  -o, --output=OUT   write to OUT instead of standard output\n"
    "      --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "IN and OUT may be '-' for standard input and output. Binary forms are not\n"
    "written to a terminal. Text is written with CR LF line ends.\n"
    "Exit status: 0 on success, 1 if the conversion failed, 2 for a usage error.\n";

int UsageError(const std::string& Message) {
  if (!Message.empty()) std::fprintf(stderr, "formconv: %s\n", Message.c_str());
  std::fprintf(stderr, "Try 'formconv --help' for more information.\n");
  return 2;
}

int Failure(const std::string& Name, const std::string& Message) {
  std::fprintf(stderr, "formconv: %s: %s\n", Name.c_str(), Message.c_str());
  return 1;
}

// The message, and the system's reason after a colon where there is one.
int Failure(const std::string& Name, const SysUtils::Exception& E) {
  auto* stream = dynamic_cast<const Classes::EStreamError*>(&E);
  if (!stream || stream->ErrorCode() == 0) return Failure(Name, E.Message());
  return Failure(Name, E.Message() + ": " + std::strerror(stream->ErrorCode()));
}

int Flushed() {
  if (std::fflush(stdout) == 0) return 0;
  return Failure("standard output", std::string("Stream write error: ") + std::strerror(errno));
}

// Closes a descriptor that this program opened.
struct TDescriptor {
  int Handle = -1;
  bool Owned = false;
  ~TDescriptor() {
    if (Owned) ::close(Handle);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Past the file-size limit a write fails with EFBIG, reported like a full disk.
  ::signal(SIGXFSZ, SIG_IGN);
  enum { OptHelp = 256, OptVersion };
  static const option options[] = {
      {"to", required_argument, nullptr, 't'},
      {"output", required_argument, nullptr, 'o'},
      {"help", no_argument, nullptr, OptHelp},
      {"version", no_argument, nullptr, OptVersion},
      {nullptr, 0, nullptr, 0},
  };
  std::string to = "text", output = "-";
  for (int c; (c = getopt_long(argc, argv, "t:o:", options, nullptr)) != -1;) {
    switch (c) {
      case 't': to = optarg; break;
      case 'o': output = optarg; break;
      case OptHelp: std::fputs(Usage, stdout); return Flushed();
      case OptVersion: std::printf("formconv (Verrtools) %s\n", VERR_VERSION); return Flushed();
      default: return UsageError("");  // getopt has said what was wrong
    }
  }
  if (to != "text" && to != "binary" && to != "resource")
    return UsageError("unknown form '" + to + "' (use text, binary or resource)");
  if (optind >= argc) return UsageError("missing input file");
  if (optind + 1 < argc) return UsageError(std::string("extra operand '") + argv[optind + 1] + "'");
  std::string input = argv[optind];
  if (to != "text" && output == "-" && ::isatty(STDOUT_FILENO))
    return Failure("-", "binary data is not written to a terminal; use -o OUT");

  TDescriptor source;
  source.Handle = STDIN_FILENO;
  if (input != "-") {
    source.Handle = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (source.Handle < 0) return Failure(input, std::strerror(errno));
    source.Owned = true;
  }
  struct stat status;
  if (::fstat(source.Handle, &status) == 0 && S_ISDIR(status.st_mode)) return Failure(input, std::strerror(EISDIR));

  // The form is read whole before OUT is touched; the input's bytes go once the model holds
  // what they say.
  FormData::TFormObject root;
  try {
    Classes::THandleStream in(source.Handle);
    std::string bytes;
    // A file's size is known: its bytes take that room at once, not twice as they grow.
    if (S_ISREG(status.st_mode) && status.st_size > 0 && status.st_size <= FormData::MaxFormSize)
      bytes.reserve(static_cast<std::size_t>(status.st_size) + 1);
    // The readers tell the form from its first bytes and then go back; an endless input
    // stops at the size limit.
    char block[65536];
    for (std::int64_t got = sizeof block; got == static_cast<std::int64_t>(sizeof block);) {
      got = in.Read(block, sizeof block);
      if (got > 0) bytes.append(block, static_cast<std::size_t>(got));
      if (static_cast<std::int64_t>(bytes.size()) > FormData::MaxFormSize)
        throw Classes::EReadError(SysUtils::Format("Form file larger than %d MiB", {FormData::MaxFormSize >> 20}));
    }
    Classes::TMemoryStream data;
    data.TakeData(std::move(bytes));
    data.SetPosition(0);
    root = FormData::ReadForm(data);
  } catch (const SysUtils::Exception& e) {
    return Failure(input, e);
  } catch (const std::bad_alloc&) {
    return Failure(input, "Out of memory");
  }

  const std::string outputName = output == "-" ? std::string("standard output") : output;
  if (to == "text" && output != "-") {
    // Text goes to OUT in pieces, never whole, and OUT is replaced only once all of it is
    // there.
    // What the file refuses names it; running out of memory while the text is made names
    // the input, as when it happens while reading.
    try {
      PendingFile::TPendingFile target(output);
      FormData::WriteText(root, target.Stream());
      target.Commit();
    } catch (const Classes::EStreamError& e) {
      return Failure(outputName, e);
    } catch (const SysUtils::Exception& e) {
      return Failure(input, e);
    } catch (const std::bad_alloc&) {
      return Failure(input, "Out of memory");
    }
    return 0;
  }

  // The other conversions happen in memory, so that OUT is touched only when they succeeded.
  Classes::TMemoryStream converted;
  try {
    if (to == "text")
      FormData::WriteText(root, converted);
    else if (to == "binary")
      FormData::WriteBinary(root, converted);
    else
      FormData::WriteResource(root, converted);
    root = {};
  } catch (const SysUtils::Exception& e) {
    return Failure(input, e);
  } catch (const std::bad_alloc&) {
    return Failure(input, "Out of memory");
  }

  try {
    if (output == "-") {
      Classes::THandleStream out(STDOUT_FILENO);
      converted.SaveToStream(out);
    } else {
      // OUT is replaced only by a complete form, so that it may even be IN.
      PendingFile::TPendingFile target(output);
      converted.SaveToStream(target.Stream());
      target.Commit();
    }
  } catch (const SysUtils::Exception& e) {
    return Failure(outputName, e);
  } catch (const std::bad_alloc&) {
    return Failure(outputName, "Out of memory");
  }
  return 0;
}
