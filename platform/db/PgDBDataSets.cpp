// PostgreSQL: the datasets, which go on through a lost connection, and their class tables.
#include "PgDBInternal.h"

namespace PgDB {

using DB::EDatabaseError;

TPgDataSet::TPgDataSet(Classes::TComponent* AOwner) : TDatabaseDataSet(AOwner) {}

TPgDataSet::~TPgDataSet() = default;

// Every call to the server passes here. Where the connection went away, it is let go of
// once the statement that met the loss has been; a read outside a transaction is sent
// once more on a new connection, a write never.
template <class F>
auto TPgDataSet::Guarded(TAccess Access, F Proc) -> decltype(Proc()) {
  if (!FDatabase) return Proc();  // raises that there is none
  if (Access != acOpen) Reconnect();
  std::string lost;
  try {
    return Proc();
  } catch (const EDatabaseError& e) {
    if (!FDatabase->FLost) throw;
    FDatabase->ConnectionLost();
    if (Access == acWrite || FDatabase->FTransactionLost) throw;
    lost = e.Message();
  }
  try {
    if (Access == acOpen) {
      FDatabase->CheckConnected();
    } else {
      Reconnect();
    }
  } catch (const EDatabaseError& e) {
    throw EDatabaseError(lost + "; connecting again: " + e.Message());
  }
  return Proc();
}

void TPgDataSet::Reconnect() {
  if (FDatabase->Connected() && !FDatabase->FLost && FGeneration == FDatabase->FGeneration) return;
  if (FDatabase->FLost) FDatabase->ConnectionLost();
  FDatabase->CheckConnected();
  if (FGeneration == FDatabase->FGeneration) return;
  // The dataset's statements on the new connection: the same columns, or none at all.
  DB::TFieldDefs defs;
  TCustomSQLDataSet::InternalClose();
  FDatabase->FTypes.clear();
  FDatabase->FOrigins.clear();
  TCustomSQLDataSet::InternalOpen(defs);
  bool same = defs.Count() == FieldDefs().Count();
  for (int i = 0; same && i < defs.Count(); ++i) same = defs[i].Name == FieldDefs()[i].Name;
  if (!same) {
    TCustomSQLDataSet::InternalClose();
    throw EDatabaseError(SysUtils::Format(
        "%s: On %s the columns are not those shown; close the dataset and open it again", {Name(), FDatabase->DescribeSource()}));
  }
  FGeneration = FDatabase->FGeneration;
  // Records by key are found again by their keys; by position, a record may have moved.
  if (ReadsByPosition())
    throw EDatabaseError(SysUtils::Format("%s: The connection to %s was made again and the query ran again: the records "
                                          "from here on may not be those shown before",
                                          {Name(), FDatabase->DescribeSource()}));
}

void TPgDataSet::InternalOpen(DB::TFieldDefs& Defs) {
  // What the catalog said of columns and types is asked again: a column's type may have
  // been altered since.
  if (FDatabase) {
    FDatabase->FTypes.clear();
    FDatabase->FOrigins.clear();
  }
  FPostUnknown = false;
  Guarded(acOpen, [&] {
    Defs.Clear();
    TCustomSQLDataSet::InternalOpen(Defs);
  });
  if (FDatabase) FGeneration = FDatabase->FGeneration;
}

std::vector<DB::TRecordBuffer> TPgDataSet::FetchRecords(DB::TFetchOrigin Origin, const DB::TBookmark* From, int Count) {
  return Guarded(acRead, [&] { return TCustomSQLDataSet::FetchRecords(Origin, From, Count); });
}

DB::TBookmark TPgDataSet::InternalPost(const DB::TRecordBuffer& Buffer, const std::vector<bool>& Changed, bool Inserting,
                                       const DB::TBookmark* InsertBefore) {
  if (FPostUnknown) {
    // Sent again blindly, the record might be written twice: the user looks first.
    FPostUnknown = false;
    throw EDatabaseError(SysUtils::Format(
        "%s: The connection was lost while this record was posted, and whether it was written is not known: "
        "Cancel to see the record as the server holds it, or Post again to write it",
        {Name()}));
  }
  try {
    return Guarded(acWrite, [&] { return TCustomSQLDataSet::InternalPost(Buffer, Changed, Inserting, InsertBefore); });
  } catch (...) {
    if (FDatabase && FDatabase->FCommitUnknown) FPostUnknown = true;
    if (FDatabase) FDatabase->FCommitUnknown = false;
    throw;
  }
}

void TPgDataSet::InternalDelete(const DB::TRecordBuffer& Buffer) {
  Guarded(acWrite, [&] { TCustomSQLDataSet::InternalDelete(Buffer); });
}

TPgTable::~TPgTable() = default;
TPgQuery::~TPgQuery() = default;

// ---- The classes' tables

const TypInfo::TClassInfo& TPgDataSet::StaticClassInfo() {
  using C = TPgDataSet;
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TPgDataSet", &DBEngine::TCustomSQLDataSet::StaticClassInfo())
      .Property("Database", &C::Database, &C::SetDatabase)
      .Property("ReadOnly", &C::ReadOnly, &C::SetReadOnly).Default(false);
  return info;
}

const TypInfo::TClassInfo& TPgTable::StaticClassInfo() {
  static const TypInfo::TClassInfo info = DBEngine::PublishTable<TPgTable>("TPgTable", &TPgDataSet::StaticClassInfo());
  return info;
}

const TypInfo::TClassInfo& TPgQuery::StaticClassInfo() {
  static const TypInfo::TClassInfo info = DBEngine::PublishQuery<TPgQuery>("TPgQuery", &TPgDataSet::StaticClassInfo());
  return info;
}

}  // namespace PgDB

template class DBEngine::TSQLDatabase<PgDB::TPgDatabase>;
template class DBEngine::TDatabaseDataSet<PgDB::TPgDatabase>;
template class DBEngine::TSQLTable<PgDB::TPgDataSet>;
template class DBEngine::TSQLQuery<PgDB::TPgDataSet, PgDB::ParamNamesOf>;
