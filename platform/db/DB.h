// The platform's data layer: datasets with their window of record buffers, the fields that
// read and write the current record, data sources and the data links that controls hold.
// Knows nothing of Qt, of windows, or of any database engine: an engine plugs in below
// TDataSet through the protected interface at its end (see DBEngine.h for SQL engines).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Classes.h"
#include "SysUtils.h"
#include "System.h"
#include "TypInfo.h"

namespace DB {

// Every failure of the data layer: a closed dataset, a bad value, the engine's own message.
class EDatabaseError : public SysUtils::Exception {
public:
  using Exception::Exception;
};

// A failure that the engine placed in the text of the statement it was given: Position is
// the character (from 1) where it found the fault.
class ESQLError : public EDatabaseError {
public:
  ESQLError(const std::string& Message, std::int32_t APosition) : EDatabaseError(Message), FPosition(APosition) {}
  std::int32_t Position() const { return FPosition; }

private:
  std::int32_t FPosition;
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields };

// What a dataset tells its data sources, and they their links.
enum TDataEvent {
  deFieldChange,      // Info: the field
  deRecordChange,     // Info: the field, or 0 for the whole record
  deDataSetChange,
  deDataSetScroll,    // Info: how far the window of buffers moved
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  dePropertyChange,
  deFieldListChange,
  deFocusControl,     // Info: a TField** that a control may clear once it took the focus
};

enum TFieldType {
  ftUnknown, ftString, ftInteger, ftLargeint, ftBoolean, ftFloat, ftDateTime, ftBlob, ftMemo, ftGraphic,
};

// A field's value in a record buffer: null, an integer (booleans too), a float (dates too,
// as TDateTime), or bytes (text in the system's code page, or a blob's content).
using TFieldValue = std::variant<std::monostate, std::int64_t, double, std::string>;

// Where a dataset's engine keeps a record: bytes only the engine reads.
using TBookmark = std::string;

// One record of the window. Raw marks values that the engine handed over as they are,
// because they do not convert to the field's class (see TField::IsRawValue); it is empty
// when there are none.
struct TRecordBuffer {
  std::vector<TFieldValue> Values;  // by FieldNo - 1
  std::vector<bool> Raw;
  TBookmark Bookmark;
};

class TDataSet;
class TDataSource;
class TDataLink;
class TField;

using TDataSetNotifyEvent = System::TMethodPointer<void(TDataSet* DataSet)>;
using TFieldNotifyEvent = System::TMethodPointer<void(TField* Sender)>;
using TFieldGetTextEvent = System::TMethodPointer<void(TField* Sender, std::string& Text, bool DisplayText)>;
using TDataChangeEvent = System::TMethodPointer<void(System::TObject* Sender, TField* Field)>;

// What the engine says of a column before the fields exist.
struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftString;
  std::int32_t Size = 0;       // string fields: the most characters, 0 for no limit
  bool Required = false;
  bool ReadOnly = false;       // the engine cannot write it (an expression, a rowid, a type it would alter)
  std::string Note;            // why the column got the class it has, where that is not plain
};

