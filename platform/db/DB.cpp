// Datasets and their window of record buffers.
#include "DB.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "DBInternal.h"

namespace DB {

namespace {
// FieldValue returns a reference, so the value for "no data" has to be an object that outlives the
// call.
const TFieldValue NullValue;

// A persistent field may stand for a column of a related type: text as a memo, a 64-bit
// column as a 32-bit one.
bool Compatible(TFieldType FieldType, TFieldType ColumnType) {
  // Text, memo, blob, picture and unknown share family 0, the two integer types family 1. Any
  // other type is a family of its own; the 10 added keeps its number clear of 0 and 1.
  auto family = [](TFieldType t) {
    switch (t) {
      case ftString: case ftMemo: case ftBlob: case ftGraphic: case ftUnknown: return 0;
      case ftInteger: case ftLargeint: return 1;
      default: return static_cast<int>(t) + 10;
    }
  };
  return family(FieldType) == family(ColumnType);
}
}  // namespace

// ---- TFieldDefs

TFieldDef& TFieldDefs::Add(std::string Name, TFieldType DataType, std::int32_t Size, bool Required) {
  // A name that is already there is not refused; IndexOf then finds the earlier definition.
  FItems.push_back({std::move(Name), DataType, Size, Required, false, {}});
  return FItems.back();
}

// Compares without regard to case and gives the first match, or -1 when no definition has the
// name.
int TFieldDefs::IndexOf(std::string_view Name) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (SysUtils::AnsiCompareText(FItems[i].Name, Name) == 0) return static_cast<int>(i);
  return -1;
}

// ---- TDataSet: opening and closing

TDataSet::TDataSet(Classes::TComponent* AOwner) : TComponent(AOwner) {}

TDataSet::~TDataSet() {
  // The kinds of dataset close in their own destructors, while their engine is there.
  // One that did not still tells its links, but the engine is not called any more.
  if (Active()) {
    // The state is set directly instead of going through CloseCursor: that would call the virtual
    // InternalClose, and the derived part of the object is already gone here.
    FState = dsInactive;
    NotifyDataSources(deUpdateState, 0);
    FBuffers.clear();
  }
  while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
  FreeFieldsOnClose();
  // What is left now are persistent fields, which belong to somebody else and live on; they must
  // not keep a pointer to a dead dataset.
  for (TField* f : FFields) f->FDataSet = nullptr;
  FFields.clear();
}

// While the form is loading the value is merely noted, and Loaded opens the dataset later.
// BeforeClose is raised here and not in CloseCursor, so a handler that throws stops the closing
// before anything has changed.
void TDataSet::SetActive(bool Value) {
  if (ComponentState() & Classes::csLoading) {
    FStreamedActive = Value;
    return;
  }
  if (Value == Active()) return;
  if (Value) {
    OpenCursor();
  } else {
    DoEvent(FBeforeClose);
    CloseCursor();
  }
}

// For the destructors of derived datasets: it closes without raising BeforeClose, so no handler
// can prevent it, and does nothing if the dataset is closed already.
void TDataSet::CloseOnDestroy() noexcept {
  if (Active()) CloseCursor();
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  // A dataset stored open opens once its database and everything else of the form is there;
  // a failure goes to the application's handler, and the rest of the form still loads.
  if (FStreamedActive) Classes::CallHandlingExceptions(this, [this] { SetActive(true); });
}

// The state stays inactive until the fields are bound and the first window is read. If
// InternalOpen itself throws, nothing has to be undone; a failure after it is undone in the catch
// block, InternalClose included.
void TDataSet::OpenCursor() {
  DoEvent(FBeforeOpen);
  TFieldDefs defs;
  InternalOpen(defs);
  try {
    FFieldDefs = std::move(defs);
    BindFields();
    // The window must serve the link that shows the most rows: links asking for 1, 12 and 5
    // records give 12. Without links it holds one record.
    int wanted = 1;
    for (TDataSource* s : FDataSources)
      for (TDataLink* l : s->FDataLinks) wanted = std::max(wanted, l->FBufferCount);
    FBufferCount = wanted;
    FillWindow(FetchRecords(foFirst, nullptr, FBufferCount), 0);
    // An opened dataset stands at its beginning; it is also at its end when there is no record at
    // all.
    FBof = true;
    FEof = FBuffers.empty();
  } catch (...) {
    FBuffers.clear();
    FreeFieldsOnClose();
    InternalClose();
    throw;
  }
  // The fields exist and hold the first record when the links hear of it.
  SetState(dsBrowse);
  // Outside the try block: an exception from a handler here leaves the dataset open.
  DoEvent(FAfterOpen);
}

// Must not throw, so failures of links and of the AfterClose handler go to the application's
// handler. That way a failing control cannot keep InternalClose from being reached.
void TDataSet::CloseCursor() noexcept {
  DropAhead();
  // An edit not posted is dropped, as Cancel drops it.
  if (FState == dsEdit) FBuffers[static_cast<std::size_t>(FActiveRecord)] = std::move(FSavedRecord);
  FChanged.clear();
  FModified = false;
  // The links hear of it while the fields are still there.
  Classes::CallHandlingExceptions(this, [this] { SetState(dsInactive); });
  // Cleared after the links were told. They could not read stale values in between, because
  // ActiveBuffer gives null as soon as the state is inactive.
  FBuffers.clear();
  FActiveRecord = 0;
  FBof = FEof = true;
  FreeFieldsOnClose();
  InternalClose();
  Classes::CallHandlingExceptions(this, [this] { DoEvent(FAfterClose); });
}

