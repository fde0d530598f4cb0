// A dataset held in memory, its columns and rows given in code: for tests and demos of the
// controls, without a database. Knows nothing of Qt or of any engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DB.h"

namespace MemData {

// Keeps its rows in the order given; Insert puts a record before the current one, Append
// at the end. Record numbers are known at once.
class TMemoryDataSet : public DB::TDataSet {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TMemoryDataSet(Classes::TComponent* AOwner);
  ~TMemoryDataSet() override;

  // The columns, while the dataset is closed.
  DB::TFieldDef& AddFieldDef(std::string Name, DB::TFieldType DataType, std::int32_t Size = 0);
  void ClearFieldDefs();
  // A row with one value for each column, in their order; an open dataset shows rows
  // added in code after Refresh.
  void AppendRow(std::vector<DB::TFieldValue> Values);
  void ClearRows();
  int RowCount() const { return static_cast<int>(FRows.size()); }
  const std::vector<DB::TFieldValue>& Row(int Index) const { return FRows.at(static_cast<std::size_t>(Index)).Values; }

  int RecNo() const override;
  int RecordCount() const override { return Active() ? RowCount() : -1; }
  bool IsSequenced() const override { return true; }

protected:
  void InternalOpen(DB::TFieldDefs& Defs) override;
  void InternalClose() noexcept override {}
  std::vector<DB::TRecordBuffer> FetchRecords(DB::TFetchOrigin Origin, const DB::TBookmark* From, int Count) override;
  DB::TBookmark InternalPost(const DB::TRecordBuffer& Buffer, const std::vector<bool>& Changed, bool Inserting,
                             const DB::TBookmark* InsertBefore) override;
  void InternalDelete(const DB::TRecordBuffer& Buffer) override;
  // The rows as they were at the start, given back by a rollback.
  void InternalStartTransaction() override;
  void InternalCommit() override;
  void InternalRollback() noexcept override;

private:
  struct TRow {
    std::int64_t Id;
    std::vector<DB::TFieldValue> Values;
  };
  int PositionOf(const DB::TBookmark& Bookmark) const;
  DB::TRecordBuffer BufferOf(const TRow& Row) const;

  DB::TFieldDefs FDefs;
  std::vector<TRow> FRows;
  std::int64_t FNextId = 1;
  std::vector<TRow> FSavedRows;
  bool FInTransaction = false;
};

void Initialization();

}  // namespace MemData