class TFieldDefs {
public:
  TFieldDef& Add(std::string Name, TFieldType DataType, std::int32_t Size = 0, bool Required = false);
  int Count() const { return static_cast<int>(FItems.size()); }
  const TFieldDef& operator[](int Index) const { return FItems.at(static_cast<std::size_t>(Index)); }
  int IndexOf(std::string_view Name) const;  // ignoring case, or -1
  void Clear() { FItems.clear(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

private:
  std::vector<TFieldDef> FItems;
};

// ---- Fields

// One column of the current record. A field created by the dataset on opening (a dynamic
// field) is freed when it closes; one given to it with SetDataSet before opening (a
// persistent field, as form files hold them) is bound to the column of its FieldName and
// stays. Reading a field of a dataset without a current record gives null.
class TField : public Classes::TComponent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  explicit TField(Classes::TComponent* AOwner);
  ~TField() override;

  TDataSet* DataSet() const { return FDataSet; }
  // Adds the field to DataSet's list (a closed one): it becomes a persistent field.
  void SetDataSet(TDataSet* Value);
  virtual TFieldType DataType() const = 0;
  // Blob fields and their descendants.
  virtual bool IsBlob() const { return false; }

  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(const std::string& Value);
  const std::string& DisplayLabel() const { return FDisplayLabel; }
  void SetDisplayLabel(const std::string& Value);
  // DisplayLabel when set, else FieldName.
  const std::string& DisplayName() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  // The value as shown: OnGetText's text, or the class's display text ("(MEMO)" for a memo).
  std::string DisplayText() const;
  // The value as an editor shows it: OnGetText's edit text, or AsString.
  std::string Text() const;
  void SetText(std::string_view Value) { SetAsString(Value); }

  std::string AsString() const { return GetAsString(); }
  void SetAsString(std::string_view Value) { SetAsStringValue(Value); }
  std::int32_t AsInteger() const;
  void SetAsInteger(std::int32_t Value) { SetAsLargeInt(Value); }
  virtual std::int64_t AsLargeInt() const;
  virtual void SetAsLargeInt(std::int64_t Value);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double Value);
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool Value);
  virtual System::TDateTime AsDateTime() const;
  virtual void SetAsDateTime(System::TDateTime Value);
  // The stored value of the current record, and setting it after the class's checks.
  const TFieldValue& Value() const;
  void SetValue(const TFieldValue& Value);
  bool IsNull() const;
  void Clear() { SetValue(TFieldValue()); }
  // The current record's value came from the engine as it is, because it does not convert
  // losslessly (text beyond the code page or no UTF-8, 'abc' in an integer column):
  // AsString gives the engine's bytes, and the field cannot be modified in this record.
  bool IsRawValue() const;

  // 1-based column number within the record; 0 while the field is bound to none.
  int FieldNo() const { return FFieldNo; }
  // Position in the dataset's Fields; moving a field tells the links of the new layout.
  int Index() const;
  void SetIndex(int Value);
  std::int32_t Size() const { return FSize; }
  void SetSize(std::int32_t Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  bool Required() const { return FRequired; }
  void SetRequired(bool Value) { FRequired = Value; }
  // Whether a control may write this field now: not ReadOnly, the dataset modifiable, and
  // the current value not raw.
  bool CanModify() const;
  // Characters a grid gives the column by default: from Size, or the class's own width.
  std::int32_t DisplayWidth() const;
  void SetDisplayWidth(std::int32_t Value);
  std::int32_t StoredDisplayWidth() const { return FDisplayWidth; }  // 0 until set
  Classes::TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(Classes::TAlignment Value);
  // Asks the dataset's controls to focus the control that shows this field.
  void FocusControl();

  TFieldGetTextEvent OnGetText() const { return FOnGetText; }
  void SetOnGetText(TFieldGetTextEvent Value) { FOnGetText = Value; }
  TFieldNotifyEvent OnChange() const { return FOnChange; }
  void SetOnChange(TFieldNotifyEvent Value) { FOnChange = Value; }

  // Streaming: a persistent field is stored inside its dataset's entry.
  bool HasParent() const override { return true; }
  Classes::TComponent* GetParentComponent() const override;
  void SetParentComponent(Classes::TComponent* Value) override;
  void Assign(const Classes::TPersistent* Source) override;

protected:
  virtual std::string GetAsString() const;
  virtual void SetAsStringValue(std::string_view Value);
  // The text of the class for showing (DisplayText) or editing, without OnGetText.
  virtual std::string GetText(bool ForDisplay) const;
  virtual std::int32_t DefaultDisplayWidth() const { return FSize > 0 ? FSize : 20; }
  // Raises unless Value is one this field stores (its kind, range and size); may bring it
  // to the stored kind (an integer given to a float field).
  virtual void Validate(TFieldValue& Value) const;
  [[noreturn]] void RaiseInvalid(std::string_view Value, std::string_view Kind) const;
  [[noreturn]] void RaiseConvert(std::string_view AsWhat) const;
  void StoreValue(TFieldValue Value);

  Classes::TAlignment FAlignment = Classes::taLeftJustify;
  std::int32_t FSize = 0;

private:
  friend class TDataSet;
  void PropertyChanged(bool LayoutAffected);

  TDataSet* FDataSet = nullptr;
  std::string FFieldName;
  std::string FDisplayLabel;
  int FFieldNo = 0;
  bool FVisible = true;
  bool FReadOnly = false;
  bool FRequired = false;
  bool FEngineReadOnly = false;
  std::int32_t FDisplayWidth = 0;  // 0: the class's default
  TFieldGetTextEvent FOnGetText;
  TFieldNotifyEvent FOnChange;
};

