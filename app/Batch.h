// Many sources in one run of the command line: the pages planned, existing ones asked
// about, the conversions spread over threads, the messages in the order of the sources, a
// progress line on a terminal, a summary, and an index page. Knows nothing of windows.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Conversion.h"

namespace Batch {

struct TBatchSettings {
  std::string OutputDir;       // empty: each page beside its source
  bool Recursive = false;      // walk folder sources
  int Jobs = 0;                // conversions at a time; 0: one a processor
  bool Index = false;          // write OutputDir/index.html
  bool Force = false;          // replace existing pages without asking
  bool Update = false;         // replace only the pages older than their sources, without asking
  bool FollowLinks = false;    // follow links met in walked folders (-R)
  bool Xref = false;           // with OutputDir: units named in uses clauses linked to their pages
  std::string StyleSheetFile;  // with --css=FILE; with OutputDir, a relative FILE lies inside it
};

// The pages of the units of a tree, found by unit name as the compiler finds the file: the
// name in any case with .pas or .pp, the nearest folder first.
class TUnitPages {
public:
  // Page: relative to the output folder; Source: the file the page shows.
  void Add(const std::string& Page, const std::string& Source);
  // The link from the page From (relative to the output folder) to the unit's page, or "";
  // Target, if given, is set to that page (relative to the output folder).
  std::string LinkFrom(std::string_view From, std::string_view Unit, std::string* Target = nullptr) const;
  // The unit a page shows, if it is one.
  std::string UnitOf(const std::string& Page) const;

private:
  std::unordered_map<std::string, std::vector<std::string>> FPages;  // unit name in lower case -> pages
  std::unordered_map<std::string, std::string> FUnits;               // page -> unit name as the file has it
};

// Page without the links to Href (as a page of --xref writes them: the unit's name between
// <A HREF="Href"> and </A>), the name left as text; Removed counts them.
std::string WithoutLinksTo(std::string_view Page, std::string_view Href, std::size_t& Removed);

// Whether the relative stylesheet File, taken inside the output folder, stays inside it.
bool StaysInside(std::string_view File);

// Converts every source with the settings of Template (its Source and Dest are filled in for
// each); returns the exit status: 0 when every source converted, 1 when one failed.
int Run(const Conversion::TConversionJob& Template, const std::vector<std::string>& Sources,
        const TBatchSettings& Settings);

// One line of the index: a page that was written (Message empty) or a source that failed.
struct TIndexEntry {
  std::string Shown;    // the source
  std::string Page;     // relative to the index's folder; empty when there is no page
  std::string Message;  // why it failed
  bool Kept = false;    // a page of an earlier run, kept as it was
  std::string Unit;     // with cross-references: the unit the page shows, listed by name
};
// The index page, in UTF-8: links to the pages, then the failures and why.
std::string IndexPage(const std::vector<TIndexEntry>& Entries, const std::string& Title);

}  // namespace Batch
