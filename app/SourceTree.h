// Which pages a run of the command line makes: the sources it was given, folders walked for
// the sources in them, each source's page under the output folder or beside it, and the
// pages two sources would share refused. Knows nothing of converting.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace SourceTree {

// The extensions of the file dialog's filters, of Free Pascal's sources and of form files,
// in any case: .pas .dpr .dpk .dfm .pp .inc .lpr .lfm.
bool IsSourceName(std::string_view Name);
// Name as a file system that ignores case compares it: ASCII letters and the letters of
// Latin-1, Latin Extended-A, Greek and Cyrillic written in UTF-8 in lower case.
std::string FoldCase(std::string_view Name);

// One source and its page, or a problem found while planning (a folder without sources, a
// link that loops, a page that another source already has).
struct TPlannedPage {
  std::string Shown;    // the source as messages name it: as given, or the folder given and the path in it
  std::string Source;   // what is opened: the same path, or "-" for standard input
  std::string Page;     // the page relative to the output folder; without one, the page's path
  std::string Dest;     // where the page is written
  std::int64_t Size = 0;
  std::uint64_t Device = 0;  // the source's file as planned, where it is a regular file; else 0
  std::uint64_t Inode = 0;
  std::int64_t Modified = 0;  // the source's modification time, in nanoseconds since 1970
  // A regular file that a folder's walk listed without looking at it: Size, Device, Inode and
  // Modified are left for the one who converts it to fill in.
  bool Unexamined = false;
  std::string Problem;  // if set, nothing is converted and this is the failure
};

struct TPlan {
  std::vector<TPlannedPage> Pages;  // in the order of the sources given, folders in name order
  std::vector<std::string> Notes;   // said on standard error, no failures
};

struct TPlanSettings {
  std::string OutputDir;   // empty: each page beside its source
  bool Recursive = false;  // walk folder sources
  bool FollowLinks = false;  // follow the links met in walked folders (-R); those given are always followed
  std::string Name;        // the name of standard input's page (--name)
};

TPlan PlanPages(const std::vector<std::string>& Sources, const TPlanSettings& Settings);
// The same, each page handed to Sink as soon as it is planned, so that converting can begin
// while folders are still walked; returns the notes.
using TPageSink = std::function<void(TPlannedPage&&)>;
// A source reached twice (a folder given twice, or a file and its folder) is taken once.
std::vector<std::string> PlanPages(const std::vector<std::string>& Sources, const TPlanSettings& Settings,
                                   const TPageSink& Sink);

// The extensions taken from folders, as messages list them.
extern const char* const SourceExtensions;

// How a page links the stylesheet File: a path relative to the page's folder; a URL, or any
// file for a page on standard output ("-"), as it is.
std::string StyleSheetHref(std::string_view Page, std::string_view File);
// Writes the stylesheet to File unless something is there already (or File is a URL).
void WriteStyleSheet(const std::string& File);
bool IsUrl(std::string_view File);

}  // namespace SourceTree