// Works in one of two ways. Without persistent fields it makes one field for each column; with
// them it makes none, and looks up a column for each by name, throwing if the name is missing or
// the types do not go together.
void TDataSet::BindFields() {
  if (FFields.empty()) {
    for (int i = 0; i < FFieldDefs.Count(); ++i) {
      const TFieldDef& def = FFieldDefs[i];
      std::unique_ptr<TField> field(CreateField(def));
      field->FFieldName = def.Name;
      field->FSize = def.Size;
      field->FRequired = def.Required;
      field->FEngineReadOnly = def.ReadOnly;
      // Column numbers start at 1, so that 0 can mean "bound to no column"; readers of the buffers
      // subtract 1 again.
      field->FFieldNo = i + 1;
      field->FDataSet = this;
      // FFields gives the order and holds persistent fields as well, while FDynamicFields owns the
      // fields made here.
      FFields.push_back(field.get());
      FDynamicFields.push_back(std::move(field));
    }
    return;
  }
  for (TField* field : FFields) {
    int index = FFieldDefs.IndexOf(field->FFieldName);
    if (index < 0) throw EDatabaseError(SysUtils::Format("%s: Field '%s' not found", {Name(), field->FFieldName}));
    // The definition is changed below although the list hands it out as const; it belongs to this
    // dataset, which filled the list on opening.
    TFieldDef& def = const_cast<TFieldDef&>(FFieldDefs[index]);
    if (!Compatible(field->DataType(), def.DataType))
      throw EDatabaseError(SysUtils::Format("%s: Type mismatch for field '%s'", {Name(), field->FFieldName}));
    // The engine reads and writes the column as the field's class wants it.
    def.DataType = field->DataType();
    field->FFieldNo = index + 1;
    field->FEngineReadOnly = def.ReadOnly;
  }
}

// Fields made on opening are destroyed. Persistent ones keep their place in FFields but lose their
// column number, so they read as null until the next opening binds them.
void TDataSet::FreeFieldsOnClose() noexcept {
  for (auto& field : FDynamicFields) {
    // Taken out of the list before FDynamicFields is cleared, or FFields would keep pointers to
    // destroyed fields.
    std::erase(FFields, field.get());
    field->FDataSet = nullptr;
  }
  FDynamicFields.clear();
  for (TField* f : FFields) f->FFieldNo = 0;
}

// Created without an owner, because BindFields keeps the result in a unique_ptr.
TField* TDataSet::CreateField(const TFieldDef& Def) {
  return static_cast<TField*>(FieldClassOf(Def.DataType).Create(nullptr));
}

void TDataSet::CheckActive() const {
  if (!Active()) throw EDatabaseError(SysUtils::Format("%s: Cannot perform this operation on a closed dataset", {Name()}));
}

void TDataSet::CheckInactive() const {
  if (Active()) throw EDatabaseError(SysUtils::Format("%s: Cannot perform this operation on an open dataset", {Name()}));
}

// Never returns; the reason is added to the message if the dataset gives one.
void TDataSet::RaiseReadOnly() const {
  std::string reason = ReadOnlyReason();
  if (reason.empty()) throw EDatabaseError(SysUtils::Format("%s: Cannot modify a read-only dataset", {Name()}));
  throw EDatabaseError(SysUtils::Format("%s: Cannot modify a read-only dataset: %s", {Name(), reason}));
}

// Switching it on during an edit or insert drops the unposted changes, since they could no longer
// be written.
void TDataSet::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  if (Value && IsEditing(FState)) Cancel();
  FReadOnly = Value;
}

// ---- Fields

TField* TDataSet::Fields(int Index) const {
  if (Index < 0 || Index >= FieldCount())
    throw EDatabaseError(SysUtils::Format("%s: Field index out of range", {Name()}));
  return FFields[static_cast<std::size_t>(Index)];
}

// Gives null for an unknown name, where FieldByName throws. The comparison ignores case.
TField* TDataSet::FindField(std::string_view FieldName) const {
  for (TField* f : FFields)
    if (SysUtils::AnsiCompareText(f->FieldName(), FieldName) == 0) return f;
  return nullptr;
}

TField* TDataSet::FieldByName(std::string_view FieldName) const {
  TField* f = FindField(FieldName);
  if (!f) throw EDatabaseError(SysUtils::Format("%s: Field '%s' not found", {Name(), FieldName}));
  return f;
}

// Adds the field to the list but binds no column; BindFields does that on opening.
void TDataSet::AddField(TField* Field) {
  FFields.push_back(Field);
  Field->FDataSet = this;
}

void TDataSet::RemoveField(TField* Field) {
  std::erase(FFields, Field);
  Field->FDataSet = nullptr;
  Field->FFieldNo = 0;
  // An open dataset tells its links, as the set of columns they show has changed.
  if (Active()) DataEvent(deLayoutChange, 0);
}

// Index is the place the field has afterwards: moving A to 2 in A B C D gives B C A D. An index
// out of range is brought to the nearest end. FFieldNo does not change, so the field still reads
// the same column.
void TDataSet::MoveField(TField* Field, int Index) {
  auto it = std::find(FFields.begin(), FFields.end(), Field);
  if (it == FFields.end()) return;
  Index = std::clamp(Index, 0, FieldCount() - 1);
  if (it - FFields.begin() == Index) return;
  FFields.erase(it);
  FFields.insert(FFields.begin() + Index, Field);
  if (Active()) DataEvent(deLayoutChange, 0);
}

// Passes on the fields that Root owns. Fields made on opening have no owner and so are not stored
// with a form.
void TDataSet::GetChildren(const std::function<void(Classes::TComponent*)>& Proc, Classes::TComponent* Root) {
  for (TField* f : FFields)
    if (f->Owner() == Root) Proc(f);
}

// Null when the dataset is closed or the window is empty; callers use it as the one test for
// "there is a current record".
const TRecordBuffer* TDataSet::ActiveBuffer() const {
  if (FState == dsInactive || FActiveRecord < 0 || static_cast<std::size_t>(FActiveRecord) >= FBuffers.size())
    return nullptr;
  return &FBuffers[static_cast<std::size_t>(FActiveRecord)];
}

// The reference points into the window, so it must not be kept across a move, a post or a refresh.
// A field without a column, or a dataset without a current record, gives the null value.
const TFieldValue& TDataSet::FieldValue(const TField& Field) const {
  const TRecordBuffer* buffer = ActiveBuffer();
  if (!buffer || Field.FFieldNo <= 0 || static_cast<std::size_t>(Field.FFieldNo) > buffer->Values.size())
    return NullValue;
  return buffer->Values[static_cast<std::size_t>(Field.FFieldNo - 1)];
}

