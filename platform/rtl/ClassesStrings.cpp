// Unit Classes: the string list.
#include "Classes.h"

namespace Classes {

namespace {
// Limit itself is out of range: callers pass Count for an existing string and Count + 1 for a
// place to insert.
void CheckListIndex(int Index, int Limit) {
  if (Index < 0 || Index >= Limit)
    throw EStringListError(SysUtils::Format("List index out of bounds (%d)", {Index}));
}
}  // namespace

const std::string& TStringList::operator[](int Index) const {
  CheckListIndex(Index, Count());
  return FStrings[static_cast<std::size_t>(Index)];
}

int TStringList::Add(std::string S) {
  FStrings.push_back(std::move(S));
  return Count() - 1;
}

void TStringList::Insert(int Index, std::string S) {
  // With three strings, 0 to 3 are valid, and 3 appends.
  CheckListIndex(Index, Count() + 1);
  FStrings.insert(FStrings.begin() + Index, std::move(S));
}

void TStringList::Delete(int Index) {
  CheckListIndex(Index, Count());
  FStrings.erase(FStrings.begin() + Index);
}

// A linear search that ignores case and returns the first match, or -1.
int TStringList::IndexOf(std::string_view S) const {
  for (std::size_t i = 0; i < FStrings.size(); ++i)
    if (SysUtils::AnsiCompareText(FStrings[i], S) == 0) return static_cast<int>(i);
  return -1;
}

// The last line gets its line break too: "a" and "b" give "a\r\nb\r\n".
std::string TStringList::Text() const {
  std::string text;
  for (const std::string& s : FStrings) {
    text += s;
    text += "\r\n";
  }
  return text;
}

}  // namespace Classes