class TStringField : public TField {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TStringField(Classes::TComponent* AOwner);
  TFieldType DataType() const override { return ftString; }
  std::int64_t AsLargeInt() const override;
  double AsFloat() const override;
  bool AsBoolean() const override;

protected:
  void Validate(TFieldValue& Value) const override;
};

// A 32-bit integer; TLargeintField widens it to 64 bits.
class TIntegerField : public TField {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TIntegerField(Classes::TComponent* AOwner);
  TFieldType DataType() const override { return ftInteger; }
  std::int64_t AsLargeInt() const override;
  void SetAsLargeInt(std::int64_t Value) override { StoreValue(Value); }
  double AsFloat() const override;
  void SetAsFloat(double Value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool Value) override { SetAsLargeInt(Value ? 1 : 0); }

protected:
  void SetAsStringValue(std::string_view Value) override;
  std::int32_t DefaultDisplayWidth() const override { return 11; }
  void Validate(TFieldValue& Value) const override;
  std::int64_t FMinValue = INT32_MIN;
  std::int64_t FMaxValue = INT32_MAX;
};

class TLargeintField : public TIntegerField {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TLargeintField(Classes::TComponent* AOwner);
  TFieldType DataType() const override { return ftLargeint; }

protected:
  std::int32_t DefaultDisplayWidth() const override { return 15; }
};

class TFloatField : public TField {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TFloatField(Classes::TComponent* AOwner);
  TFieldType DataType() const override { return ftFloat; }
  std::int64_t AsLargeInt() const override;
  double AsFloat() const override;
  void SetAsFloat(double Value) override;
  void SetAsLargeInt(std::int64_t Value) override { SetAsFloat(static_cast<double>(Value)); }

protected:
  void SetAsStringValue(std::string_view Value) override;
  std::int32_t DefaultDisplayWidth() const override { return 10; }
  void Validate(TFieldValue& Value) const override;
};

// Shown and read as "True" and "False"; stored as 1 and 0.
class TBooleanField : public TField {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TBooleanField(Classes::TComponent* AOwner);
  TFieldType DataType() const override { return ftBoolean; }
  bool AsBoolean() const override;
  void SetAsBoolean(bool Value) override;
  std::int64_t AsLargeInt() const override { return AsBoolean() ? 1 : 0; }
  void SetAsLargeInt(std::int64_t Value) override;

protected:
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view Value) override;
  std::int32_t DefaultDisplayWidth() const override { return 5; }
  void Validate(TFieldValue& Value) const override;
};

// Shown and read as ISO 8601 ("2024-03-05 14:30:00", the time left out at midnight).
class TDateTimeField : public TField {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TDateTimeField(Classes::TComponent* AOwner);
  TFieldType DataType() const override { return ftDateTime; }
  System::TDateTime AsDateTime() const override;
  void SetAsDateTime(System::TDateTime Value) override;
  double AsFloat() const override { return AsDateTime(); }
  void SetAsFloat(double Value) override { SetAsDateTime(Value); }

protected:
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view Value) override;
  std::int32_t DefaultDisplayWidth() const override { return 19; }
  void Validate(TFieldValue& Value) const override;
};