// Raw may be shorter than Values: the record made by BeginInsert has no raw flags, and its fields
// count as not raw.
bool TDataSet::FieldIsRaw(const TField& Field) const {
  const TRecordBuffer* buffer = ActiveBuffer();
  if (!buffer || Field.FFieldNo <= 0 || static_cast<std::size_t>(Field.FFieldNo) > buffer->Raw.size()) return false;
  return buffer->Raw[static_cast<std::size_t>(Field.FFieldNo - 1)];
}

// All the checks, Validate among them, come before the first assignment, so a refused value leaves
// the record and the modified flags as they were.
void TDataSet::SetFieldValue(TField& Field, TFieldValue Value) {
  if (!IsEditing(FState)) throw EDatabaseError(SysUtils::Format("%s: Dataset not in edit or insert mode", {Name()}));
  if (Field.FFieldNo <= 0) throw EDatabaseError(SysUtils::Format("Field '%s' is not bound to a column", {Field.DisplayName()}));
  if (Field.FReadOnly || Field.FEngineReadOnly)
    throw EDatabaseError(SysUtils::Format("Field '%s' cannot be modified", {Field.DisplayName()}));
  if (FieldIsRaw(Field))
    throw EDatabaseError(SysUtils::Format(
        "Field '%s' cannot be modified in this record: its stored value does not convert to the field's type",
        {Field.DisplayName()}));
  Field.Validate(Value);
  std::size_t column = static_cast<std::size_t>(Field.FFieldNo - 1);
  TRecordBuffer& buffer = FBuffers[static_cast<std::size_t>(FActiveRecord)];
  buffer.Values[column] = std::move(Value);
  // The flags go to InternalPost with the record, to tell it which columns were set.
  FChanged[column] = true;
  FModified = true;
  // The links hear of the new value before the field's own OnChange handler runs, and both find it
  // in the buffer already.
  DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(&Field));
  if (Field.FOnChange) Field.FOnChange(&Field);
}

// ---- Events

void TDataSet::DoEvent(const TDataSetNotifyEvent& Event) {
  if (Event) Event(this);
}

void TDataSet::SetState(TDataSetState Value) {
  if (Value == FState) return;
  FState = Value;
  DataEvent(deUpdateState, 0);
}

// While controls are disabled, events are folded into a single pending one. A layout change
// replaces whatever is waiting; a change of field, record, dataset or position is kept as
// deDataSetChange if nothing waits yet. Other events, such as deUpdateRecord, are dropped.
void TDataSet::DataEvent(TDataEvent Event, std::intptr_t Info) {
  // Changes of state always get through: a link must hear that the dataset closes before
  // its fields go, whether or not its controls are disabled.
  if (FDisableCount > 0 && Event != deUpdateState) {
    if (Event == deLayoutChange)
      FPendingEvent = deLayoutChange;
    else if ((Event == deFieldChange || Event == deRecordChange || Event == deDataSetChange ||
              Event == deDataSetScroll) && FPendingEvent < 0)
      FPendingEvent = deDataSetChange;
    return;
  }
  NotifyDataSources(Event, Info);
}

void TDataSet::NotifyDataSources(TDataEvent Event, std::intptr_t Info) {
  ForEachStill(FDataSources, [&](TDataSource* s) { s->DataEvent(Event, Info); });
}

void TDataSet::DisableControls() { ++FDisableCount; }

// Calls nest, so the last EnableControls sends the pending event, and one call too many is
// ignored. The pending mark is cleared before sending, so events raised by the listeners start
// afresh.
void TDataSet::EnableControls() {
  if (FDisableCount == 0 || --FDisableCount > 0) return;
  int pending = FPendingEvent;
  FPendingEvent = -1;
  if (pending >= 0 && Active()) DataEvent(static_cast<TDataEvent>(pending), 0);
}

void TDataSet::AddDataSource(TDataSource* Source) { FDataSources.push_back(Source); }

void TDataSet::RemoveDataSource(TDataSource* Source) { std::erase(FDataSources, Source); }

// ---- The window

std::vector<TRecordBuffer> TDataSet::Fetch(TFetchOrigin Origin, const TBookmark* From, int Count) {
  // A count of 0 is normal and does not reach the engine: Resync asks for none before the first
  // row, and BeginInsert does so with a window of one record.
  if (Count <= 0) return {};
  std::vector<TRecordBuffer> records = FetchRecords(Origin, From, Count);
  // An engine must not give more than was asked. Fewer means that the records end there, and
  // callers rely on that instead of asking again.
  assert(static_cast<int>(records.size()) <= Count);
  return records;
}

// The batch read ahead continues from the last record of the window. It has to go whenever the
// window is filled or changed in another way, or the next step forward would append records from
// the wrong place. Clearing the run makes the batches start small again.
void TDataSet::DropAhead() noexcept {
  FAhead.clear();
  FAheadTaken = 0;
  FAheadReachesEnd = false;
  FForwardRun = 0;
}

// Passes over Skip records and returns up to Count after them, the nearest to From first. If the
// records end early, the last ones found are kept: with Skip 5, Count 3 and six records left,
// eight are asked for, six come, the last three are returned and Passed is 3.
std::vector<TRecordBuffer> TDataSet::SkipAndFetchRecords(TFetchOrigin Origin, const TBookmark* From, std::int64_t Skip,
                                                         int Count, std::int64_t& Passed) {
  // In batches, so that a long move holds no more than a batch and the records kept.
  constexpr std::int64_t Batch = 1024;
  std::vector<TRecordBuffer> kept;  // the last Count read, the nearest to From first
  TBookmark edge = *From;
  Passed = 0;
  std::int64_t remaining = Skip + Count;
  while (remaining > 0) {
    int asked = static_cast<int>(std::min(remaining, Batch));
    std::vector<TRecordBuffer> records = Fetch(Origin, &edge, asked);
    if (records.empty()) break;
    remaining -= static_cast<std::int64_t>(records.size());
    bool last = static_cast<int>(records.size()) < asked;
    // The next batch goes on from the last record of this one, so the bookmark is taken before the
    // records are moved away.
    edge = records.back().Bookmark;
    for (auto& r : records) kept.push_back(std::move(r));
    if (static_cast<int>(kept.size()) > Count) {
      std::size_t drop = kept.size() - static_cast<std::size_t>(Count);
      kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(drop));
      Passed += static_cast<std::int64_t>(drop);
    }
    if (last) break;
  }
  return kept;
}

