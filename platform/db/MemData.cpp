// The in-memory dataset.
#include "MemData.h"

#include <cstring>

namespace MemData {

using DB::EDatabaseError;

namespace {
// The bookmark holds the raw bytes of the row's Id, not its position, so it still finds the row
// after others are inserted or deleted before it.
DB::TBookmark BookmarkOf(std::int64_t Id) {
  DB::TBookmark b(sizeof Id, '\0');
  std::memcpy(b.data(), &Id, sizeof Id);
  return b;
}
}  // namespace

TMemoryDataSet::TMemoryDataSet(Classes::TComponent* AOwner) : TDataSet(AOwner) {}

TMemoryDataSet::~TMemoryDataSet() { CloseOnDestroy(); }

DB::TFieldDef& TMemoryDataSet::AddFieldDef(std::string Name, DB::TFieldType DataType, std::int32_t Size) {
  CheckInactive();
  // AppendRow checks a row's length against the columns only once, so a column added later would
  // leave the held rows one value short.
  if (!FRows.empty()) throw EDatabaseError(SysUtils::Format("%s: Columns are set before the rows", {this->Name()}));
  return FDefs.Add(std::move(Name), DataType, Size);
}

void TMemoryDataSet::ClearFieldDefs() {
  CheckInactive();
  FDefs.Clear();
  FRows.clear();
}

void TMemoryDataSet::AppendRow(std::vector<DB::TFieldValue> Values) {
  if (static_cast<int>(Values.size()) != FDefs.Count())
    throw EDatabaseError(SysUtils::Format("%s: A row needs %d values, not %d",
                                          {Name(), FDefs.Count(), static_cast<std::int64_t>(Values.size())}));
  // Ids only count up, even across ClearRows and a rollback, so the bookmark of a deleted row
  // never matches a newer one.
  FRows.push_back({FNextId++, std::move(Values)});
}

void TMemoryDataSet::ClearRows() { FRows.clear(); }

void TMemoryDataSet::InternalStartTransaction() {
  FSavedRows = FRows;
  FInTransaction = true;
}

void TMemoryDataSet::InternalCommit() {
  FSavedRows.clear();
  FInTransaction = false;
}

// Without a started transaction FSavedRows is empty, and the swap would wipe the dataset; the flag
// prevents that. Swapping copies no rows, which suits noexcept.
void TMemoryDataSet::InternalRollback() noexcept {
  if (!FInTransaction) return;
  FRows.swap(FSavedRows);
  FSavedRows.clear();
  FInTransaction = false;
}

void TMemoryDataSet::InternalOpen(DB::TFieldDefs& Defs) { Defs = FDefs; }

// Searches the rows from the start, so the cost grows with their number. Gives the zero-based
// index, or -1 for a bookmark of another size or a row that is gone.
int TMemoryDataSet::PositionOf(const DB::TBookmark& Bookmark) const {
  std::int64_t id = 0;
  if (Bookmark.size() != sizeof id) return -1;
  std::memcpy(&id, Bookmark.data(), sizeof id);
  for (std::size_t i = 0; i < FRows.size(); ++i)
    if (FRows[i].Id == id) return static_cast<int>(i);
  return -1;
}

DB::TRecordBuffer TMemoryDataSet::BufferOf(const TRow& Row) const {
  DB::TRecordBuffer b;
  b.Values = Row.Values;
  b.Bookmark = BookmarkOf(Row.Id);
  return b;
}

int TMemoryDataSet::RecNo() const {
  const DB::TRecordBuffer* buffer = ActiveBuffer();
  // A record being inserted has no place among the rows until it is posted.
  if (!buffer || State() == DB::dsInsert) return -1;
  int position = PositionOf(buffer->Bookmark);
  return position < 0 ? -1 : position + 1;
}

// Records come in the order walked, nearest first: with five rows, foBefore from index 3 and a
// Count of 2 gives indexes 2 and 1. A bookmark whose row is gone gives an empty result.
std::vector<DB::TRecordBuffer> TMemoryDataSet::FetchRecords(DB::TFetchOrigin Origin, const DB::TBookmark* From, int Count) {
  std::vector<DB::TRecordBuffer> records;
  int n = RowCount();
  int start = 0, step = 1;
  switch (Origin) {
    case DB::foFirst: start = 0; break;
    case DB::foLast: start = n - 1, step = -1; break;
    case DB::foAfter: start = PositionOf(*From); if (start < 0) return records; ++start; break;
    case DB::foBefore: start = PositionOf(*From); if (start < 0) return records; --start, step = -1; break;
    case DB::foAtOrAfter: start = PositionOf(*From); if (start < 0) return records; break;
  }
  // An empty dataset makes foLast start at -1, and foBefore on the first row does the same; the
  // range test then ends the loop at once.
  for (int i = start; i >= 0 && i < n && static_cast<int>(records.size()) < Count; i += step)
    records.push_back(BufferOf(FRows[static_cast<std::size_t>(i)]));
  return records;
}

DB::TBookmark TMemoryDataSet::InternalPost(const DB::TRecordBuffer& Buffer, const std::vector<bool>& Changed,
                                          bool Inserting, const DB::TBookmark* InsertBefore) {
  if (Inserting) {
    // With no row to insert before, or one deleted meanwhile, the new row goes to the end.
    int at = InsertBefore ? PositionOf(*InsertBefore) : -1;
    TRow row{FNextId++, Buffer.Values};
    if (at < 0)
      FRows.push_back(std::move(row));
    else
      FRows.insert(FRows.begin() + at, std::move(row));
    return BookmarkOf(FNextId - 1);
  }
  int at = PositionOf(Buffer.Bookmark);
  if (at < 0) throw EDatabaseError("Record not found or changed by another user");
  TRow& row = FRows[static_cast<std::size_t>(at)];
  // Only the changed columns are written, so the others keep what the row holds now, even if the
  // buffer's copy is older.
  for (std::size_t i = 0; i < Changed.size(); ++i)
    if (Changed[i]) row.Values[i] = Buffer.Values[i];
  return Buffer.Bookmark;
}

void TMemoryDataSet::InternalDelete(const DB::TRecordBuffer& Buffer) {
  int at = PositionOf(Buffer.Bookmark);
  if (at < 0) throw EDatabaseError("Record not found or changed by another user");
  FRows.erase(FRows.begin() + at);
}

const TypInfo::TClassInfo& TMemoryDataSet::StaticClassInfo() {
  using C = TMemoryDataSet;
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TMemoryDataSet", &DB::TDataSet::StaticClassInfo())
      .Property("ReadOnly", &C::ReadOnly, &C::SetReadOnly).Default(false);
  return info;
}

void Initialization() { Classes::RegisterClass(TMemoryDataSet::StaticClassInfo()); }

}  // namespace MemData