// Bytes of any length. Its display text names its kind instead of showing its content:
// "(BLOB)" when it holds data, "(Blob)" when it is null or empty.
class TBlobField : public TField {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TBlobField(Classes::TComponent* AOwner);
  TFieldType DataType() const override { return ftBlob; }
  bool IsBlob() const override { return true; }
  std::int64_t BlobSize() const;
  void LoadFromStream(Classes::TStream& Stream);
  void SaveToStream(Classes::TStream& Stream) const;
  void LoadFromFile(std::string_view FileName);
  void SaveToFile(std::string_view FileName) const;
  // Takes the content of another field, or of any object that saves itself to a stream
  // (a bitmap).
  void Assign(const Classes::TPersistent* Source) override;

protected:
  std::string GetText(bool ForDisplay) const override;
  std::int32_t DefaultDisplayWidth() const override { return 10; }
  void Validate(TFieldValue& Value) const override;
  // Hands the content to an object that loads itself from a stream.
  void AssignTo(Classes::TPersistent* Dest) const override;
  virtual std::string_view KindText() const { return "BLOB"; }
  virtual std::string_view NullKindText() const { return "Blob"; }
};

// Text of any length: "(MEMO)" and "(Memo)" on display, the whole text as AsString.
class TMemoField : public TBlobField {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TMemoField(Classes::TComponent* AOwner);
  TFieldType DataType() const override { return ftMemo; }

protected:
  std::string_view KindText() const override { return "MEMO"; }
  std::string_view NullKindText() const override { return "Memo"; }
};

// A picture: a whole BMP file, perhaps behind an 8-byte header (count 1, type 0x0100, size)
// that assigning it to a picture skips. "(GRAPHIC)" and "(Graphic)" on display.
class TGraphicField : public TBlobField {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TGraphicField(Classes::TComponent* AOwner);
  TFieldType DataType() const override { return ftGraphic; }

protected:
  void AssignTo(Classes::TPersistent* Dest) const override;
  std::string_view KindText() const override { return "GRAPHIC"; }
  std::string_view NullKindText() const override { return "Graphic"; }
};

// The field class for a column of this type (TStringField for ftUnknown).
const TypInfo::TClassInfo& FieldClassOf(TFieldType DataType);

// Dates as fields show and engines store them: ISO 8601, "2024-03-05 14:30:00", with
// ".250" for milliseconds; only the date when DateOnly is set or the time is midnight.
std::string DateTimeToText(System::TDateTime Value, bool DateOnly = false);
// Reads "YYYY-MM-DD", optionally followed by " " or "T" and "HH:MM", ":SS", ".SSS" and a
// zone ("Z", "+01:00"; the moment is then taken to UTC). False for anything else.
bool TryTextToDateTime(std::string_view Text, System::TDateTime& Value);
System::TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour = 0, int Minute = 0, int Second = 0,
                                 int Millisecond = 0);

// ---- Datasets

enum TFetchOrigin {
  foFirst,      // the first records, in order
  foLast,       // the last records, the last one first
  foAfter,      // the records after From, in order
  foBefore,     // the records before From, the nearest first
  foAtOrAfter,  // From itself, or the first record after where it was
};