// Every replacement of the whole window comes through here. Active is brought into range, so
// callers may pass -1 for an empty result, as Last does.
void TDataSet::FillWindow(std::vector<TRecordBuffer> Records, int Active) {
  DropAhead();
  FBuffers = std::move(Records);
  FActiveRecord = FBuffers.empty() ? 0 : std::clamp(Active, 0, static_cast<int>(FBuffers.size()) - 1);
}

// Reads the window again around a bookmark, with that record at row Position if there are enough
// records. If the record is gone, the next one takes its place, or else the one before; if there
// is neither, the window is empty.
void TDataSet::Resync(const TBookmark& Around, int Position) {
  std::vector<TRecordBuffer> at = Fetch(foAtOrAfter, &Around, 1);
  if (at.empty()) at = Fetch(foBefore, &Around, 1);
  if (at.empty()) {
    FillWindow({}, 0);
    FBof = FEof = true;
    return;
  }
  Position = std::clamp(Position, 0, FBufferCount - 1);
  std::vector<TRecordBuffer> before = Fetch(foBefore, &at[0].Bookmark, Position);
  std::vector<TRecordBuffer> after = Fetch(foAfter, &at[0].Bookmark, FBufferCount - 1 - static_cast<int>(before.size()));
  int total = static_cast<int>(before.size() + 1 + after.size());
  // Near the end the window takes more of the records before.
  if (total < FBufferCount && static_cast<int>(before.size()) == Position) {
    // With ten records, a window of 5 and record 9 wanted at row 2: 8 and 7 come from before, 10
    // from after, which makes four. One more is read before 7, and the window is 6 to 10 with row
    // 3 active. If the first read came up short, there is nothing more to ask for.
    std::vector<TRecordBuffer> more =
        Fetch(foBefore, before.empty() ? &at[0].Bookmark : &before.back().Bookmark, FBufferCount - total);
    for (auto& r : more) before.push_back(std::move(r));
  }
  std::vector<TRecordBuffer> window;
  window.reserve(before.size() + 1 + after.size());
  // Records before come nearest first, so they are put in backwards to restore the dataset's
  // order.
  for (auto it = before.rbegin(); it != before.rend(); ++it) window.push_back(std::move(*it));
  int active = static_cast<int>(window.size());
  window.push_back(std::move(at[0]));
  for (auto& r : after) window.push_back(std::move(r));
  FillWindow(std::move(window), active);
  // The flags say that a move reached an end, not that the current record happens to be the first
  // or last; finding a record again clears them.
  FBof = FEof = false;
}

void TDataSet::UpdateBufferCount() {
  int wanted = 1;
  for (TDataSource* s : FDataSources)
    for (TDataLink* l : s->FDataLinks) wanted = std::max(wanted, l->FBufferCount);
  SetBufferCount(wanted);
}

// Fits the open window to a new size and keeps the current record in it. The shift handed to the
// links says how many rows left the top, or, if negative, how many were added there.
void TDataSet::SetBufferCount(int Value) {
  if (Value == FBufferCount) return;
  DropAhead();
  FBufferCount = Value;
  if (!Active()) return;
  int shift = 0;
  int size = static_cast<int>(FBuffers.size());
  if (size > Value) {
    // Records after the current one go first, then those before it.
    while (size > Value && size - 1 > FActiveRecord) FBuffers.pop_back(), --size;
    // Ten records with row 7 active, cut to 4: rows 8 and 9 go from the end, then four go from the
    // top, and the active row becomes 3.
    shift = size - Value;
    if (shift > 0) {
      FBuffers.erase(FBuffers.begin(), FBuffers.begin() + shift);
      FActiveRecord -= shift;
    }
  } else if (size < Value && size > 0 && FState != dsInsert) {
    // Records after the window are taken first, and those before it fill what is still free.
    // During an insert the window is not extended, because the new record has no bookmark to read
    // on from.
    std::vector<TRecordBuffer> after = Fetch(foAfter, &FBuffers.back().Bookmark, Value - size);
    for (auto& r : after) FBuffers.push_back(std::move(r));
    size = static_cast<int>(FBuffers.size());
    if (size < Value) {
      std::vector<TRecordBuffer> before = Fetch(foBefore, &FBuffers.front().Bookmark, Value - size);
      shift = -static_cast<int>(before.size());
      FActiveRecord -= shift;
      std::reverse(before.begin(), before.end());
      FBuffers.insert(FBuffers.begin(), std::make_move_iterator(before.begin()), std::make_move_iterator(before.end()));
    }
  }
  UpdateLinkRanges(shift);
}

void TDataSet::UpdateLinkRanges(int Shift) {
  for (TDataSource* s : FDataSources)
    for (TDataLink* l : s->FDataLinks)
      if (l->FActive) l->UpdateRange(Shift);
}

// Removes rows from the end as long as the current record is not the last row, then from the top;
// the current record itself is not removed.
void TDataSet::TrimWindow() {
  DropAhead();
  while (static_cast<int>(FBuffers.size()) > FBufferCount) {
    if (static_cast<int>(FBuffers.size()) - 1 > FActiveRecord) {
      FBuffers.pop_back();
    } else {
      FBuffers.erase(FBuffers.begin());
      --FActiveRecord;
    }
  }
}

// ---- Navigation

bool TDataSet::IsEmpty() const { return FBuffers.empty(); }

// CheckBrowseMode ends a pending edit before anything moves; if posting fails, its exception
// leaves the position unchanged. The same holds for the other moves.
void TDataSet::First() {
  CheckBrowseMode();
  DoEvent(FBeforeScroll);
  FillWindow(Fetch(foFirst, nullptr, FBufferCount), 0);
  FBof = true;
  FEof = FBuffers.empty();
  DataEvent(deDataSetChange, 0);
  DoEvent(FAfterScroll);
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoEvent(FBeforeScroll);
  std::vector<TRecordBuffer> records = Fetch(foLast, nullptr, FBufferCount);
  // The engine returns the last records starting from the end, while the window holds them in the
  // dataset's order.
  std::reverse(records.begin(), records.end());
  int last = static_cast<int>(records.size()) - 1;
  FillWindow(std::move(records), last);
  FEof = true;
  FBof = FBuffers.empty();
  DataEvent(deDataSetChange, 0);
  DoEvent(FAfterScroll);
}

