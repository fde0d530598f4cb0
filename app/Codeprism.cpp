// The program codeprism: with sources on its command line it converts them without a
// display; with none it starts the main window, a program of its own, so that a
// conversion never pays for loading a GUI toolkit.
#include <getopt.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "Batch.h"
#include "Classes.h"
#include "Conversion.h"
#include "NewParse.h"
#include "PendingFile.h"
#include "SourceTree.h"
#include "SysUtils.h"

#ifndef CODEPRISM_VERSION
// Must be a string literal, since --version joins it with its neighbours when compiling. A build
// that sets CODEPRISM_VERSION itself takes precedence.
#define CODEPRISM_VERSION "unknown"
#endif

namespace {

// Both numbers are promised to scripts in the last line of HelpText, so they change together with
// it.
constexpr int ExitFailure = 1;
// Marks a command line that was refused, as opposed to a source that failed to convert.
constexpr int ExitUsage = 2;

// One write a message, so that lines of processes sharing a terminal never interleave.
// Raises EWriteError with the system's reason when not all of it is written.
void WriteAll(int Handle, std::string_view Text) {
  Classes::THandleStream stream(Handle);
  stream.WriteBuffer(Text);
}

// Standard error is the last resort: a failure there has nowhere to be told. Names in the
// lines may hold anything a file name can; their control characters are shown escaped.
void Say(std::string_view Text) {
  // The text is cut at its line feeds, which go back in unchanged, and Printable sees the pieces
  // between them. For "a\nb" the first round takes "a" and restores the line feed, the second
  // starts at 2 and takes "b" without adding one, and start = 4 ends the loop.
  std::string lines;
  for (std::size_t start = 0; start < Text.size();) {
    std::size_t end = std::min(Text.find('\n', start), Text.size());
    lines += Conversion::Printable(Text.substr(start, end - start));
    if (end < Text.size()) lines += '\n';
    start = end + 1;
  }
  // The whole message goes out in one Write whose result is dropped, where WriteAll would raise.
  Classes::THandleStream stream(STDERR_FILENO);
  stream.Write(lines.data(), static_cast<std::int64_t>(lines.size()));
}

// A named string rather than a literal in place, because FileConcerned returns a reference to it.
const std::string StandardOutput = "standard output";

// The result is an exit status, so main can return it directly: a --help that cannot be written,
// to a full disk for instance, ends the program with 1 instead of passing for a success.
int Print(std::string_view Text) {
  try {
    WriteAll(STDOUT_FILENO, Text);
    return 0;
  } catch (const Classes::EWriteError& e) {
    Say("codeprism: " + StandardOutput + ": " + e.Message() + ": " + std::strerror(e.ErrorCode()) + "\n");
    return ExitFailure;
  }
}

// Returns the status as well as telling the message, so that a check in main is a single return
// statement.
int UsageError(std::string_view Message) {
  Say("codeprism: " + std::string(Message) + "\nTry 'codeprism --help' for more information.\n");
  return ExitUsage;
}

// Kept in step by hand with the options table and the switch in main; a new option has to be added
// in all three places.
constexpr std::string_view HelpText =
    "Usage: codeprism [OPTION]... SOURCE...\n"
    "Turn Pascal sources and form files into highlighted HTML pages.\n"
    "With no arguments, open the main window.\n"
    "\n"
    "  -o, --output=DEST      write the page to DEST ('-' for standard output);\n"
    "                         only with one SOURCE. Default: SOURCE with its extension\n"
    "                         replaced, unit1.pas giving unit1_pas.HTM beside it\n"
    "      --notice=TEXT      the footer's notice, as markup (default: Copyright 1997 ...)\n"
    "      --fragment         write the heading, the code and a rule, not a whole page\n"
    "      --keywords=SET     'pascal' or 'form' (default: by the extension, .dfm and\n"
    "                         .lfm are forms)\n"
    "      --name=NAME        title the page NAME and choose the keywords by its extension\n"
    "                         (one SOURCE, or with several the page of '-', standard input;\n"
    "                         for '-' the default is stdin)\n"
    "  -f, --force            replace existing pages without asking\n"
    "  -u, --update           replace only pages older than their sources, without asking;\n"
    "                         keep the others\n"
    "\n"
    "Many sources and whole folders:\n"
    "  -d, --output-dir=DIR   write the pages under DIR: a file SOURCE as DIR/its page name,\n"
    "                         a file found in a folder SOURCE at its path in that folder\n"
    "  -r, --recursive        convert the sources in folder SOURCEs and their subfolders\n"
    "                         (.pas .dpr .dpk .dfm .pp .inc .lpr .lfm, in any case); links\n"
    "                         met on the way are not followed\n"
    "  -R, --dereference-recursive  the same, following every link\n"
    "  -j, --jobs=N           convert N sources at a time (default: one a processor)\n"
    "      --index            with -d, write DIR/index.html linking every page and listing\n"
    "                         the sources that failed\n"
    "      --xref             with -d, link each unit named in a uses clause to its page (the\n"
    "                         file the compiler would find in the tree, the nearest first),\n"
    "                         give each page an outline of its routines and types, and list\n"
    "                         the units by name in the index\n"
    "\n"
    "With -d, a page that exists is kept (and linked by the index) unless --force or\n"
    "--update says otherwise, or you say so on a terminal; that is no failure.\n"
    "\n"
    "Page options (each off by default; without them the page is the original's):\n"
    "      --directives       mark compiler directives ({$...} and (*$...*)) apart from comments\n"
    "      --line-numbers     number the lines in a margin that copying leaves out; line 12\n"
    "                         is the anchor #L12\n"
    "      --css[=FILE]       class-based markup with the stylesheet in the page, or linked\n"
    "                         from FILE, which is written if it does not exist (with -d, a\n"
    "                         relative FILE is taken inside DIR)\n"
    "      --charset=NAME     declare the page's character set; nothing is re-encoded\n"
    "      --utf8             re-encode the page from Windows-1252 to UTF-8 and declare it;\n"
    "                         names and the notice that already are UTF-8 stay as they are\n"
    "                         (a source already in UTF-8 wants --charset=utf-8 instead)\n"
    "      --verbatim         the page's text is the source exactly: tabs, line ends and\n"
    "                         literals as written, lines of any length, a zero byte as a mark\n"
    "      --tab-size=N       with --verbatim, tabs expanded to stops N columns apart\n"
    "\n"
    "      --dump-tokens      print each source's tokens instead: kind, offset, line and\n"
    "                         the text in hexadecimal, one token a line\n"
    "      --help             display this help and exit\n"
    "      --version          output version information and exit\n"
    "\n"
    "SOURCE '-' reads standard input; a binary form there is told by its first bytes.\n"
    "An existing page is replaced only with --force, or when you say so on a terminal.\n"
    "A failing source does not stop the rest. Without -d, -r or -j, sources are converted\n"
    "one after another; with them, in parallel, with a summary at the end.\n"
    "\n"
    "Exit status: 0 if every source converted, 1 if one failed, 2 for a usage error.\n";

// The window lives beside this program, or in libexec when installed.
int StartWindow() {
  // readlink writes no terminating zero, so the name is taken by the returned length and the
  // buffer is never read as a C string.
  char self[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder;
  if (length > 0) {
    folder.assign(self, static_cast<std::size_t>(length));
    // Cuts after the last slash and keeps it: "/usr/bin/codeprism" becomes "/usr/bin/", and the
    // candidates are then /usr/bin/codeprism-window and
    // /usr/bin/../libexec/codeprism/codeprism-window.
    folder.erase(folder.rfind('/') + 1);
  }
  const std::string candidates[] = {folder + "codeprism-window", folder + "../libexec/codeprism/codeprism-window"};
  for (const std::string& program : candidates) {
    // A candidate that is missing or not executable is passed over quietly; the message after the
    // loop names both places.
    if (::access(program.c_str(), X_OK) != 0) continue;
    // execv takes its arguments as pointers to writable characters, hence an array here and not a
    // string literal.
    char name[] = "codeprism-window";
    // The null pointer ends the list. The window gets its own name and no further arguments.
    char* arguments[] = {name, nullptr};
    ::execv(program.c_str(), arguments);
    // Reached only when execv fails, since on success it replaces this process and does not
    // return. The second candidate is not tried after that.
    Say("codeprism: cannot start " + program + "\n");
    return ExitFailure;
  }
  Say("codeprism: the main window (codeprism-window) is not installed beside " + folder +
      " nor in " + folder + "../libexec/codeprism/\n");
  return ExitFailure;
}

// Writes go to standard output; their failure is reported as the failure of that file.
struct EOutputError : Classes::EWriteError {
  using EWriteError::EWriteError;
};

// Writes a line for each token: kind, offset, line number and the text in hexadecimal, so that
// blanks and line ends inside a token cannot break the format. A token "if" ends its line with
// 6966.
void DumpTokens(std::string_view Source) {
  Conversion::TSourceInput input(Source);
  NewParse::TNewParser parser(input.Stream());
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  // A failed write is raised again as EOutputError, by which FileConcerned tells it from an error
  // in the source and names standard output in the message.
  auto flush = [&] {
    try {
      WriteAll(STDOUT_FILENO, out);
    } catch (const Classes::EWriteError& e) {
      throw EOutputError(e.Message(), e.ErrorCode());
    }
    out.clear();
  };
  // The current token is printed before the next is read, so the loop relies on the parser
  // standing on the first token as soon as it is constructed.
  for (;;) {
    out += std::to_string(parser.TokenKind());
    out += ' ';
    out += std::to_string(parser.TokenOffset());
    out += ' ';
    out += std::to_string(parser.CurrentLine());
    std::string_view text = parser.TokenView();
    // A token without text gets three fields and no trailing blank.
    if (!text.empty()) out += ' ';
    for (char c : text) {
      // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed:
      // 0xE9 gives 14 and 9, written "e9".
      out += hex[static_cast<unsigned char>(c) >> 4];
      out += hex[static_cast<unsigned char>(c) & 15];
    }
    out += '\n';
    // Bounds the memory a large source takes. The test comes after a complete line, so no write
    // ends in the middle of a token.
    if (out.size() > 65536) flush();
    // The end token has been printed by now, so a complete dump closes with its line.
    if (parser.TokenKind() == NewParse::tokEnd) break;
    try {
      parser.ReadNextToken();
    } catch (...) {
      // If this flush fails too, its EOutputError replaces the parser's error and the throw below
      // is not reached.
      flush();  // the tokens before the error
      throw;
    }
  }
  flush();
  // Comes after the last flush, so the whole dump is already out whatever this check finds.
  Conversion::CheckTokensEnd(input, parser.SourceLine());
}

// A page that is asked about before it is replaced: a regular file, or a link to nothing
// (writing through it would make a file that someone else chose).
bool PageExists(const std::string& Name) {
  // stat follows links, so a link to a regular file counts as that file, while a link to nothing
  // fails here and needs the second test. Folders and devices, /dev/null for one, are not asked
  // about.
  struct stat info;
  return (::stat(Name.c_str(), &info) == 0 && S_ISREG(info.st_mode)) || PendingFile::IsDanglingLink(Name);
}

// As make decides: a page that is a file at least as new as its source is up to date.
bool IsUpToDate(const std::string& Source, const std::string& Page) {
  struct stat source, page;
  // False means "convert it": a missing page has to be made, and a source that cannot be examined
  // goes on to the conversion instead of being skipped in silence.
  if (::stat(Source.c_str(), &source) != 0 || ::stat(Page.c_str(), &page) != 0 || !S_ISREG(page.st_mode)) return false;
  // Nanoseconds decide only within the same second. With the source at 100.5 s, a page at 100.5 s
  // is up to date and one at 100.4 s is not.
  return page.st_mtim.tv_sec > source.st_mtim.tv_sec ||
         (page.st_mtim.tv_sec == source.st_mtim.tv_sec && page.st_mtim.tv_nsec >= source.st_mtim.tv_nsec);
}

// "codeprism: FILE: MESSAGE", the system's reason after a colon where there is one.
std::string FailureText(const std::string& File, const SysUtils::Exception& E) {
  return "codeprism: " + File + ": " + Conversion::FailureReason(E) + "\n";
}

// The file an error concerns: the page for what fails while making or writing it, else the source.
const std::string& FileConcerned(const SysUtils::Exception& E, const std::string& Source, const std::string& Dest) {
  // Returns a reference to StandardOutput or to one of the arguments, so the result must not be
  // kept longer than the strings passed in.
  if (dynamic_cast<const EOutputError*>(&E)) return StandardOutput;
  if (Conversion::ConcernsPage(E)) return Dest == "-" ? StandardOutput : Dest;
  return Source;
}

// Asks on the terminal; anything but yes keeps the old page.
bool ConfirmOverwrite(const std::string& Dest) {
  Say("codeprism: Overwrite the existing file " + Dest + "? [y/N] ");
  // Only the first byte of the answer counts, so "yes" and "Y" both agree.
  char answer[64];
  ssize_t length = ::read(STDIN_FILENO, answer, sizeof answer);
  // End of input gives 0 and a read error -1; both count as no, as does a bare Enter.
  return length > 0 && (answer[0] == 'y' || answer[0] == 'Y');
}

}  // namespace

// Reads the options, checks how they combine, then takes one of two ways: Batch::Run for folders
// and parallel work, or the loop at the end, which handles the sources one after another.
// Combinations are checked after all options are read, so the order in which they were given does
// not matter, and before any file is written.
int main(int argc, char** argv) {
  // Any argument at all, even a lone option, keeps the window from opening.
  if (argc <= 1) return StartWindow();
  // Past the file-size limit a write fails with EFBIG, reported like a full disk, instead of
  // the signal ending the program.
  ::signal(SIGXFSZ, SIG_IGN);

  // Options without a short letter start at 256, above any character value, so they cannot collide
  // with 'o' or 'f', nor with the ':' and '?' that getopt_long returns for errors.
  enum {
    optNotice = 256, optFragment, optKeywords, optDumpTokens, optHelp, optVersion, optName, optIndex,
    optDirectives, optLineNumbers, optCss, optCharset, optUtf8, optVerbatim, optTabSize, optXref
  };
  // The entry of zeros ends the table. The argument of --css is optional and so is taken only
  // after '=': in "--css a.css" the file a.css is a source.
  static const option options[] = {
      {"output", required_argument, nullptr, 'o'},
      {"notice", required_argument, nullptr, optNotice},
      {"fragment", no_argument, nullptr, optFragment},
      {"keywords", required_argument, nullptr, optKeywords},
      {"force", no_argument, nullptr, 'f'},
      {"update", no_argument, nullptr, 'u'},
      {"dereference-recursive", no_argument, nullptr, 'R'},
      {"dump-tokens", no_argument, nullptr, optDumpTokens},
      {"name", required_argument, nullptr, optName},
      {"output-dir", required_argument, nullptr, 'd'},
      {"recursive", no_argument, nullptr, 'r'},
      {"jobs", required_argument, nullptr, 'j'},
      {"index", no_argument, nullptr, optIndex},
      {"xref", no_argument, nullptr, optXref},
      {"directives", no_argument, nullptr, optDirectives},
      {"line-numbers", no_argument, nullptr, optLineNumbers},
      {"css", optional_argument, nullptr, optCss},
      {"charset", required_argument, nullptr, optCharset},
      {"utf8", no_argument, nullptr, optUtf8},
      {"verbatim", no_argument, nullptr, optVerbatim},
      {"tab-size", required_argument, nullptr, optTabSize},
      {"help", no_argument, nullptr, optHelp},
      {"version", no_argument, nullptr, optVersion},
      {nullptr, 0, nullptr, 0},
  };

  Conversion::TConversionJob job;
  std::string output;
  // Tells "-o not given" from "-o with an empty name", which is refused below.
  bool haveOutput = false;
  bool force = false;
  bool update = false;
  bool dumpTokens = false;
  Batch::TBatchSettings batch;
  // Set by each option that needs Batch::Run: -d, -r, -R, -j, --index and --xref.
  bool treeMode = false;
  std::string styleSheetFile;
  ::opterr = 0;  // the messages below name the program as codeprism, however it was started
  // The leading ':' makes a missing argument come back as ':' instead of '?', so the two errors
  // get messages of their own.
  for (int option; (option = ::getopt_long(argc, argv, ":o:fud:rRj:", options, nullptr)) != -1;) {
    std::string_view argument = argv[optind - 1];
    bool longOption = argument.rfind("--", 0) == 0;
    switch (option) {
      case 'o':
        output = optarg;
        haveOutput = true;
        break;
      case optNotice:
        job.Notice = optarg;
        break;
      case optFragment:
        job.FullPage = false;
        break;
      case optKeywords:
        if (std::string_view(optarg) == "pascal")
          job.Keywords = 0;
        else if (std::string_view(optarg) == "form")
          job.Keywords = 1;
        else
          return UsageError("invalid keyword set '" + std::string(optarg) + "' (pascal or form)");
        break;
      case 'f':
        force = true;
        break;
      case optDumpTokens:
        dumpTokens = true;
        break;
      case optName:
        job.Name = optarg;
        // An empty job.Name stands for "no name given" in the checks below, so it cannot be
        // accepted as a value.
        if (job.Name.empty()) return UsageError("--name needs a name");
        break;
      case 'd':
        batch.OutputDir = optarg;
        // An empty OutputDir means "beside each source" to Batch, so -d with an empty name would
        // quietly lose its effect.
        if (batch.OutputDir.empty()) return UsageError("-d needs a folder");
        treeMode = true;
        break;
      case 'r':
        batch.Recursive = treeMode = true;
        break;
      case 'R':
        // Following links implies walking the folders, so -R works without -r.
        batch.Recursive = batch.FollowLinks = treeMode = true;
        break;
      case 'u':
        update = true;
        break;
      case 'j': {
        char* end = nullptr;
        long jobs = std::strtol(optarg, &end, 10);
        // *end catches trailing characters, as in "8x", and *optarg the empty string, which strtol
        // reads as 0. A number too large for long comes back as the largest long and fails the
        // upper bound, so the cast to int below cannot overflow.
        if (*optarg == '\0' || *end != '\0' || jobs < 1 || jobs > 1024)
          return UsageError("invalid number of jobs '" + std::string(optarg) + "' (1 to 1024)");
        batch.Jobs = static_cast<int>(jobs);
        treeMode = true;
        break;
      }
      case optIndex:
        // Turns on treeMode even without -d, which leads to the check below that asks for the
        // missing folder.
        batch.Index = treeMode = true;
        break;
      case optXref:
        batch.Xref = treeMode = true;
        break;
      case optDirectives:
        job.Options.Directives = true;
        break;
      case optLineNumbers:
        job.Options.LineNumbers = true;
        break;
      case optCss:
        job.Options.Css = true;
        // Three cases: plain --css leaves optarg null and the stylesheet stays in the page,
        // --css=a.css links that file, and --css= is refused.
        if (optarg != nullptr) {
          styleSheetFile = optarg;
          if (styleSheetFile.empty()) return UsageError("--css= needs a file name");
        }
        break;
      case optCharset:
        if (!Convert::TStyledHtmlParser::IsCharsetName(optarg))
          return UsageError("invalid character set name '" + std::string(optarg) + "'");
        job.Options.Charset = optarg;
        break;
      case optUtf8:
        job.Options.Utf8 = true;
        break;
      case optVerbatim:
        job.Options.Verbatim = true;
        break;
      case optTabSize: {
        char* end = nullptr;
        long size = std::strtol(optarg, &end, 10);
        // The same tests as for -j. As the lowest accepted size is 1, a TabSize above 0 later
        // shows that the option was given.
        if (*optarg == '\0' || *end != '\0' || size < 1 || size > 64)
          return UsageError("invalid tab size '" + std::string(optarg) + "' (1 to 64)");
        job.Options.TabSize = static_cast<int>(size);
        break;
      }
      case optHelp:
        // Acts at once: options after --help are not looked at, while an error before it has
        // already ended the program.
        return Print(HelpText);
      case optVersion:
        return Print("codeprism (Codeprism) " CODEPRISM_VERSION "\n");
      case ':':
        if (longOption) return UsageError("option '" + std::string(argument) + "' requires an argument");
        return UsageError(std::string("option requires an argument -- '") + static_cast<char>(optopt) + "'");
      default:
        // optopt is set when the option is known but was given a value it does not take, and 0
        // when the name is unknown. "--force=1" comes here and is shown without its value, as
        // "--force".
        if (longOption && optopt != 0)
          return UsageError("option '" + std::string(argument.substr(0, argument.find('='))) +
                            "' doesn't allow an argument");
        if (longOption) return UsageError("unrecognized option '" + std::string(argument) + "'");
        return UsageError(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
    }
  }

  // getopt_long has moved the options to the front, so from optind on there are just sources, even
  // where options stood between them.
  std::vector<std::string> sources(argv + optind, argv + argc);
  if (sources.empty()) return UsageError("no source file given");
  if (haveOutput && sources.size() > 1) return UsageError("-o names one page, but several sources were given");
  if (haveOutput && output.empty()) return UsageError("-o needs a file name");
  if (job.Options.Utf8 && !job.Options.Charset.empty())
    return UsageError("--utf8 declares the page as utf-8; give --charset only without it");
  if (!job.FullPage && !job.Options.Charset.empty()) return UsageError("--charset needs a whole page, not --fragment");
  if (job.Options.TabSize > 0 && !job.Options.Verbatim) return UsageError("--tab-size needs --verbatim");
  // With several sources, --name names standard input's page, which must be among them.
  if (!job.Name.empty() && sources.size() > 1 && std::count(sources.begin(), sources.end(), "-") == 0)
    return UsageError("--name names one source, but several were given");
  // The first "-" would read the input to its end and leave nothing for a second.
  if (std::count(sources.begin(), sources.end(), "-") > 1) return UsageError("standard input ('-') can be read once");
  if (force && update) return UsageError("--force replaces every page, --update only the older ones: give one");
  // Batch::Run takes over completely here, stylesheet and questions included; nothing below runs
  // in this mode.
  if (treeMode) {
    if (haveOutput) return UsageError("-o names one page; with -d, -r or -j the pages are named for their sources");
    if (dumpTokens) return UsageError("--dump-tokens writes to standard output, not with -d, -r or -j");
    if (batch.Index && batch.OutputDir.empty()) return UsageError("--index needs -d DIR");
    if (batch.Xref && batch.OutputDir.empty()) return UsageError("--xref needs -d DIR");
    // Refused before anything is written: a relative stylesheet belongs inside the output folder.
    if (!batch.OutputDir.empty() && !styleSheetFile.empty() && styleSheetFile[0] != '/' &&
        !SourceTree::IsUrl(styleSheetFile) && !Batch::StaysInside(styleSheetFile))
      return UsageError("--css=" + styleSheetFile + " lies outside the output folder " + batch.OutputDir +
                        " (with -d, a relative FILE is taken inside it)");
    batch.Force = force;
    batch.Update = update;
    batch.StyleSheetFile = styleSheetFile;
    return Batch::Run(job, sources, batch);
  }
  // Written once, ahead of the pages that link to it. Without it they would all lack their styles,
  // so a failure ends the run here instead of counting against one source. A token dump makes no
  // page and needs none.
  if (!styleSheetFile.empty() && !dumpTokens) {
    try {
      SourceTree::WriteStyleSheet(styleSheetFile);
    } catch (const SysUtils::Exception& e) {
      Say(FailureText(styleSheetFile, e));
      return ExitFailure;
    }
  }

  // Both ends must be a terminal: the question goes to standard error and the answer comes from
  // standard input.
  bool interactive = ::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO);
  // Kept apart because job.Name is set anew for each source in the loop.
  const std::string name = job.Name;
  int status = 0;
  for (const std::string& source : sources) {
    try {
      if (dumpTokens) {
        DumpTokens(source);
        continue;
      }
      job.Source = source;
      // With "--name=x.pas a.pas -" the first source gets an empty name and "-" gets x.pas; a
      // single source takes the name whatever it is.
      job.Name = sources.size() == 1 || source == "-" ? name : "";
      // -o comes first, then standard input goes to standard output, and any other source gets its
      // proposed name, unit1.pas giving unit1_pas.HTM.
      job.Dest = haveOutput ? output : source == "-" ? "-" : Conversion::ProposeDestName(source);
      // Worked out for each page, since the link depends on where that page lies.
      if (!styleSheetFile.empty()) job.Options.StyleSheetHref = SourceTree::StyleSheetHref(job.Dest, styleSheetFile);
      // Standard output has no old page to protect, so the checks below are passed by, --update
      // included.
      if (job.Dest == "-") {
        Classes::THandleStream standardOutput(STDOUT_FILENO);
        Conversion::ConvertToStream(job, standardOutput);
        continue;
      }
      // Must come before the question below, which could otherwise offer to overwrite the source
      // itself.
      Conversion::CheckNotSource(job.Source, job.Dest);
      // A page kept as up to date is a success and leaves the status alone.
      if (update && IsUpToDate(job.Source, job.Dest)) continue;
      // With --update, a page that gets this far is missing or older than its source and is
      // replaced without a question.
      if (!force && !update && PageExists(job.Dest)) {
        if (!interactive) {
          Say("codeprism: " + source + ": " + job.Dest + " exists; use --force to replace it\n");
          // With nobody to ask, the page that was not made counts as a failure; a "no" on the
          // terminal below does not.
          status = ExitFailure;
          continue;
        }
        if (!ConfirmOverwrite(job.Dest)) continue;
      }
      Conversion::ConvertFile(job);
    } catch (const SysUtils::Exception& e) {
      // For a token dump "-" stands in for the page, so that FileConcerned names standard output
      // and not a job.Dest that was never set.
      Say(FailureText(FileConcerned(e, source, dumpTokens ? "-" : job.Dest), e));
      status = ExitFailure;
    } catch (const std::bad_alloc&) {
      // Ends this source only; the loop goes on with the next one.
      Say("codeprism: " + source + ": Out of memory\n");
      status = ExitFailure;
    }
  }
  // Nothing sets the status back to 0, so one failure shows in the result however many sources
  // succeed after it.
  return status;
}