// An ordered set of records read through a window of record buffers. The window holds as
// many records as the largest of its links asks for (BufferCount); ActiveRecord is the
// current record's place in it. Moving past the window's edge fetches the next records
// from the engine and drops those that fall out, so the cost of a step does not grow with
// the table. While a record is edited or inserted the active buffer holds the new values.
class TDataSet : public Classes::TComponent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  explicit TDataSet(Classes::TComponent* AOwner);
  ~TDataSet() override;

  bool Active() const { return FState != dsInactive; }
  // While a form file loads, the dataset opens only once everything is loaded.
  void SetActive(bool Value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return FState; }

  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Returns how far it moved: less than Distance at either end.
  int MoveBy(int Distance);
  // At the first record after First or a step back from it; at the last after Last or a
  // step past it. An empty dataset is at both.
  bool Bof() const { return FBof; }
  bool Eof() const { return FEof; }
  bool IsEmpty() const;

  int FieldCount() const { return static_cast<int>(FFields.size()); }
  TField* Fields(int Index) const;
  TField* FindField(std::string_view FieldName) const;  // ignoring case; null when missing
  TField* FieldByName(std::string_view FieldName) const;  // raises when missing
  // What the engine says of the columns; filled on opening.
  const TFieldDefs& FieldDefs() const { return FFieldDefs; }

  void Edit();
  void Insert();
  void Append();
  // Writes the edited or inserted record. A failure leaves the record in its state with
  // its values, so that nothing typed is lost.
  void Post();
  void Cancel();
  void Delete();
  // Reads the window again from the engine around the current record.
  void Refresh();
  // Posts a modified record, cancels an untouched one: before anything that leaves it.
  void CheckBrowseMode();
  // Asks the controls to write what they hold into the fields.
  void UpdateRecord();
  bool Modified() const { return FModified; }
  virtual bool CanModify() const { return !FReadOnly && EngineCanModify(); }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);

  // Record numbers, where the engine knows them without counting: otherwise -1, and
  // IsSequenced false (a grid then shows three scroll positions).
  virtual int RecNo() const { return -1; }
  virtual int RecordCount() const { return -1; }
  virtual bool IsSequenced() const { return false; }

  TBookmark Bookmark() const;
  void GotoBookmark(const TBookmark& Value);
  // Makes current the next record, in the dataset's order, whose field's text starts with
  // Prefix, ignoring case as AnsiCompareText does; Inclusive counts the current record too.
  // Past the last record the search goes on from the first. False when no record but
  // perhaps the current one matches: the dataset then stays where it was. The engine
  // searches where it can (a condition on the column), not the controls through the rows.
  bool LocatePrefix(const TField& Field, std::string_view Prefix, bool Inclusive);
  // Runs Action with every post and delete it makes in one transaction of the engine: all
  // of them written, or, when Action raises, none (the error goes on; a record left in edit
  // or insert is cancelled, and the dataset goes back to the record it was on).
  void RunInTransaction(const std::function<void()>& Action);

  // While disabled, controls hear nothing but changes of state; enabling tells them of
  // everything at once.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount > 0; }

  // The window of record buffers.
  int BufferCount() const { return FBufferCount; }
  int ActiveRecord() const { return FActiveRecord; }
  int WindowRecordCount() const { return static_cast<int>(FBuffers.size()); }

  TDataSetNotifyEvent BeforeOpen() const { return FBeforeOpen; }
  void SetBeforeOpen(TDataSetNotifyEvent V) { FBeforeOpen = V; }
  TDataSetNotifyEvent AfterOpen() const { return FAfterOpen; }
  void SetAfterOpen(TDataSetNotifyEvent V) { FAfterOpen = V; }
  TDataSetNotifyEvent BeforeClose() const { return FBeforeClose; }
  void SetBeforeClose(TDataSetNotifyEvent V) { FBeforeClose = V; }
  TDataSetNotifyEvent AfterClose() const { return FAfterClose; }
  void SetAfterClose(TDataSetNotifyEvent V) { FAfterClose = V; }
  TDataSetNotifyEvent BeforeInsert() const { return FBeforeInsert; }
  void SetBeforeInsert(TDataSetNotifyEvent V) { FBeforeInsert = V; }
  TDataSetNotifyEvent AfterInsert() const { return FAfterInsert; }
  void SetAfterInsert(TDataSetNotifyEvent V) { FAfterInsert = V; }
  TDataSetNotifyEvent BeforeEdit() const { return FBeforeEdit; }
  void SetBeforeEdit(TDataSetNotifyEvent V) { FBeforeEdit = V; }
  TDataSetNotifyEvent AfterEdit() const { return FAfterEdit; }
  void SetAfterEdit(TDataSetNotifyEvent V) { FAfterEdit = V; }
  TDataSetNotifyEvent BeforePost() const { return FBeforePost; }
  void SetBeforePost(TDataSetNotifyEvent V) { FBeforePost = V; }
  TDataSetNotifyEvent AfterPost() const { return FAfterPost; }
  void SetAfterPost(TDataSetNotifyEvent V) { FAfterPost = V; }
  TDataSetNotifyEvent BeforeCancel() const { return FBeforeCancel; }
  void SetBeforeCancel(TDataSetNotifyEvent V) { FBeforeCancel = V; }
  TDataSetNotifyEvent AfterCancel() const { return FAfterCancel; }
  void SetAfterCancel(TDataSetNotifyEvent V) { FAfterCancel = V; }
  TDataSetNotifyEvent BeforeDelete() const { return FBeforeDelete; }
  void SetBeforeDelete(TDataSetNotifyEvent V) { FBeforeDelete = V; }
  TDataSetNotifyEvent AfterDelete() const { return FAfterDelete; }
  void SetAfterDelete(TDataSetNotifyEvent V) { FAfterDelete = V; }
  TDataSetNotifyEvent BeforeScroll() const { return FBeforeScroll; }
  void SetBeforeScroll(TDataSetNotifyEvent V) { FBeforeScroll = V; }
  TDataSetNotifyEvent AfterScroll() const { return FAfterScroll; }
  void SetAfterScroll(TDataSetNotifyEvent V) { FAfterScroll = V; }
  TDataSetNotifyEvent BeforeRefresh() const { return FBeforeRefresh; }
  void SetBeforeRefresh(TDataSetNotifyEvent V) { FBeforeRefresh = V; }
  TDataSetNotifyEvent AfterRefresh() const { return FAfterRefresh; }
  void SetAfterRefresh(TDataSetNotifyEvent V) { FAfterRefresh = V; }
  TDataSetNotifyEvent OnNewRecord() const { return FOnNewRecord; }
  void SetOnNewRecord(TDataSetNotifyEvent V) { FOnNewRecord = V; }

  void GetChildren(const std::function<void(Classes::TComponent*)>& Proc, Classes::TComponent* Root) override;
  void Loaded() override;