// Returns how far it really went, negative when going back: fewer than Distance if an end was
// reached. Only then is Eof or Bof set, so standing on the last record is not yet Eof; one further
// step makes it so.
int TDataSet::MoveBy(int Distance) {
  CheckBrowseMode();
  if (Distance == 0 || FBuffers.empty()) {
    // With nothing to move over, the flag of the wanted direction is still set, so a loop that
    // runs until Eof ends on an empty dataset.
    if (Distance > 0) FEof = true;
    if (Distance < 0) FBof = true;
    return 0;
  }
  DoEvent(FBeforeScroll);
  // Steps inside the window cost nothing. Past its edge one statement passes over the records
  // between without reading them and reads the BufferCount that the window keeps. Steps
  // forward that find the edge again read a batch ahead, kept beside the window, so that a
  // loop of Next() asks the engine once a batch.
  constexpr int FirstBatch = 32, LastBatch = 512;
  int moved = 0;
  std::int64_t shift = 0;  // how far the window moved, for the links
  // A window moved further than it holds is a window moved by its size, as the links see it.
  auto scrolled = [&] { return static_cast<std::intptr_t>(std::clamp<std::int64_t>(shift, -(1 << 30), 1 << 30)); };
  bool forward = Distance > 0;
  // The negative of INT32_MIN does not fit into an int, so the largest int is taken instead.
  int remaining = forward ? Distance : Distance == INT32_MIN ? INT32_MAX : -Distance;
  if (forward)
    FBof = false;
  else
    FEof = false;
  try {
    while (remaining > 0) {
      int size = static_cast<int>(FBuffers.size());
      int inWindow = forward ? size - 1 - FActiveRecord : FActiveRecord;
      // Uses up the rows inside the window first; the next round of the loop then starts at the
      // edge and has to get records.
      if (inWindow > 0) {
        int step = std::min(inWindow, remaining);
        FActiveRecord += forward ? step : -step;
        moved += step;
        remaining -= step;
        continue;
      }
      int want = remaining;
      std::vector<TRecordBuffer> records;
      std::int64_t passed = 0;
      bool end = false;  // nothing lies past what this step reaches
      if (!forward) {
        DropAhead();
        // No more than a window's worth is kept: going back 100 with a window of 10 passes over 90
        // records and reads the last 10 of the way.
        int keep = std::min(want, FBufferCount);
        records = SkipAndFetchRecords(foBefore, &FBuffers.front().Bookmark, want - keep, keep, passed);
        end = static_cast<std::int64_t>(records.size()) + passed < want;
      } else if (FAheadTaken < FAhead.size()) {
        std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(want), FAhead.size() - FAheadTaken);
        for (std::size_t i = 0; i < take; ++i) records.push_back(std::move(FAhead[FAheadTaken + i]));
        FAheadTaken += take;
        // The end is reported when the batch is used up, it reached the last record and more steps
        // were wanted. Stepping exactly onto the last record does not count.
        end = FAheadTaken == FAhead.size() && FAheadReachesEnd && static_cast<int>(take) < want;
      } else if (FAheadReachesEnd) {
        end = true;  // the batch read ahead ended at the last record
      } else if (want < FirstBatch && FForwardRun > 0) {
        // The batches double as the run goes on: 32, 64, 128, 256, 512, and then stay at 512. The
        // first time the edge is met the run is 0, and the last branch reads just what was asked
        // for.
        int batch = std::min(LastBatch, FirstBatch << std::min(FForwardRun - 1, 4));
        records = Fetch(foAfter, &FBuffers.back().Bookmark, batch);
        FAhead.clear();
        FAheadTaken = 0;
        FAheadReachesEnd = static_cast<int>(records.size()) < batch;
        if (static_cast<int>(records.size()) > want) {
          // What goes beyond the wanted steps is put aside for the next moves, and the records to
          // be shown now are cut to that number.
          FAhead.assign(std::make_move_iterator(records.begin() + want), std::make_move_iterator(records.end()));
          records.resize(static_cast<std::size_t>(want));
        }
        end = static_cast<int>(records.size()) < want;
        ++FForwardRun;
      } else {
        int keep = std::min(want, FBufferCount);
        records = SkipAndFetchRecords(foAfter, &FBuffers.back().Bookmark, want - keep, keep, passed);
        end = static_cast<std::int64_t>(records.size()) + passed < want;
        // If this read met the end, the next step forward knows it from this flag and does not ask
        // the engine.
        FAheadReachesEnd = end;
        ++FForwardRun;
      }
      int got = static_cast<int>(records.size());
      if (forward) {
        for (auto& r : records) FBuffers.push_back(std::move(r));
        // If records were passed over, a full window was read, so this drop removes all the old
        // rows and leaves no gap. A single step in a full window drops one row, and the shift
        // grows by 1.
        int drop = std::max(0, static_cast<int>(FBuffers.size()) - FBufferCount);
        FBuffers.erase(FBuffers.begin(), FBuffers.begin() + drop);
        FActiveRecord = static_cast<int>(FBuffers.size()) - 1;
        shift += drop + passed;
      } else {
        // Records passed over leave a gap: the records read make the whole window.
        if (passed > 0) FBuffers.clear();
        std::reverse(records.begin(), records.end());
        FBuffers.insert(FBuffers.begin(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
        int drop = std::max(0, static_cast<int>(FBuffers.size()) - FBufferCount);
        FBuffers.erase(FBuffers.end() - drop, FBuffers.end());
        FActiveRecord = 0;
        shift -= got + passed;
      }
      int total = got + static_cast<int>(passed);
      moved += total;
      remaining -= total;
      if (end) {
        (forward ? FEof : FBof) = true;
        break;
      }
    }
  } catch (...) {
    // The links hear of the part of the way that was made before the engine failed.
    if (moved > 0) DataEvent(deDataSetScroll, scrolled());
    throw;
  }
  if (moved > 0) DataEvent(deDataSetScroll, scrolled());
  DoEvent(FAfterScroll);
  return forward ? moved : -moved;
}

// Empty when there is no current record, and also for a record being inserted, which gets its
// bookmark when it is posted.
TBookmark TDataSet::Bookmark() const {
  const TRecordBuffer* buffer = ActiveBuffer();
  return buffer ? buffer->Bookmark : TBookmark();
}

namespace {
// A value as text, for comparing with what a user typed.
std::string SearchText(const TFieldValue& Value) {
  // Text, integers and reals are converted; any other value, null included, gives an empty text,
  // which matches an empty prefix alone.
  if (const auto* text = std::get_if<std::string>(&Value)) return *text;
  if (const auto* integer = std::get_if<std::int64_t>(&Value)) return std::to_string(*integer);
  if (const auto* real = std::get_if<double>(&Value)) {
    char buffer[64];
    // Fifteen significant digits show 0.1 as "0.1", as a user types it, without the tail of its
    // binary form.
    std::snprintf(buffer, sizeof buffer, "%.15g", *real);
    return buffer;
  }
  return {};
}
bool StartsWithIgnoringCase(std::string_view Text, std::string_view Prefix) {
  return Text.size() >= Prefix.size() && SysUtils::AnsiCompareText(Text.substr(0, Prefix.size()), Prefix) == 0;
}
}  // namespace

// Reads on in pages of 64 from the record after After, or from the first when After is null, and
// leaves the window alone. An empty bookmark means that no record matches.
TBookmark TDataSet::FindPrefix(int FieldIndex, std::string_view Prefix, const TBookmark* After) {
  constexpr int Page = 64;
  std::vector<TRecordBuffer> page = After ? FetchRecords(foAfter, After, Page) : FetchRecords(foFirst, nullptr, Page);
  while (!page.empty()) {
    for (const TRecordBuffer& record : page)
      if (StartsWithIgnoringCase(SearchText(record.Values.at(static_cast<std::size_t>(FieldIndex))), Prefix))
        return record.Bookmark;
    // A page that is not full was the last, which saves one more query.
    if (static_cast<int>(page.size()) < Page) break;
    TBookmark last = page.back().Bookmark;
    page = FetchRecords(foAfter, &last, Page);
  }
  return {};
}

// Searches from the current record to the end and then from the beginning up to the current one.
// If nothing matches it returns false and the position stays; if the current record matches and
// Inclusive is set, it returns true without moving.
bool TDataSet::LocatePrefix(const TField& Field, std::string_view Prefix, bool Inclusive) {
  if (!Active() || FBuffers.empty() || Field.DataSet() != this || Field.FieldNo() <= 0) return false;
  CheckBrowseMode();
  int index = Field.FieldNo() - 1;
  auto matches = [&](const TRecordBuffer& Record) {
    return StartsWithIgnoringCase(SearchText(Record.Values.at(static_cast<std::size_t>(index))), Prefix);
  };
  // Read after CheckBrowseMode, which may post an edit and fill the window anew; an earlier
  // reference would no longer be valid.
  const TRecordBuffer& current = FBuffers[static_cast<std::size_t>(FActiveRecord)];
  if (Inclusive && matches(current)) return true;
  TBookmark here = current.Bookmark;
  // The engine's candidates are checked here as AnsiCompareText compares: its own idea of
  // case may be wider or narrower.
  auto search = [&](const TBookmark* From, const TBookmark* Until) -> TBookmark {
    TBookmark after = From ? *From : TBookmark();
    bool first = From == nullptr;
    // The limit ends a search in which the engine keeps proposing records that the comparison here
    // rejects.
    for (int rounds = 0; rounds < 1000; ++rounds) {
      TBookmark found = FindPrefix(index, Prefix, first ? nullptr : &after);
      first = false;
      // In the second pass, coming back to the starting record means that the whole round has been
      // made.
      if (found.empty() || (Until && found == *Until)) return {};
      std::vector<TRecordBuffer> at = FetchRecords(foAtOrAfter, &found, 1);
      if (at.empty()) return {};
      if (matches(at.front())) return found;
      after = found;
    }
    return {};
  };
  TBookmark found = search(&here, nullptr);
  if (found.empty()) found = search(nullptr, &here);
  if (found.empty()) return false;
  GotoBookmark(found);
  return true;
}

// Runs Action between start and commit; a record left in edit or insert is posted before the
// commit, so it belongs to the transaction. On failure the edit is cancelled, the transaction
// rolled back, the window read again, and the original exception passed on.
void TDataSet::RunInTransaction(const std::function<void()>& Action) {
  CheckBrowseMode();
  TBookmark back = FBuffers.empty() ? TBookmark() : Bookmark();
  InternalStartTransaction();
  try {
    Action();
    if (FState == dsEdit || FState == dsInsert) Post();
    InternalCommit();
  } catch (...) {
    if (FState == dsEdit || FState == dsInsert) {
      try {
        // A failure here is swallowed, because the rollback must still happen and the caller
        // should see the first error.
        Cancel();
      } catch (...) {
      }
    }
    InternalRollback();
    // What the window holds may be gone with the rollback: it is read again.
    try {
      if (back.empty()) {
        First();
      } else {
        GotoBookmark(back);
        // GotoBookmark may find the record in the window and read nothing; Refresh makes sure that
        // the values from before the rollback are replaced.
        Refresh();
      }
    } catch (...) {
      try {
        First();
      } catch (...) {
      }
    }
    throw;
  }
}

// A record in the window is reached by moving the active row. Any other is read by Resync, which
// keeps the current row if it can and goes to a neighbour when the record no longer exists.
void TDataSet::GotoBookmark(const TBookmark& Value) {
  CheckBrowseMode();
  DropAhead();
  DoEvent(FBeforeScroll);
  auto inWindow = std::find_if(FBuffers.begin(), FBuffers.end(), [&](const TRecordBuffer& b) { return b.Bookmark == Value; });
  if (inWindow != FBuffers.end()) {
    FActiveRecord = static_cast<int>(inWindow - FBuffers.begin());
    FBof = FEof = false;
  } else {
    Resync(Value, FActiveRecord);
  }
  DataEvent(deDataSetChange, 0);
  DoEvent(FAfterScroll);
}

// Keeps the current record on its row where possible. An empty window has no record to hold on to
// and is read from the start, as there may be records by now.
void TDataSet::Refresh() {
  CheckBrowseMode();
  DropAhead();
  DoEvent(FBeforeRefresh);
  InternalRefresh();
  if (FBuffers.empty())
    FillWindow(Fetch(foFirst, nullptr, FBufferCount), 0);
  else
    Resync(FBuffers[static_cast<std::size_t>(FActiveRecord)].Bookmark, FActiveRecord);
  DataEvent(deDataSetChange, 0);
  DoEvent(FAfterRefresh);
}

// ---- Editing

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  if (!IsEditing(FState)) return;
  // Controls write back what was typed before FModified is looked at; otherwise an edit that
  // exists just in a control would be cancelled instead of posted.
  UpdateRecord();
  if (FModified)
    Post();
  else
    Cancel();
}

