#include "Batch.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>

#include "Classes.h"
#include "Convert.h"
#include "PendingFile.h"
#include "SourceTree.h"
#include "SysUtils.h"

namespace Batch {

namespace {

// One write a message, so that lines of processes sharing a terminal never interleave.
void SayRaw(std::string_view Text) {
  Classes::THandleStream stream(STDERR_FILENO);
  stream.Write(Text.data(), static_cast<std::int64_t>(Text.size()));
}

// Lines of messages, their control characters (from file names) shown escaped.
std::string Lines(std::string_view Text) {
  std::string lines;
  for (std::size_t start = 0; start < Text.size();) {
    std::size_t end = std::min(Text.find('\n', start), Text.size());
    lines += Conversion::Printable(Text.substr(start, end - start));
    if (end < Text.size()) lines += '\n';
    start = end + 1;
  }
  return lines;
}

void Say(std::string_view Text) { SayRaw(Lines(Text)); }

int Processors() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

std::string Join(std::string_view Folder, std::string_view Name) {
  std::string path(Folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += Name;
  return path;
}

std::string CreateError(const std::string& Dest, const std::string& Reason) {
  return SysUtils::Format("Cannot create file %s", {Dest}) + ": " + Reason;
}

// Makes Folder and the folders above it; a link on the way is refused, so that no page is
// written outside the output folder through one. Made, if given, is set when the last folder
// was made here, and so held nothing.
std::string MakeFolders(const std::string& Root, const std::string& Relative, bool* Made = nullptr) {
  std::string path = Root;
  std::size_t start = 0;
  while (start < Relative.size()) {
    std::size_t end = Relative.find('/', start);
    if (end == std::string::npos) end = Relative.size();
    path = Join(path, Relative.substr(start, end - start));
    start = end + 1;
    struct stat info;
    if (::mkdir(path.c_str(), 0777) == 0) {
      if (Made && start >= Relative.size()) *Made = true;
      continue;
    }
    if (errno != EEXIST) return std::strerror(errno);
    if (::lstat(path.c_str(), &info) != 0) return std::strerror(errno);
    if (S_ISLNK(info.st_mode)) return path + " is a link";
    if (!S_ISDIR(info.st_mode)) return path + " is not a folder";
  }
  return "";
}

// The folders of the pages below the output folder, each made once, by whichever thread
// needs it first, its parent before it.
class TFolderMaker {
public:
  explicit TFolderMaker(const std::string& Root) : FRoot(Root) {}

  // Folder: "a/b/". Returns why it cannot be had, or ""; Made tells whether this run made it.
  std::string Make(const std::string& Folder, bool* Made = nullptr) {
    TState* state;
    {
      std::lock_guard<std::mutex> guard(FLock);
      std::unique_ptr<TState>& slot = FStates[Folder];
      if (!slot) slot = std::make_unique<TState>();
      state = slot.get();
    }
    std::call_once(state->Once, [&] {
      std::string parent = SysUtils::ExtractFilePath(Folder.substr(0, Folder.size() - 1));
      if (!parent.empty()) state->Problem = Make(parent);
      if (state->Problem.empty())
        state->Problem = MakeFolders(Join(FRoot, parent), Folder.substr(parent.size()), &state->Made);
    });
    if (Made) *Made = state->Made;
    return state->Problem;
  }

private:
  struct TState {
    std::once_flag Once;
    std::string Problem;
    bool Made = false;
  };
  const std::string FRoot;
  std::mutex FLock;
  std::unordered_map<std::string, std::unique_ptr<TState>> FStates;
};

// Makes the output folder and those above it; returns why it cannot be had, or "".
std::string MakeOutputDir(const std::string& Dir) {
  int error = 0;
  for (std::size_t start = 0; start <= Dir.size();) {
    std::size_t end = Dir.find('/', start);
    if (end == std::string::npos) end = Dir.size();
    std::string path = Dir.substr(0, end);
    start = end + 1;
    if (!path.empty()) error = ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
  }
  struct stat info;
  if (::stat(Dir.c_str(), &info) != 0) return std::strerror(error != 0 ? error : errno);
  return S_ISDIR(info.st_mode) ? "" : "not a folder";
}

// A page that is asked about before it is replaced, as for a single page: a regular file, or a
// link to nothing (writing through it would make a file that someone else chose).
bool PageExists(const std::string& Name) {
  struct stat info;
  return (::stat(Name.c_str(), &info) == 0 && S_ISREG(info.st_mode)) || PendingFile::IsDanglingLink(Name);
}

// What stands where a page would go, when it is no file.
std::string KindOf(mode_t Mode) {
  if (S_ISFIFO(Mode)) return "a named pipe";
  if (S_ISSOCK(Mode)) return "a socket";
  if (S_ISCHR(Mode) || S_ISBLK(Mode)) return "a device";
  return "not a regular file";
}

bool Ask(const std::string& Question) {
  Say("codeprism: " + Question + " [y/N] ");
  char answer[64];
  ssize_t length = ::read(STDIN_FILENO, answer, sizeof answer);
  return length > 0 && (answer[0] == 'y' || answer[0] == 'Y');
}

// Kept: after a no on the terminal; Exists: kept without asking, there being no terminal;
// UpToDate: newer than its source, with --update.
enum TOutcome : std::uint8_t { ocPending, ocConverted, ocFailed, ocKept, ocExists, ocUpToDate };

struct TResult {
  TOutcome Outcome = ocPending;
  std::string Message;
  std::string File;  // the file the failure concerns, if not the source: the page, or standard output
};

// Bytes for people: 1536 as 1.5 KiB.
std::string ShowBytes(std::int64_t Bytes) {
  char text[32];
  if (Bytes < 1024)
    std::snprintf(text, sizeof text, Bytes == 1 ? "%lld byte" : "%lld bytes", static_cast<long long>(Bytes));
  else if (Bytes < (1 << 20))
    std::snprintf(text, sizeof text, "%.1f KiB", Bytes / 1024.0);
  else
    std::snprintf(text, sizeof text, "%.1f MiB", Bytes / 1048576.0);
  return text;
}

// A path as a URL path: every byte but the unreserved ones and the slash as %XX.
std::string EncodeHref(std::string_view Path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : Path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                 c == '.' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Text for the index, in UTF-8: what is not UTF-8 (a name in another code page) shows its
// bytes as \xNN, and the reserved characters are escaped.
std::string ShowText(std::string_view Text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < Text.size();) {
    unsigned char lead = static_cast<unsigned char>(Text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
    bool valid = length > 0 && i + length <= Text.size();
    for (std::size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(Text[i + k]) & 0xC0) == 0x80;
    if (valid && length == 3)
      valid = !(lead == 0xE0 && static_cast<unsigned char>(Text[i + 1]) < 0xA0) &&
              !(lead == 0xED && static_cast<unsigned char>(Text[i + 1]) >= 0xA0);
    if (valid && length == 4)
      valid = !(lead == 0xF0 && static_cast<unsigned char>(Text[i + 1]) < 0x90) &&
              !(lead == 0xF4 && static_cast<unsigned char>(Text[i + 1]) >= 0x90);
    if (!valid || (lead < 32 && lead != '\t')) {
      out += "\\x";
      out += hex[lead >> 4];
      out += hex[lead & 15];
      ++i;
      continue;
    }
    if (length == 1) {
      out += Convert::THtmlParser::EscapeHtml(std::string_view(&Text[i], 1));
    } else {
      out.append(Text.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace

std::string IndexPage(const std::vector<TIndexEntry>& Entries, const std::string& Title) {
  std::size_t pages = 0, failures = 0, kept = 0;
  for (const TIndexEntry& entry : Entries) {
    (entry.Message.empty() ? pages : failures)++;
    kept += entry.Message.empty() && entry.Kept;
  }
  std::string page =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + ShowText(Title) + "</title>\n"
      "<meta name=\"generator\" content=\"Codeprism\">\n"
      "<style>\nbody { font-family: sans-serif; }\nul.pages { font-family: monospace; list-style: none; padding-left: 1em; }\n"
      "table.failures td { font-family: monospace; padding-right: 2em; vertical-align: top; }\n"
      ".kept { color: #808080; }\n</style>\n"
      "</head>\n<body>\n<h1>" + ShowText(Title) + "</h1>\n";
  page += "<p>" + std::to_string(pages) + (pages == 1 ? " page" : " pages") +
          (kept > 0 ? " (" + std::to_string(kept) + " kept from an earlier run)" : "") + ", " +
          std::to_string(failures) + (failures == 1 ? " failure" : " failures") + ".</p>\n";
  page += "<ul class=\"pages\">\n";
  for (const TIndexEntry& entry : Entries)
    if (entry.Message.empty())
      page += "<li><a href=\"" + EncodeHref(entry.Page) + "\">" + ShowText(entry.Shown) + "</a>" +
              (entry.Kept ? " <span class=\"kept\">(kept)</span>" : "") + "</li>\n";
  page += "</ul>\n";
  std::vector<const TIndexEntry*> units;
  for (const TIndexEntry& entry : Entries)
    if (entry.Message.empty() && !entry.Unit.empty()) units.push_back(&entry);
  if (!units.empty()) {
    std::stable_sort(units.begin(), units.end(), [](const TIndexEntry* A, const TIndexEntry* B) {
      return SysUtils::CompareText(A->Unit, B->Unit) < 0;
    });
    page += "<h2 id=\"units\">Units</h2>\n<ul class=\"pages\">\n";
    for (const TIndexEntry* entry : units)
      page += "<li><a href=\"" + EncodeHref(entry->Page) + "\">" + ShowText(entry->Unit) + "</a> " +
              ShowText(entry->Shown) + "</li>\n";
    page += "</ul>\n";
  }
  if (failures > 0) {
    page += "<h2 id=\"failures\">Failures</h2>\n<table class=\"failures\">\n";
    for (const TIndexEntry& entry : Entries)
      if (!entry.Message.empty())
        page += "<tr><td>" + ShowText(entry.Shown) + "</td><td>" + ShowText(entry.Message) + "</td></tr>\n";
    page += "</table>\n";
  }
  page += "</body>\n</html>\n";
  return page;
}

namespace {

std::string LowerAscii(std::string_view Text) {
  std::string out(Text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// The folders of a path relative to the output folder, one by one.
std::vector<std::string_view> FoldersOf(std::string_view Page) {
  std::vector<std::string_view> folders;
  for (std::size_t start = 0, end; (end = Page.find('/', start)) != std::string_view::npos; start = end + 1)
    folders.push_back(Page.substr(start, end - start));
  return folders;
}

}  // namespace

void TUnitPages::Add(const std::string& Page, const std::string& Source) {
  std::string name = SysUtils::ExtractFileName(Source);
  std::string ext = SysUtils::ExtractFileExt(name);
  if (!SysUtils::SameText(ext, ".pas") && !SysUtils::SameText(ext, ".pp")) return;
  name.resize(name.size() - ext.size());
  FPages[LowerAscii(name)].push_back(Page);
  FUnits[Page] = name;
}

std::string TUnitPages::UnitOf(const std::string& Page) const {
  auto found = FUnits.find(Page);
  return found == FUnits.end() ? "" : found->second;
}

std::string TUnitPages::LinkFrom(std::string_view From, std::string_view Unit, std::string* Target) const {
  auto found = FPages.find(LowerAscii(Unit));
  if (found == FPages.end()) return "";
  // The nearest: most folders shared with the page that names it, then the fewest folders.
  std::vector<std::string_view> from = FoldersOf(From);
  const std::string* best = nullptr;
  std::size_t bestShared = 0, bestDepth = 0;
  for (const std::string& page : found->second) {
    std::vector<std::string_view> to = FoldersOf(page);
    std::size_t shared = 0;
    while (shared < from.size() && shared < to.size() && from[shared] == to[shared]) ++shared;
    if (!best || shared > bestShared || (shared == bestShared && to.size() < bestDepth)) {
      best = &page;
      bestShared = shared;
      bestDepth = to.size();
    }
  }
  std::string link;
  for (std::size_t i = bestShared; i < from.size(); ++i) link += "../";
  std::vector<std::string_view> to = FoldersOf(*best);
  for (std::size_t i = bestShared; i < to.size(); ++i) link += std::string(to[i]) + "/";
  link += SysUtils::ExtractFileName(*best);
  if (Target) *Target = *best;
  return link;
}

std::string WithoutLinksTo(std::string_view Page, std::string_view Href, std::size_t& Removed) {
  const std::string opening = "<A HREF=\"" + Convert::THtmlParser::EscapeHtml(Href) + "\">";
  const std::string_view closing = "</A>";
  std::string result;
  result.reserve(Page.size());
  for (std::size_t at = Page.find(opening); at != std::string_view::npos; at = Page.find(opening)) {
    std::size_t end = Page.find(closing, at + opening.size());
    if (end == std::string_view::npos) break;
    result.append(Page.substr(0, at));
    result.append(Page.substr(at + opening.size(), end - at - opening.size()));
    Page.remove_prefix(end + closing.size());
    ++Removed;
  }
  result.append(Page);
  return result;
}

bool StaysInside(std::string_view File) {
  int depth = 0;
  for (std::size_t start = 0; start <= File.size();) {
    std::size_t end = std::min(File.find('/', start), File.size());
    std::string_view step = File.substr(start, end - start);
    if (step == "..") {
      if (--depth < 0) return false;
    } else if (!step.empty() && step != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return depth > 0;
}

int Run(const Conversion::TConversionJob& Template, const std::vector<std::string>& Sources,
        const TBatchSettings& Settings) {
  const std::string& outputDir = Settings.OutputDir;
  if (std::string problem = outputDir.empty() ? "" : MakeOutputDir(outputDir); !problem.empty()) {
    Say("codeprism: " + outputDir + ": cannot make the output folder: " + problem + "\n");
    return 1;
  }
  // The output folder is found once, by the rule for links that every page follows; its
  // pages are found from it.
  std::unique_ptr<PendingFile::TFolder> outputFolder;
  if (!outputDir.empty()) {
    try {
      outputFolder = std::make_unique<PendingFile::TFolder>(outputDir);
    } catch (const SysUtils::Exception& e) {
      Say("codeprism: " + outputDir + ": cannot make the output folder: " + Conversion::FailureReason(e) + "\n");
      return 1;
    }
  }
  int status = 0;
  std::string styleSheet = Settings.StyleSheetFile;
  if (!styleSheet.empty()) {
    if (!outputDir.empty() && styleSheet[0] != '/' && !SourceTree::IsUrl(styleSheet)) {
      // A folder on the way that is a link could lead out of the output folder.
      std::string folder = SysUtils::ExtractFilePath(styleSheet);
      if (std::string problem = folder.empty() ? "" : MakeFolders(outputDir, folder.substr(0, folder.size() - 1));
          !problem.empty()) {
        Say("codeprism: " + Join(outputDir, styleSheet) + ": " + CreateError(Join(outputDir, styleSheet), problem) + "\n");
        return 1;
      }
      styleSheet = Join(outputDir, styleSheet);
    }
    try {
      SourceTree::WriteStyleSheet(styleSheet);
    } catch (const SysUtils::Exception& e) {
      // Pages that link a stylesheet that is not there are not worth making.
      Say("codeprism: " + styleSheet + ": " + Conversion::FailureReason(e) + "\n");
      return 1;
    }
  }

  SourceTree::TPlanSettings planSettings;
  planSettings.OutputDir = outputDir;
  planSettings.Recursive = Settings.Recursive;
  planSettings.FollowLinks = Settings.FollowLinks;
  planSettings.Name = Template.Name;

  // The pages as the walk plans them. A question about existing pages must come before any
  // is replaced, so then the walk ends first; otherwise the threads begin with its first page.
  bool interactive = ::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO);
  bool askFirst = !Settings.Force && !Settings.Update && interactive;
  const bool walkFirst = askFirst;
  // Cross-references need every unit of the tree known before the first link is made: the
  // threads begin with the walk all the same, and a page that names a unit waits there until
  // the walk has listed them all (many sources name none: include files, most of all).
  TUnitPages units;
  std::atomic<bool> unitsListed{false};
  std::atomic<std::size_t> usesNamed{0}, usesFound{0};
  // The links that the pages got: from which page, to which, as written.
  struct TLink {
    std::size_t From;
    std::string Target;
    std::string Href;
  };
  std::vector<TLink> links;
  std::mutex linksLock;
  std::mutex lock;
  std::condition_variable available, finished;
  std::deque<SourceTree::TPlannedPage> pages;  // grows at the end only: its elements stay where they are
  std::deque<TResult> results;
  // Each thread takes a run of neighbouring pages of one folder at a time, where it can of a
  // folder that no other thread is in: pages of one folder written by many threads at once
  // queue on that folder's lock, as processes given batches of files do not. Once the walk is
  // done, what is left is shared out evenly, so that a few large sources still go to as many
  // threads.
  struct TRun {
    std::size_t Begin, End;  // the pages
    std::size_t Folder;      // the folder they go to, by number
  };
  std::deque<TRun> runs;          // waiting for a thread
  std::vector<std::size_t> busy;  // by folder: the threads at work in it
  std::size_t waiting = 0;        // the pages of the runs waiting
  std::size_t completed = 0;
  std::size_t reported = 0;  // the pages whose messages have been said, in order
  bool walked = false;
  constexpr std::size_t runSize = 32;
  // The folders of the pages below the output folder, made as their first pages are: the walk
  // only lists what there is.
  TFolderMaker folderMaker(outputDir);
  const std::size_t threads = Settings.Jobs > 0 ? static_cast<std::size_t>(Settings.Jobs) : Processors();
  // The source's file as the walk saw it, where it is a regular file; else zero.
  struct TSourceFile {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Modified = 0;
  };
  // As make decides: a page at least as new as its source is up to date.
  auto IsUpToDate = [](const Conversion::TConversionJob& Job, const TSourceFile& Source) {
    struct stat page;
    if (Source.Inode == 0) return false;
    int found = Job.DestFolder ? ::fstatat(Job.DestFolder->Handle(), Job.DestInFolder.c_str(), &page, AT_SYMLINK_NOFOLLOW)
                               : ::stat(Job.Dest.c_str(), &page);
    if (found != 0 || !S_ISREG(page.st_mode)) return false;
    return std::int64_t{page.st_mtim.tv_sec} * 1000000000 + page.st_mtim.tv_nsec >= Source.Modified;
  };
  // The walk lists a source without looking at it; a file that is gone now fails as it opens.
  auto examine = [](SourceTree::TPlannedPage& Page, TSourceFile& Source) {
    if (!Page.Unexamined) return;
    struct stat info;
    if (::stat(Page.Source.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      Page.Size = info.st_size;
      Source = TSourceFile{info.st_dev, info.st_ino, std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
    }
    Page.Unexamined = false;
  };
  auto failure = [](const Conversion::TConversionJob& Job, const SysUtils::Exception& E) {
    // Said as a single conversion says it.
    return TResult{ocFailed, Conversion::FailureReason(E),
                   !Conversion::ConcernsPage(E) ? "" : Job.Dest == "-" ? "standard output" : Job.Dest};
  };
  auto convert = [&](Conversion::TConversionJob& Job, TSourceFile Source, SourceTree::TPlannedPage& Page) {
    if (Job.DestNew) {
      // A page in a folder that this run made: nothing can be in its way but what someone
      // else put there since, which its writing finds.
      try {
        Job.DestNotSource = true;
        std::int64_t size = -1;
        Conversion::ConvertFile(Job, &size);
        if (size >= 0 && Page.Unexamined) {
          Page.Size = size;
          Page.Unexamined = false;
        }
        return TResult{ocConverted, "", ""};
      } catch (const PendingFile::ENameTaken&) {
        // Then the page is made as anywhere else.
        Job.DestNew = Job.DestNotSource = false;
      } catch (const SysUtils::Exception& e) {
        return failure(Job, e);
      } catch (const std::bad_alloc&) {
        return TResult{ocFailed, "Out of memory", ""};
      }
    }
    examine(Page, Source);
    TResult result{ocConverted, "", ""};
    try {
      // A page in the output folder is looked at once, from its folder: a link there is
      // refused, and the page is compared with the source's file as the walk saw it, instead
      // of finding both again by their paths.
      struct stat info;
      bool there = false;
      if (Job.DestFolder) {
        there = ::fstatat(Job.DestFolder->Handle(), Job.DestInFolder.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        Job.DestNotSource = Source.Inode != 0 && (!there || S_ISLNK(info.st_mode) ||
                                                  info.st_dev != Source.Device || info.st_ino != Source.Inode);
      }
      if (Settings.Update && Job.Dest != "-" && IsUpToDate(Job, Source)) {
        result = TResult{ocUpToDate, "", ""};
      } else if (!Settings.Force && !Settings.Update && !askFirst && Job.Dest != "-" && PageExists(Job.Dest)) {
        result = TResult{ocExists, "", ""};
      } else if (there && S_ISLNK(info.st_mode)) {
        result = TResult{ocFailed, CreateError(Job.Dest, "a link, which may lead out of the output folder"), Job.Dest};
      } else if (there && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        // Opening a pipe would wait for a reader, perhaps for ever; a device is no page.
        result = TResult{ocFailed, CreateError(Job.Dest, KindOf(info.st_mode) + ", not a file for a page"), Job.Dest};
      } else if (Job.Dest == "-") {
        Classes::THandleStream standardOutput(STDOUT_FILENO);
        Conversion::ConvertToStream(Job, standardOutput);
      } else {
        Conversion::ConvertFile(Job);
      }
    } catch (const SysUtils::Exception& e) {
      result = failure(Job, e);
    } catch (const std::bad_alloc&) {
      result = TResult{ocFailed, "Out of memory", ""};
    }
    return result;
  };
  auto work = [&] {
    std::unique_lock<std::mutex> guard(lock);
    struct TJob {
      std::size_t Index;
      Conversion::TConversionJob Job;
      TSourceFile Source;
      SourceTree::TPlannedPage* Page;  // stays where it is while pages grow
    };
    std::vector<TJob> jobs;
    std::vector<std::pair<std::size_t, SourceTree::TPlannedPage*>> taken;
    std::unique_ptr<PendingFile::TFolder> pageFolder;  // the folder of the last page, below the output folder
    std::string pageFolderName;
    for (;;) {
      available.wait(guard, [&] { return !runs.empty() || walked; });
      if (runs.empty()) return;
      std::size_t k = 0;
      for (std::size_t i = 0; i < std::min<std::size_t>(runs.size(), 64); ++i)
        if (busy[runs[i].Folder] == 0) {
          k = i;
          break;
        }
      TRun run = runs[k];
      std::size_t share = walked ? std::max<std::size_t>(1, waiting / threads) : run.End - run.Begin;
      if (run.End - run.Begin > share) {
        run.End = run.Begin + share;
        runs[k].Begin = run.End;
      } else {
        runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(k));
      }
      waiting -= run.End - run.Begin;
      ++busy[run.Folder];
      taken.clear();
      for (std::size_t next = run.Begin; next < run.End; ++next)
        if (results[next].Outcome == ocPending) taken.emplace_back(next, &pages[next]);
      guard.unlock();
      jobs.clear();
      for (auto [next, page] : taken) {
        Conversion::TConversionJob job = Template;
        job.Source = page->Source;
        // --name names standard input's page, or the one file given.
        if (job.Source != "-" && !(Sources.size() == 1 && Sources[0] == job.Source)) job.Name.clear();
        job.Dest = page->Dest;
        if (outputFolder) {
          job.DestFolder = outputFolder.get();
          job.DestInFolder = page->Page;
        }
        if (Settings.Xref)
          job.Options.UnitLink = [&units, &unitsListed, &usesNamed, &usesFound, &links, &linksLock,
                                  from = page->Page, index = next](std::string_view Unit) {
            unitsListed.wait(false, std::memory_order_acquire);
            std::string target;
            std::string link = units.LinkFrom(from, Unit, &target);
            ++usesNamed;
            usesFound += !link.empty();
            if (!link.empty()) {
              std::lock_guard<std::mutex> guard(linksLock);
              links.push_back(TLink{index, std::move(target), link});
            }
            return link;
          };
        jobs.push_back(TJob{next, std::move(job), TSourceFile{page->Device, page->Inode, page->Modified}, page});
      }
      // The run's folder, made by the first thread that needs it; one that this run made holds
      // nothing but the pages written into it since, each once: they are not looked for.
      std::string folderProblem;
      bool folderMade = false;
      if (!jobs.empty() && !outputDir.empty())
        if (std::string folder = SysUtils::ExtractFilePath(jobs[0].Page->Page); !folder.empty())
          folderProblem = folderMaker.Make(folder, &folderMade);
      std::vector<TResult> done;
      for (auto& [i, job, source, page] : jobs) {
        if (!folderProblem.empty()) {
          done.push_back(TResult{ocFailed, CreateError(job.Dest, folderProblem), job.Dest});
          continue;
        }
        if (!styleSheet.empty()) job.Options.StyleSheetHref = SourceTree::StyleSheetHref(job.Dest, styleSheet);
        // A run's pages mostly share a folder: it is found once for them, from the output folder.
        if (std::string folder = SysUtils::ExtractFilePath(job.DestInFolder); job.DestFolder && !folder.empty()) {
          if (folder != pageFolderName) {
            pageFolder.reset();
            pageFolderName.clear();
            try {
              pageFolder = std::make_unique<PendingFile::TFolder>(*outputFolder, folder);
              pageFolderName = folder;
            } catch (const SysUtils::Exception&) {
              // Found from the output folder instead, and the page's writing says what is wrong.
            }
          }
          if (pageFolder) {
            job.DestFolder = pageFolder.get();
            job.DestInFolder.erase(0, folder.size());
            job.DestNew = folderMade;
          }
        }
        done.push_back(convert(job, source, *page));
      }
      // The results of the run at once: one lock for them all, and only a run that holds the
      // page that the messages wait for wakes them.
      guard.lock();
      bool awaited = false;
      for (std::size_t k = 0; k < jobs.size(); ++k) {
        results[jobs[k].Index] = std::move(done[k]);
        awaited = awaited || jobs[k].Index == reported;
      }
      completed += jobs.size();
      --busy[run.Folder];
      if (awaited) finished.notify_one();
    }
  };
  std::vector<std::thread> workers;
  auto startWorkers = [&] {
    for (std::size_t t = 0; t < threads; ++t) workers.emplace_back(work);
  };
  // Joins the threads whatever happens, also when the walk fails (a page waiting for the
  // units then goes on without them).
  struct TJoin {
    std::vector<std::thread>& Workers;
    std::mutex& Lock;
    bool& Walked;
    std::condition_variable& Available;
    std::atomic<bool>& UnitsListed;
    void operator()() {
      {
        std::lock_guard<std::mutex> guard(Lock);
        Walked = true;
      }
      Available.notify_all();
      UnitsListed.store(true, std::memory_order_release);
      UnitsListed.notify_all();
      for (std::thread& worker : Workers)
        if (worker.joinable()) worker.join();
    }
    ~TJoin() { (*this)(); }
  } join{workers, lock, walked, available, unitsListed};
  if (!walkFirst) startWorkers();

  // Pages are handed to the threads a run at a time, under one lock; a run is handed on once
  // it is complete. Each page with the file its problem concerns when that is the page, not
  // the source.
  std::vector<std::pair<SourceTree::TPlannedPage, std::string>> planned;
  std::vector<TRun> closed, held;  // runs complete since the last hand-over; with walkFirst, all runs
  std::unordered_map<std::string, std::size_t> folderNumbers;
  std::size_t plannedCount = 0;
  TRun open{0, 0, 0};
  auto publish = [&] {
    std::lock_guard<std::mutex> guard(lock);
    for (auto& [page, file] : planned) {
      results.push_back(page.Problem.empty() ? TResult{} : TResult{ocFailed, page.Problem, std::move(file)});
      completed += !page.Problem.empty();
      pages.push_back(std::move(page));
    }
    planned.clear();
    busy.resize(folderNumbers.size());
    for (const TRun& run : closed) waiting += run.End - run.Begin;
    if (walkFirst) {
      held.insert(held.end(), closed.begin(), closed.end());
    } else {
      runs.insert(runs.end(), closed.begin(), closed.end());
      for (std::size_t k = 0; k < std::min(closed.size(), threads); ++k) available.notify_one();
    }
    closed.clear();
  };
  std::vector<std::string> notes =
      SourceTree::PlanPages(Sources, planSettings, [&](SourceTree::TPlannedPage&& Page) {
        std::size_t index = plannedCount++;
        std::string file;
        // Before a question about existing pages the folders are made as the walk finds them,
        // so that the pages that cannot be made are not asked about. Elsewhere (cross-references
        // included: a link to a page that fails is taken out at the end) the threads make them.
        if (askFirst && Page.Problem.empty() && !outputDir.empty())
          if (std::string folder = SysUtils::ExtractFilePath(Page.Page); !folder.empty())
            if (std::string problem = folderMaker.Make(folder); !problem.empty()) {
              Page.Problem = CreateError(Page.Dest, problem);
              file = Page.Dest;
            }
        if (Page.Problem.empty()) {
          std::string folder = SysUtils::ExtractFilePath(outputDir.empty() ? Page.Dest : Page.Page);
          std::size_t number = folderNumbers.try_emplace(std::move(folder), folderNumbers.size()).first->second;
          if (open.End == index && open.Folder == number && open.End - open.Begin < runSize) {
            ++open.End;
          } else {
            if (open.End > open.Begin) closed.push_back(open);
            open = TRun{index, index + 1, number};
          }
        }
        planned.emplace_back(std::move(Page), std::move(file));
        if (!closed.empty() || planned.size() >= runSize) publish();
      });
  if (open.End > open.Begin) closed.push_back(open);
  publish();
  for (const std::string& note : notes) Say("codeprism: " + note + "\n");

  if (askFirst) {
    // Existing pages: replaced after one yes on a terminal for all of them.
    std::vector<std::size_t> existing;
    for (std::size_t i = 0; i < pages.size(); ++i)
      if (results[i].Outcome == ocPending && pages[i].Dest != "-" && PageExists(pages[i].Dest)) existing.push_back(i);
    bool replace = existing.empty() ||
                   Ask(existing.size() == 1 ? "Overwrite the existing file " + pages[existing[0]].Dest + "?"
                                            : "Overwrite the " + std::to_string(existing.size()) + " existing pages" +
                                                  (outputDir.empty() ? "" : " in " + outputDir) + "?");
    if (!replace)
      for (std::size_t i : existing) {
        results[i].Outcome = ocKept;
        ++completed;
      }
  }
  if (Settings.Xref) {
    // The walk is done: no page is added now, and the threads change only their own pages'
    // sizes, which are not read here.
    for (const SourceTree::TPlannedPage& page : pages)
      if (page.Problem.empty()) units.Add(page.Page, page.Source);
    unitsListed.store(true, std::memory_order_release);
    unitsListed.notify_all();
  }
  if (walkFirst) {
    runs.assign(held.begin(), held.end());
    startWorkers();
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    walked = true;
  }
  available.notify_all();

  // Messages in the order of the sources, whichever thread finishes first.
  bool progress = ::isatty(STDERR_FILENO);
  std::size_t done = 0, failures = 0, kept = 0, existed = 0, upToDate = 0;
  auto lastProgress = std::chrono::steady_clock::now();
  bool progressShown = false;
  {
    std::unique_lock<std::mutex> guard(lock);
    while (reported < pages.size()) {
      if (results[reported].Outcome == ocPending) finished.wait_for(guard, std::chrono::milliseconds(100));
      std::string messages;
      for (; reported < pages.size() && results[reported].Outcome != ocPending; ++reported) {
        ++done;
        if (results[reported].Outcome == ocFailed) {
          ++failures;
          const TResult& result = results[reported];
          messages += Lines("codeprism: " + (result.File.empty() ? pages[reported].Shown : result.File) + ": " +
                            result.Message + "\n");
        } else if (results[reported].Outcome == ocKept) {
          ++kept;
        } else if (results[reported].Outcome == ocExists) {
          ++existed;
        } else if (results[reported].Outcome == ocUpToDate) {
          ++upToDate;
        }
      }
      auto now = std::chrono::steady_clock::now();
      bool showProgress = progress && reported < pages.size() && now - lastProgress >= std::chrono::milliseconds(100);
      if (!messages.empty() || showProgress) {
        std::string text = progressShown ? "\r\033[K" : "";
        text += messages;
        progressShown = false;
        if (showProgress) {
          text += "codeprism: " + std::to_string(completed) + " of " + std::to_string(pages.size()) + " sources";
          progressShown = true;
          lastProgress = now;
        }
        guard.unlock();
        SayRaw(text);
        guard.lock();
      }
    }
  }
  if (progressShown) SayRaw("\r\033[K");
  join();

  if (Settings.Xref) {
    // A link to the page of a source that failed, where no page of an earlier run is there
    // either, would lead nowhere: the pages of this run lose it, and the unit's name stays.
    std::unordered_map<std::string, bool> missing;  // target page -> it is not there
    for (std::size_t i = 0; i < pages.size(); ++i)
      if (results[i].Outcome == ocFailed && pages[i].Problem.empty()) missing.emplace(pages[i].Page, !PageExists(pages[i].Dest));
    std::map<std::size_t, std::vector<std::string>> lost;  // page -> the hrefs it loses
    for (const TLink& link : links)
      if (auto found = missing.find(link.Target); found != missing.end() && found->second &&
                                                  results[link.From].Outcome == ocConverted)
        lost[link.From].push_back(link.Href);
    for (auto& [from, hrefs] : lost) {
      const std::string& dest = pages[from].Dest;
      try {
        std::string page;
        {
          Classes::TFileStream file(dest, Classes::fmOpenRead);
          page.resize(static_cast<std::size_t>(file.Size()));
          file.ReadBuffer(page.data(), static_cast<std::int64_t>(page.size()));
        }
        std::size_t removed = 0;
        std::sort(hrefs.begin(), hrefs.end());
        hrefs.erase(std::unique(hrefs.begin(), hrefs.end()), hrefs.end());
        for (const std::string& href : hrefs) page = WithoutLinksTo(page, href, removed);
        PendingFile::TPendingFile file(dest, PendingFile::dkRegularFile);
        file.Stream().WriteBuffer(page);
        file.Commit();
        usesFound -= std::min(removed, usesFound.load());
      } catch (const SysUtils::Exception& e) {
        Say("codeprism: " + dest + ": " + Conversion::FailureReason(e) + "\n");
        status = 1;
      }
    }
  }

  std::int64_t bytes = 0;
  std::size_t sources = 0;
  for (SourceTree::TPlannedPage& page : pages)
    if (!page.Source.empty()) {
      // A source that no thread looked at (its page refused, or kept) is counted too.
      struct stat info;
      if (page.Unexamined && ::stat(page.Source.c_str(), &info) == 0) page.Size = info.st_size;
      ++sources;
      bytes += page.Size;
    }

  if (Settings.Index) {
    std::vector<TIndexEntry> entries;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if (results[i].Outcome == ocFailed)
        entries.push_back({pages[i].Shown, "", results[i].Message, false, ""});
      else
        entries.push_back({pages[i].Shown, pages[i].Page, "", results[i].Outcome != ocConverted,
                           Settings.Xref ? units.UnitOf(pages[i].Page) : ""});
    }
    std::string index = Join(outputDir, "index.html");
    try {
      PendingFile::TPendingFile file(index, PendingFile::dkRegularFile);
      file.Stream().WriteBuffer(IndexPage(entries, "Index of " + outputDir));
      file.Commit();
    } catch (const SysUtils::Exception& e) {
      Say("codeprism: " + index + ": " + Conversion::FailureReason(e) + "\n");
      status = 1;
    }
  }

  std::string summary = "codeprism: " + std::to_string(sources) + (sources == 1 ? " source" : " sources") + ", " +
                        ShowBytes(bytes) + ": " + std::to_string(done - failures - kept - existed - upToDate) +
                        " converted";
  if (upToDate > 0) summary += ", " + std::to_string(upToDate) + " up to date";
  if (kept > 0) summary += ", " + std::to_string(kept) + " kept as they were";
  // Pages of an earlier run are no failure; the summary says why they stayed.
  if (existed > 0)
    summary += ", " + std::to_string(existed) +
               " kept (pages of an earlier run; --force replaces them, --update those older than their sources)";
  summary += ", " + std::to_string(failures) + " failed\n";
  if (Settings.Xref && usesNamed > 0)
    summary += "codeprism: " + std::to_string(usesFound.load()) + " of " + std::to_string(usesNamed.load()) +
               " units named in uses clauses (" + std::to_string(usesFound * 100 / usesNamed) + " %) link to their pages\n";
  Say(summary);
  return failures > 0 ? 1 : status;
}

}  // namespace Batch