protected:
  // ---- What a kind of dataset supplies. The engine's calls raise EDatabaseError with the
  // engine's message; the dataset's state is unchanged by a call that fails.

  // Connects to the records and fills Defs with their columns.
  virtual void InternalOpen(TFieldDefs& Defs) = 0;
  // Lets go of the records; never raises.
  virtual void InternalClose() noexcept = 0;
  // Up to Count records from Origin (From is null for foFirst and foLast), with a value
  // for each column of FieldDefs and their bookmarks.
  virtual std::vector<TRecordBuffer> FetchRecords(TFetchOrigin Origin, const TBookmark* From, int Count) = 0;
  // Up to Count records from Origin after passing over the first Skip, which are not read
  // (foAfter and foBefore only; foBefore gives the nearest first). Where fewer than Skip +
  // Count follow, the last Count of them, so that a long move ends at the last record.
  // Passed is set to how many records come before those returned. The base version reads
  // the records passed over in batches and drops them; an engine that can step over rows
  // without converting them does better.
  virtual std::vector<TRecordBuffer> SkipAndFetchRecords(TFetchOrigin Origin, const TBookmark* From, std::int64_t Skip,
                                                         int Count, std::int64_t& Passed);
  // Writes a record: the columns marked in Changed (an edit writes only those), as one
  // atomic step. InsertBefore is the record that was current when Insert began, or null
  // for Append or an empty dataset; an engine that keeps its own order ignores it.
  // Returns the bookmark of the record as written.
  virtual TBookmark InternalPost(const TRecordBuffer& Buffer, const std::vector<bool>& Changed, bool Inserting,
                                 const TBookmark* InsertBefore) = 0;
  virtual void InternalDelete(const TRecordBuffer& Buffer) = 0;
  // The edit or insert of the active record was given up.
  virtual void InternalCancel() noexcept {}
  // Whether the engine can write at all (a table with a key, a keyed query).
  virtual bool EngineCanModify() const { return true; }
  // Before Refresh reads the window again: an engine that keeps what it read runs it again.
  virtual void InternalRefresh() {}
  // The bookmark of the first record after After (from the first record when null), in the
  // dataset's order, whose column's text may start with Prefix ignoring case; empty for
  // none. It may give records that do not match: LocatePrefix checks each. The base reads
  // the records page by page; an engine puts a condition on the column.
  virtual TBookmark FindPrefix(int FieldIndex, std::string_view Prefix, const TBookmark* After);
  // The engine's transaction around RunInTransaction; the base has none.
  virtual void InternalStartTransaction() {}
  virtual void InternalCommit() {}
  virtual void InternalRollback() noexcept {}
  // Why the engine cannot write now, where there is more to say than that it cannot (a
  // server that only reads): for the message of a refused change.
  virtual std::string ReadOnlyReason() const { return {}; }
  // The field object for a column; the class from FieldClassOf by default.
  virtual TField* CreateField(const TFieldDef& Def);
  // The record the fields read now, or null without one.
  const TRecordBuffer* ActiveBuffer() const;

  void CheckActive() const;
  void CheckInactive() const;
  // For the destructors of the kinds of dataset: closes without BeforeClose, while the
  // engine is still there.
  void CloseOnDestroy() noexcept;

