// DBGrids: column states, the user's order, widths and visibility of the columns, kept in a
// small INI file between runs of a program: one section a grid, named after its owner and
// itself, one line a column ("Column1=130,1,name": width, shown, field name).
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "DBEngine.h"
#include "DBGrids.h"
#include "PendingFile.h"
#include "SysUtils.h"

namespace DBGrids {

namespace {

// Saves a grid's column layout and sort order to an INI file and puts them back. SaveColumnStates
// reads the whole file, replaces the grid's own section and writes everything out, so the sections
// of other grids survive. RestoreColumnStates parses that section into states, applies the sort
// first and then hands the states to ApplyColumnStates, which matches columns by field name.
// ColumnStates and ApplyColumnStates also work without a file, to carry the layout over a change
// of sort order.
std::string Trimmed(std::string_view S) {
  auto first = S.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  auto last = S.find_last_not_of(" \t");
  return std::string(S.substr(first, last - first + 1));
}

// The lines of an INI file, kept as they are but for the one section replaced.
struct TIniLines {
  std::vector<std::string> Lines;

  static TIniLines Read(const std::string& FileName) {
    TIniLines ini;
    std::error_code error;
    if (!std::filesystem::exists(FileName, error)) return ini;
    Classes::TFileStream stream(FileName, Classes::fmOpenRead);
    std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    std::size_t start = 0;
    while (start < bytes.size()) {
      std::size_t end = bytes.find('\n', start);
      // A last line without a line end still counts, while a line end at the very end of the file
      // adds no empty line.
      if (end == std::string::npos) end = bytes.size();
      std::string line = bytes.substr(start, end - start);
      // Files with CR LF line ends are read too; Write puts out a plain LF.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      ini.Lines.push_back(std::move(line));
      start = end + 1;
    }
    return ini;
  }
  static bool IsSection(const std::string& Line, std::string_view Name) {
    std::string_view l = Line;
    while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
    while (!l.empty() && (l.back() == ' ' || l.back() == '\t')) l.remove_suffix(1);
    // The size test comes first, so that a lone bracket does not reach the substr. Names match
    // whatever their case.
    return l.size() >= 2 && l.front() == '[' && l.back() == ']' && SysUtils::SameText(l.substr(1, l.size() - 2), Name);
  }
  static bool IsAnySection(const std::string& Line) {
    auto at = Line.find_first_not_of(" \t");
    // An opening bracket is enough, so a damaged header such as "[Grid" still ends the section
    // before it.
    return at != std::string::npos && Line[at] == '[';
  }
  // The key=value lines of a section, in order.
  std::vector<std::pair<std::string, std::string>> Section(std::string_view Name) const {
    std::vector<std::pair<std::string, std::string>> values;
    bool inside = false;
    for (const std::string& line : Lines) {
      if (IsAnySection(line)) {
        inside = IsSection(line, Name);
        continue;
      }
      auto eq = line.find('=');
      // The search for '=' is tested before line[0], so an empty line is passed over before its
      // first character is looked at.
      if (!inside || eq == std::string::npos || line[0] == ';' || line[0] == '#') continue;
      // Split at the first '='. Only the key is trimmed; the value keeps its blanks and any
      // further '='.
      values.emplace_back(Trimmed(std::string_view(line).substr(0, eq)), line.substr(eq + 1));
    }
    return values;
  }
  void ReplaceSection(std::string_view Name, const std::vector<std::string>& Body) {
    std::vector<std::string> out;
    bool inside = false, placed = false;
    for (const std::string& line : Lines) {
      if (IsAnySection(line)) {
        inside = IsSection(line, Name);
        // Should the section occur twice, the new body goes in at the first, and the second loses
        // both its header and its lines.
        if (inside && !placed) {
          out.push_back(line);
          out.insert(out.end(), Body.begin(), Body.end());
          placed = true;
        } else if (!inside) {
          out.push_back(line);
        }
        continue;
      }
      if (!inside) out.push_back(line);
    }
    if (!placed) {
      // One empty line sets a new section apart, unless the file is empty or ends with one
      // already.
      if (!out.empty() && !out.back().empty()) out.push_back({});
      out.push_back("[" + std::string(Name) + "]");
      out.insert(out.end(), Body.begin(), Body.end());
    }
    Lines = std::move(out);
  }
  void Write(const std::string& FileName) const {
    std::string bytes;
    for (const std::string& line : Lines) bytes += line + "\n";
    PendingFile::TPendingFile file(FileName, PendingFile::dkRegularFile);
    file.Stream().WriteBuffer(bytes);
    file.Commit();
  }
};

std::string SectionName(const TCustomDBGrid& Grid) {
  std::string owner = Grid.Owner() ? Grid.Owner()->Name() : std::string();
  // A grid Grid1 on an owner Form1 gives "Form1.Grid1"; without an owner's name it is just
  // "Grid1".
  return (owner.empty() ? std::string() : owner + ".") + Grid.Name();
}

}  // namespace

std::string TCustomDBGrid::ColumnStatesFileName() {
  std::string base;
  // A relative path in XDG_CONFIG_HOME is passed over, as the XDG rules ask, and HOME is tried
  // next.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
    base = config;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = std::string(home) + "/.config";
  else
    base = ".";
  std::string program = "verrtools";
  std::error_code error;
  // On Linux this link names the running program's file, so each program gets a directory of its
  // own. Where it cannot be read the name above stands.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && !exe.filename().empty()) program = exe.filename().string();
  return base + "/" + program + "/columns.ini";
}

void TCustomDBGrid::SaveColumnStates(const std::string& FileName) {
  std::string file = FileName.empty() ? ColumnStatesFileName() : FileName;
  if (FileName.empty()) {
    std::error_code error;
    // A failure here is not reported; the code goes on to write the file. A file name given by the
    // caller gets no directories made for it.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), error);
  }
  std::vector<std::string> body;
  for (int i = 0; i < FColumns->Count(); ++i) {
    TColumn* column = FColumns->Items(i);
    // The number is not used in reading: the order of the lines gives the order of the columns.
    // The field name stands last because reading splits at the first two commas only, so
    // "130,1,a,b" gives the field "a,b".
    body.push_back("Column" + std::to_string(i + 1) + "=" + std::to_string(column->Width()) + "," +
                   (column->Visible() ? "1" : "0") + "," + column->FieldName());
  }
  // The order a user sorted by, where titles sort: also none, so that it is none again.
  if (DBEngine::TCustomSQLDataSet* dataSet = FExtraOptions.Contains(dgxTitleSort) ? SortableDataSet() : nullptr)
    body.push_back("Sort=" + dataSet->SortFields());
  TIniLines ini = TIniLines::Read(file);
  ini.ReplaceSection(SectionName(*this), body);
  ini.Write(file);
}

void TCustomDBGrid::RestoreColumnStates(const std::string& FileName) {
  std::string file = FileName.empty() ? ColumnStatesFileName() : FileName;
  std::vector<TColumnState> states;
  std::optional<std::string> sort;
  // Section returns copies, so the lines read may go before the loop runs.
  for (const auto& [key, value] : TIniLines::Read(file).Section(SectionName(*this))) {
    if (SysUtils::SameText(key, "Sort")) sort = value;
    if (!SysUtils::SameText(key.substr(0, std::min<std::size_t>(key.size(), 6)), "Column")) continue;
    auto first = value.find(','), second = first == std::string::npos ? first : value.find(',', first + 1);
    if (second == std::string::npos) continue;
    char* end = nullptr;
    errno = 0;
    long width = std::strtol(value.c_str(), &end, 10);
    // The number has to end right at the first comma, so "13x,1,name" is skipped, as are negative
    // widths and those over 100000. One bad line does not stop the rest.
    if (end != value.c_str() + first || errno || width < 0 || width > 100000) continue;
    states.push_back({static_cast<std::int32_t>(width), value.substr(first + 1, second - first - 1) != "0",
                      value.substr(second + 1)});
  }
  // Sorting opens the dataset again and makes the default columns anew, so the saved layout is
  // applied after it.
  if (sort) RestoreSort(*sort);
  ApplyColumnStates(states);
}

std::vector<TCustomDBGrid::TColumnState> TCustomDBGrid::ColumnStates() const {
  std::vector<TColumnState> states;
  for (int i = 0; i < FColumns->Count(); ++i) {
    TColumn* column = FColumns->Items(i);
    // A width that is not stored is kept as -1, and ApplyColumnStates then leaves the column's
    // width alone.
    states.push_back({column->IsWidthStored() ? column->Width() : -1, column->Visible(), column->FieldName()});
  }
  return states;
}

void TCustomDBGrid::ApplyColumnStates(const std::vector<TColumnState>& States) {
  const std::vector<TColumnState>& states = States;
  // With no file or no section nothing is changed.
  if (states.empty()) return;
  auto find = [&](const std::string& Name) -> TColumn* {
    for (int i = 0; i < FColumns->Count(); ++i)
      if (SysUtils::SameText(FColumns->Items(i)->FieldName(), Name)) return FColumns->Items(i);
    return nullptr;
  };
  // The order first: the default columns follow their fields, and are made again when
  // those move.
  int place = 0;
  for (const TColumnState& state : states) {
    // Looked up afresh for each state, as a move may have made the columns again and a pointer
    // kept from before would no longer hold.
    TColumn* column = find(state.FieldName);
    if (!column) continue;
    if (FColumns->State() == TDBGridColumns::csDefault) {
      DB::TField* field = column->Field();
      DB::TField* there = place < FColumns->Count() ? FColumns->Items(place)->Field() : nullptr;
      // A field's index counts the dataset's fields and place counts columns, so the target is the
      // index of the field now shown there. With columns A, B, C and states C, A, the field C
      // moves to A's index and A is then already in place.
      if (field && there && field != there) field->SetIndex(there->Index());
    } else if (column->Index() != place) {
      column->SetIndex(place);
    }
    // Fields that are gone take no place, so the columns after them close up, and columns the
    // states do not name end up behind.
    ++place;
  }
  bool anyShown = false;
  // Only columns that still exist count: if the one shown column has lost its field, the others
  // are not hidden.
  for (const TColumnState& state : states) anyShown = anyShown || (state.Visible && find(state.FieldName));
  for (const TColumnState& state : states)
    if (TColumn* column = find(state.FieldName)) {
      if (state.Width >= 0) column->SetWidth(state.Width);
      // A file that hides every column is not followed there: one would never come back.
      if (anyShown) column->SetVisible(state.Visible);
    }
}

void TCustomDBGrid::RestoreSort(const std::string& SortFields) {
  DBEngine::TCustomSQLDataSet* dataSet = FExtraOptions.Contains(dgxTitleSort) ? SortableDataSet() : nullptr;
  if (!dataSet) return;
  // Fields that went since are passed over, as the columns are.
  std::vector<TSortItem> items = ParseSortFields(SortFields);
  std::erase_if(items, [&](const TSortItem& Item) {
    DB::TField* field = dataSet->FindField(Item.FieldName);
    // Such a name would be split in two when the list is parsed again, so it is left out, as
    // CanSortBy does for clicks.
    return !field || field->FieldName().find_first_of(";,") != std::string::npos;
  });
  try {
    SortKeepingColumns(*dataSet, FormatSortFields(items));
  } catch (const DB::EDatabaseError&) {
    // A field that is no column of the records (a calculated one) keeps the order it had.
  }
}

}  // namespace DBGrids