// Asks the links to store their pending input in the record; it writes nothing to the engine.
void TDataSet::UpdateRecord() {
  if (!IsEditing(FState)) throw EDatabaseError(SysUtils::Format("%s: Dataset not in edit or insert mode", {Name()}));
  DataEvent(deUpdateRecord, 0);
}

// Does nothing if an edit or insert is under way, and turns into an Insert when there is no record
// to edit.
void TDataSet::Edit() {
  if (IsEditing(FState)) return;
  CheckActive();
  if (!CanModify()) RaiseReadOnly();
  if (FBuffers.empty()) {
    Insert();
    return;
  }
  DoEvent(FBeforeEdit);
  DropAhead();
  // Cancel and CloseCursor put this copy back, and Delete uses it as the record as it was stored.
  FSavedRecord = FBuffers[static_cast<std::size_t>(FActiveRecord)];
  FChanged.assign(static_cast<std::size_t>(FFieldDefs.Count()), false);
  FModified = false;
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  DoEvent(FAfterEdit);
}

void TDataSet::Insert() { BeginInsert(false); }

void TDataSet::Append() { BeginInsert(true); }

// Insert puts the new record in front of the current one, Append after the last. FInsertBefore and
// FInsertAtEnd remember the place for Post, and for Cancel, which reads the window again around
// it.
void TDataSet::BeginInsert(bool AtEnd) {
  CheckBrowseMode();
  if (!CanModify()) RaiseReadOnly();
  DoEvent(FBeforeInsert);
  DropAhead();
  int at;
  if (AtEnd) {
    // The last records fill the window above the new one.
    std::vector<TRecordBuffer> last = Fetch(foLast, nullptr, FBufferCount - 1);
    std::reverse(last.begin(), last.end());
    FillWindow(std::move(last), 0);
    at = static_cast<int>(FBuffers.size());
    FInsertBefore.clear();
    FInsertAtEnd = true;
  } else {
    // Inserting into an empty dataset is handled as an append, as there is no record to insert
    // before.
    at = FBuffers.empty() ? 0 : FActiveRecord;
    FInsertAtEnd = FBuffers.empty();
    FInsertBefore = FBuffers.empty() ? TBookmark() : FBuffers[static_cast<std::size_t>(at)].Bookmark;
  }
  TRecordBuffer fresh;
  fresh.Values.resize(static_cast<std::size_t>(FFieldDefs.Count()));
  FBuffers.insert(FBuffers.begin() + at, std::move(fresh));
  FActiveRecord = at;
  // The new row may have made the window one too long.
  TrimWindow();
  FChanged.assign(static_cast<std::size_t>(FFieldDefs.Count()), false);
  FBof = FEof = false;
  // The state changes before OnNewRecord runs, because SetFieldValue refuses values outside edit
  // and insert.
  SetState(dsInsert);
  try {
    DoEvent(FOnNewRecord);
  } catch (...) {
    Cancel();
    throw;
  }
  // Defaults set by OnNewRecord are posted with the record, but do not make it modified.
  FModified = false;
  DataEvent(deDataSetChange, 0);
  DoEvent(FAfterInsert);
}