private:
  friend class TField;
  friend class TDataSource;
  friend class TDataLink;

  void OpenCursor();
  void CloseCursor() noexcept;
  [[noreturn]] void RaiseReadOnly() const;
  void BindFields();
  void FreeFieldsOnClose() noexcept;
  void SetState(TDataSetState Value);
  void DataEvent(TDataEvent Event, std::intptr_t Info);
  void NotifyDataSources(TDataEvent Event, std::intptr_t Info);
  void DoEvent(const TDataSetNotifyEvent& Event);
  void FillWindow(std::vector<TRecordBuffer> Records, int Active);
  void BeginInsert(bool AtEnd);
  void TrimWindow();
  void Resync(const TBookmark& Around, int Position);
  void SetBufferCount(int Value);
  void UpdateBufferCount();
  void UpdateLinkRanges(int Shift);
  void AddDataSource(TDataSource* Source);
  void RemoveDataSource(TDataSource* Source);
  void AddField(TField* Field);
  void RemoveField(TField* Field);
  void MoveField(TField* Field, int Index);
  const TFieldValue& FieldValue(const TField& Field) const;
  bool FieldIsRaw(const TField& Field) const;
  void SetFieldValue(TField& Field, TFieldValue Value);
  std::vector<TRecordBuffer> Fetch(TFetchOrigin Origin, const TBookmark* From, int Count);
  // The records read ahead past the window's end go: the window moved another way, or the
  // records may have changed.
  void DropAhead() noexcept;

  TDataSetState FState = dsInactive;
  bool FStreamedActive = false;
  bool FReadOnly = false;
  bool FBof = true;
  bool FEof = true;
  bool FModified = false;
  int FDisableCount = 0;
  int FPendingEvent = -1;           // the event that stands for those held back while disabled
  std::vector<TField*> FFields;     // in Index order
  std::vector<std::unique_ptr<TField>> FDynamicFields;
  TFieldDefs FFieldDefs;
  std::vector<TRecordBuffer> FBuffers;
  // Records read ahead past the window's last one by a step forward that found the window's
  // edge again soon after the last: the next steps take them without asking the engine.
  // Beside the window, not in it (BufferCount stays), and dropped on any other move or change.
  std::vector<TRecordBuffer> FAhead;
  std::size_t FAheadTaken = 0;   // of FAhead, already moved into the window
  bool FAheadReachesEnd = false; // nothing follows FAhead's last record
  int FForwardRun = 0;           // steps forward past the edge in a row, for the batch's size
  int FActiveRecord = 0;
  int FBufferCount = 1;
  TRecordBuffer FSavedRecord;       // the record as it was before Edit, for Cancel
  std::vector<bool> FChanged;       // columns set since Edit or Insert
  TBookmark FInsertBefore;
  bool FInsertAtEnd = false;
  std::vector<TDataSource*> FDataSources;
  TDataSetNotifyEvent FBeforeOpen, FAfterOpen, FBeforeClose, FAfterClose, FBeforeInsert, FAfterInsert,
      FBeforeEdit, FAfterEdit, FBeforePost, FAfterPost, FBeforeCancel, FAfterCancel, FBeforeDelete,
      FAfterDelete, FBeforeScroll, FAfterScroll, FBeforeRefresh, FAfterRefresh, FOnNewRecord;
};

