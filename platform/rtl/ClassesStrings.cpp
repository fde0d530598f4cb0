// Unit Classes: the string list, and the persistent lines of controls.
#include "Classes.h"

#include <algorithm>

#include "FormData.h"

namespace Classes {

namespace {
// Limit is exclusive, so callers choose whether the place just past the end counts as valid.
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
  // One more than for reading: in a list of 3, index 3 is allowed and appends.
  CheckListIndex(Index, Count() + 1);
  FStrings.insert(FStrings.begin() + Index, std::move(S));
}

void TStringList::Delete(int Index) {
  CheckListIndex(Index, Count());
  FStrings.erase(FStrings.begin() + Index);
}

// Searches from the front without regard to case, so the first of several equal strings is the one
// found; -1 means none.
int TStringList::IndexOf(std::string_view S) const {
  for (std::size_t i = 0; i < FStrings.size(); ++i)
    if (SysUtils::AnsiCompareText(FStrings[i], S) == 0) return static_cast<int>(i);
  return -1;
}

// The last line gets a line break too: "a" and "b" give "a\r\nb\r\n", and an empty list gives an
// empty text. SetText turns this back into the same lines, as long as no line holds a break
// itself.
std::string TStringList::Text() const {
  std::string text;
  for (const std::string& s : FStrings) {
    text += s;
    text += "\r\n";
  }
  return text;
}

// ---- TStrings

const TypInfo::TClassInfo& TStrings::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TStrings>("TStrings", &TPersistent::StaticClassInfo());
  return info;
}

// Fills the list directly instead of through Add, so no change is reported or noted during
// construction.
TStrings::TStrings(std::initializer_list<std::string> Lines) {
  for (const std::string& line : Lines) FList.Add(line);
}

void TStrings::Changed() {
  if (FUpdateCount > 0) {
    // Remembers that something happened, so the outermost EndUpdate fires OnChange once for many
    // changes and not at all if there were none.
    FChangedWhileUpdating = true;
    return;
  }
  if (OnChange) OnChange(this);
}

void TStrings::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FChangedWhileUpdating) {
    // Cleared before the call, so that a change the handler makes inside its own update block is
    // noted afresh.
    FChangedWhileUpdating = false;
    Changed();
  }
}

void TStrings::SetStrings(int Index, std::string S) {
  // The index check in this read comes before the Delete, so a bad index throws with the list
  // untouched. Storing the text that is already there fires no event.
  if (FList[Index] == S) return;
  FList.Delete(Index);
  FList.Insert(Index, std::move(S));
  Changed();
}

int TStrings::Add(std::string S) {
  int index = FList.Add(std::move(S));
  Changed();
  return index;
}

void TStrings::Insert(int Index, std::string S) {
  FList.Insert(Index, std::move(S));
  Changed();
}

void TStrings::Delete(int Index) {
  FList.Delete(Index);
  Changed();
}

void TStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  // A copy is needed because Delete destroys the original. NewIndex counts in the list without the
  // line: moving 0 to 2 in a, b, c leaves b, c and then gives b, c, a.
  std::string line = FList[CurIndex];
  FList.Delete(CurIndex);
  FList.Insert(NewIndex, std::move(line));
  Changed();
}

void TStrings::Clear() {
  if (FList.Count() == 0) return;
  FList.Clear();
  Changed();
}

// Splits at CR, LF or the pair CR LF. "a\r\n\nb" gives "a", an empty line and "b".
void TStrings::SetText(std::string_view Value) {
  TStringList lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < Value.size(); ++i) {
    if (Value[i] != '\r' && Value[i] != '\n') continue;
    lines.Add(std::string(Value.substr(start, i - start)));
    // Steps over the LF of a pair, which would otherwise add an empty line after each Windows line
    // break.
    if (Value[i] == '\r' && i + 1 < Value.size() && Value[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Only a rest without a closing break is added here, so "a\r\n" is one line and not two.
  if (start < Value.size()) lines.Add(std::string(Value.substr(start)));
  SetList(lines);
}

void TStrings::SetList(const TStringList& Value) {
  // The comparison is exact, case included. Equal contents, and so assigning a list to itself, end
  // here without an event.
  if (std::equal(FList.begin(), FList.end(), Value.begin(), Value.end())) return;
  FList = Value;
  Changed();
}

bool TStrings::operator==(const TStrings& Other) const {
  return std::equal(FList.begin(), FList.end(), Other.FList.begin(), Other.FList.end());
}

void TStrings::Assign(const TPersistent* Source) {
  if (auto* other = dynamic_cast<const TStrings*>(Source)) {
    SetList(other->FList);
    return;
  }
  // Other kinds of source get the chance to copy themselves through their AssignTo, which throws
  // in TPersistent unless overridden.
  TPersistent::Assign(Source);
}

void TStrings::DefineProperties(TFiler& Filer) {
  Filer.DefineProperty(
      "Strings",
      [this](TReader& Reader) {
        const FormData::TFormValue& value = Reader.ReadValue();
        if (value.Type != FormData::vaList) throw EReadError("Invalid property value");
        // Lines are gathered apart from FList, so a bad entry halfway throws with the old lines
        // still in place, and a good list arrives through SetList as a single change.
        TStringList lines;
        for (const FormData::TFormValue& line : value.List) {
          std::string text;
          if (line.Type == FormData::vaWString) {
            // Code units above 255 have no byte of their own, as with any other text.
            for (char16_t c : line.Wide) text += c <= 0xFF ? static_cast<char>(c) : '?';
          } else if (FormData::IsStringValue(line)) {
            text = line.Bytes;
          } else {
            throw EReadError("Invalid property value");
          }
          lines.Add(std::move(text));
        }
        SetList(lines);
      },
      [this](TWriter& Writer) {
        std::vector<FormData::TFormValue> lines;
        for (const std::string& line : FList) lines.push_back(FormData::StringValue(line));
        Writer.WriteValue(FormData::ListValue(lines));
      },
      FList.Count() > 0);
}

}  // namespace Classes