void TDataSet::Post() {
  CheckActive();
  if (!IsEditing(FState)) throw EDatabaseError(SysUtils::Format("%s: Dataset not in edit or insert mode", {Name()}));
  UpdateRecord();
  // Raised before the check of required fields, so a handler can still fill them in. An exception
  // from it stops the post with the record still being edited.
  DoEvent(FBeforePost);
  // A required field without a column is skipped, since nothing could be entered in it.
  for (TField* f : FFields)
    if (f->FRequired && f->FFieldNo > 0 && f->IsNull())
      throw EDatabaseError(SysUtils::Format("Field '%s' must have a value", {f->DisplayName()}));
  bool inserting = FState == dsInsert;
  // Null for an edit and for an append; otherwise the record in front of which the new one goes.
  const TBookmark* before = inserting && !FInsertAtEnd ? &FInsertBefore : nullptr;
  // A failure here leaves the state, the values and the window as they were.
  TBookmark written = InternalPost(FBuffers[static_cast<std::size_t>(FActiveRecord)], FChanged, inserting, before);
  FModified = false;
  FChanged.clear();
  FSavedRecord = TRecordBuffer();
  // The record is written: whatever happens while reading the window back, the state is
  // browse, and the failure says that the record was written.
  try {
    // The window is built around the bookmark that the engine returned, not the old one, as a new
    // record had none before.
    Resync(written, FActiveRecord);
  } catch (const SysUtils::Exception& e) {
    // An engine that lost its connection may have closed the dataset on the way.
    if (Active()) {
      SetState(dsBrowse);
      DataEvent(deDataSetChange, 0);
    }
    throw EDatabaseError(SysUtils::Format("%s: The record was written, but reading it back failed: %s", {Name(), e.Message()}));
  }
  SetState(dsBrowse);
  DataEvent(deDataSetChange, 0);
  DoEvent(FAfterPost);
}