// ---- Data sources and links

// Joins one dataset to any number of data links and passes each dataset event on to them.
// Destroying it first drops its dataset (its links turn inactive while still attached),
// then detaches the links.
class TDataSource : public Classes::TComponent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  explicit TDataSource(Classes::TComponent* AOwner);
  ~TDataSource() override;

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  // Whether Edit puts a browsing dataset into edit state.
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool Value) { FAutoEdit = Value; }
  // The dataset's state; dsInactive without a dataset or while disabled.
  TDataSetState State() const { return FState; }
  void Edit();
  int DataLinkCount() const { return static_cast<int>(FDataLinks.size()); }

  System::TNotifyEvent OnStateChange() const { return FOnStateChange; }
  void SetOnStateChange(System::TNotifyEvent V) { FOnStateChange = V; }
  TDataChangeEvent OnDataChange() const { return FOnDataChange; }
  void SetOnDataChange(TDataChangeEvent V) { FOnDataChange = V; }
  System::TNotifyEvent OnUpdateData() const { return FOnUpdateData; }
  void SetOnUpdateData(System::TNotifyEvent V) { FOnUpdateData = V; }

  void Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) override;

private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent Event, std::intptr_t Info);
  void NotifyLinks(TDataEvent Event, std::intptr_t Info);
  void UpdateState();
  void AddDataLink(TDataLink* Link);
  void RemoveDataLink(TDataLink* Link);

  TDataSet* FDataSet = nullptr;
  bool FEnabled = true;
  bool FAutoEdit = true;
  TDataSetState FState = dsInactive;
  std::vector<TDataLink*> FDataLinks;
  System::TNotifyEvent FOnStateChange;
  TDataChangeEvent FOnDataChange;
  System::TNotifyEvent FOnUpdateData;
};

// A control's hold on a data source. Active while the source is enabled and has an open
// dataset; ActiveChanged follows every change of that, after the fields exist on opening
// and before they go on closing. The base versions chain: DataSetScrolled and
// LayoutChanged call DataSetChanged, which calls RecordChanged(nullptr), so a link that
// replaces only RecordChanged hears of every change. A link sees BufferCount records of the
// dataset's window; ActiveRecord is the current record's place among them. Setting
// ActiveRecord makes the dataset's fields read another of those records (a grid painting
// its rows), and must be set back.
class TDataLink : public Classes::TPersistent {
public:
  TDataLink();
  ~TDataLink() override;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* Value);
  TDataSet* DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }
  bool Active() const { return FActive; }
  bool Editing() const { return FEditing; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  int BufferCount() const { return FBufferCount; }
  void SetBufferCount(int Value);
  int ActiveRecord() const;
  void SetActiveRecord(int Value);
  // How many of this link's BufferCount records the window holds.
  int RecordCount() const;
  // Puts the dataset into edit state through the data source (AutoEdit); returns Editing.
  bool Edit();
  // Calls UpdateData, the control writing its value into its field.
  void UpdateRecord();

protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int Distance) {
    (void)Distance;
    DataSetChanged();
  }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField** Field) { (void)Field; }
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* Field) { (void)Field; }
  virtual void UpdateData() {}

private:
  friend class TDataSource;
  friend class TDataSet;
  void DataEvent(TDataEvent Event, std::intptr_t Info);
  void UpdateState();
  // Moves this link's first record with the window (by Shift) and keeps the active record
  // within its range; returns how far the link's own view moved.
  int UpdateRange(int Shift);

  TDataSource* FDataSource = nullptr;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
  int FBufferCount = 1;
  int FFirstRecord = 0;
};

// Registers the unit's classes for the form loader.
void Initialization();

}  // namespace DB