// Restores the saved record after an edit, or takes the new row out after an insert. Outside both
// states it does nothing and raises no event.
void TDataSet::Cancel() {
  if (!IsEditing(FState)) return;
  DoEvent(FBeforeCancel);
  if (FState == dsEdit) {
    FBuffers[static_cast<std::size_t>(FActiveRecord)] = std::move(FSavedRecord);
  } else {
    FBuffers.erase(FBuffers.begin() + FActiveRecord);
    // If the new row was the last one, the active row moves up to the row now last, or to 0 in an
    // empty window.
    if (FActiveRecord >= static_cast<int>(FBuffers.size())) FActiveRecord = std::max(0, static_cast<int>(FBuffers.size()) - 1);
  }
  // Noted now, because SetState below changes the state that tells an insert from an edit.
  bool wasInsert = FState == dsInsert;
  InternalCancel();
  FSavedRecord = TRecordBuffer();
  FChanged.clear();
  FModified = false;
  SetState(dsBrowse);
  if (wasInsert && static_cast<int>(FBuffers.size()) < FBufferCount) {
    // The window gave up a record for the new one: read it back around the record that was
    // current, or the last ones after Append.
    Classes::CallHandlingExceptions(this, [this] {
      if (!FInsertAtEnd && !FInsertBefore.empty()) {
        Resync(FInsertBefore, FActiveRecord);
      } else {
        std::vector<TRecordBuffer> last = Fetch(foLast, nullptr, FBufferCount);
        std::reverse(last.begin(), last.end());
        int index = static_cast<int>(last.size()) - 1;
        FillWindow(std::move(last), index);
        FEof = true;
      }
    });
  }
  if (FBuffers.empty()) FBof = FEof = true;
  DataEvent(deDataSetChange, 0);
  DoEvent(FAfterCancel);
}

// On a record being inserted this is just a Cancel, as nothing of it is stored yet.
void TDataSet::Delete() {
  CheckActive();
  if (FState == dsInsert) {
    Cancel();
    return;
  }
  if (FBuffers.empty()) throw EDatabaseError(SysUtils::Format("%s: Cannot perform this operation on an empty dataset", {Name()}));
  if (!CanModify()) RaiseReadOnly();
  DoEvent(FBeforeDelete);
  DropAhead();
  std::size_t active = static_cast<std::size_t>(FActiveRecord);
  // During an edit the buffer holds unposted values, so the engine gets the record as it was read.
  const TRecordBuffer& doomed = FState == dsEdit ? FSavedRecord : FBuffers[active];
  // Where the dataset goes afterwards: the next record, or the one before the last.
  TBookmark next, prior;
  // The neighbour is looked for before the record is deleted. The order is: the next row in the
  // window, the next record from the engine, the row before, the record before. With rows A B C
  // and C deleted as the last record, that is B.
  if (active + 1 < FBuffers.size()) {
    next = FBuffers[active + 1].Bookmark;
  } else if (auto after = Fetch(foAfter, &doomed.Bookmark, 1); !after.empty()) {
    next = std::move(after[0].Bookmark);
  } else if (active > 0) {
    prior = FBuffers[active - 1].Bookmark;
  } else if (auto before = Fetch(foBefore, &doomed.Bookmark, 1); !before.empty()) {
    prior = std::move(before[0].Bookmark);
  }
  InternalDelete(doomed);
  // Must come after InternalDelete, since doomed may refer to this very record.
  FSavedRecord = TRecordBuffer();
  FChanged.clear();
  FModified = false;
  SetState(dsBrowse);
  if (!next.empty())
    Resync(next, FActiveRecord);
  else if (!prior.empty())
    Resync(prior, FActiveRecord - 1);
  else
    FillWindow({}, 0);
  // Deleting the last record leaves the dataset at its end, so a loop that deletes until Eof comes
  // to a stop.
  if (next.empty()) FEof = true;
  if (FBuffers.empty()) FBof = true;
  DataEvent(deDataSetChange, 0);
  DoEvent(FAfterDelete);
}

const TypInfo::TClassInfo& TDataSet::StaticClassInfo() {
  using C = TDataSet;
  // Active is published through SetActive, so a form that stores it as true gets the delayed
  // opening in Loaded. The other entries are the event handlers.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TDataSet", &Classes::TComponent::StaticClassInfo())
      .Property("Active", &C::Active, &C::SetActive).Default(false)
      .Property("BeforeOpen", &C::BeforeOpen, &C::SetBeforeOpen)
      .Property("AfterOpen", &C::AfterOpen, &C::SetAfterOpen)
      .Property("BeforeClose", &C::BeforeClose, &C::SetBeforeClose)
      .Property("AfterClose", &C::AfterClose, &C::SetAfterClose)
      .Property("BeforeInsert", &C::BeforeInsert, &C::SetBeforeInsert)
      .Property("AfterInsert", &C::AfterInsert, &C::SetAfterInsert)
      .Property("BeforeEdit", &C::BeforeEdit, &C::SetBeforeEdit)
      .Property("AfterEdit", &C::AfterEdit, &C::SetAfterEdit)
      .Property("BeforePost", &C::BeforePost, &C::SetBeforePost)
      .Property("AfterPost", &C::AfterPost, &C::SetAfterPost)
      .Property("BeforeCancel", &C::BeforeCancel, &C::SetBeforeCancel)
      .Property("AfterCancel", &C::AfterCancel, &C::SetAfterCancel)
      .Property("BeforeDelete", &C::BeforeDelete, &C::SetBeforeDelete)
      .Property("AfterDelete", &C::AfterDelete, &C::SetAfterDelete)
      .Property("BeforeScroll", &C::BeforeScroll, &C::SetBeforeScroll)
      .Property("AfterScroll", &C::AfterScroll, &C::SetAfterScroll)
      .Property("BeforeRefresh", &C::BeforeRefresh, &C::SetBeforeRefresh)
      .Property("AfterRefresh", &C::AfterRefresh, &C::SetAfterRefresh)
      .Property("OnNewRecord", &C::OnNewRecord, &C::SetOnNewRecord);
  return info;
}

}  // namespace DB
