// The platform's streams, string list and their errors; persistent objects and components
// with owners, notifications and their streaming to and from form data. Knows nothing of
// Qt or windows.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "SysUtils.h"
#include "System.h"
#include "TypInfo.h"

namespace FormData {
struct TFormObject;
struct TFormValue;
}

namespace Classes {

// A stream error keeps the system's reason (an errno value, 0 when there is none) beside
// the platform's message, for the command line tools to show after it.
class EStreamError : public SysUtils::Exception {
public:
  using Exception::Exception;
  EStreamError(std::string AMessage, int AErrorCode) : Exception(std::move(AMessage)), FErrorCode(AErrorCode) {}
  int ErrorCode() const { return FErrorCode; }

private:
  int FErrorCode = 0;
};
class EFCreateError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
public:
  EReadError() : EStreamError("Stream read error") {}
  explicit EReadError(int AErrorCode) : EStreamError("Stream read error", AErrorCode) {}
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
  EWriteError() : EStreamError("Stream write error") {}
  explicit EWriteError(int AErrorCode) : EStreamError("Stream write error", AErrorCode) {}
  using EStreamError::EStreamError;
};
// Data that is not the binary form data or resource the reader expects.
class EInvalidImage : public SysUtils::Exception {
public:
  EInvalidImage() : Exception("Invalid stream format") {}
  using Exception::Exception;
};
class EParserError : public SysUtils::Exception {
public:
  using Exception::Exception;
};

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// How a text sits in its space: fields and the controls that show them.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// A byte stream. Read returns fewer bytes than asked only at the end of the data.
class TStream {
public:
  virtual ~TStream() = default;
  virtual std::int64_t Read(void* Buffer, std::int64_t Count) = 0;
  virtual std::int64_t Write(const void* Buffer, std::int64_t Count) = 0;
  // Returns the new position, or -1 when the stream cannot move (a pipe).
  virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;

  // Raise EReadError or EWriteError unless all Count bytes pass.
  void ReadBuffer(void* Buffer, std::int64_t Count);
  void WriteBuffer(const void* Buffer, std::int64_t Count);
  void WriteBuffer(std::string_view Bytes) { WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size())); }

  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t Value) { Seek(Value, soBeginning); }
  virtual std::int64_t Size();
  // Copies Count bytes from Source, or all that remains of it when Count is 0.
  std::int64_t CopyFrom(TStream& Source, std::int64_t Count);
};

// A stream over an open file descriptor, which it does not close.
class THandleStream : public TStream {
public:
  explicit THandleStream(int AHandle) : FHandle(AHandle) {}
  int Handle() const { return FHandle; }
  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;

protected:
  int FHandle;
};

constexpr unsigned fmCreate = 0xFF00;
constexpr unsigned fmOpenRead = 0x0000;
constexpr unsigned fmOpenWrite = 0x0001;
constexpr unsigned fmOpenReadWrite = 0x0002;

// A file opened by name; closed when the stream is destroyed.
class TFileStream : public THandleStream {
public:
  // fmCreate creates the file or empties it ("Cannot create file %s");
  // the open modes need an existing file ("Cannot open file %s").
  TFileStream(std::string_view AFileName, unsigned Mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  const std::string& FileName() const { return FFileName; }

private:
  std::string FFileName;
};

// A stream over a growing block of memory that it owns.
class TMemoryStream : public TStream {
public:
  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }
  void SetSize(std::int64_t NewSize);
  void Clear();
  const char* Memory() const { return FData.data(); }
  std::string_view DataString() const { return FData; }
  void LoadFromStream(TStream& Source);
  void SaveToStream(TStream& Destination) const;
  // Takes Data as the whole content, positioned at its end as after writing it, without
  // copying it: for large texts made elsewhere.
  void TakeData(std::string Data);

private:
  std::string FData;
  std::int64_t FPosition = 0;
};

// An object that loads itself from a stream and saves itself to one, as a picture does. Data
// holders that know nothing of the object's class (a graphic field given a bitmap) reach it
// through this face.
class IStreamPersist {
public:
  virtual void LoadFromStream(TStream& Stream) = 0;
  virtual void SaveToStream(TStream& Stream) const = 0;

protected:
  ~IStreamPersist() = default;
};

class EStringListError : public SysUtils::Exception {
public:
  using Exception::Exception;
};

// A list of byte strings whose IndexOf ignores case, as the platform's does. An index
// outside the list raises EStringListError ("List index out of bounds (%d)").
class TStringList {
public:
  int Count() const { return static_cast<int>(FStrings.size()); }
  const std::string& operator[](int Index) const;
  int Add(std::string S);
  void Insert(int Index, std::string S);  // 0 to Count
  void Delete(int Index);
  void Clear() { FStrings.clear(); }
  // The first entry equal to S ignoring case (AnsiCompareText), or -1.
  int IndexOf(std::string_view S) const;
  // The entries, each followed by CR LF.
  std::string Text() const;
  auto begin() const { return FStrings.begin(); }
  auto end() const { return FStrings.end(); }

private:
  std::vector<std::string> FStrings;
};

class EClassNotFound : public SysUtils::Exception {
public:
  using Exception::Exception;
};
class EComponentError : public SysUtils::Exception {
public:
  using Exception::Exception;
};

class TFiler;
class TReader;
class TWriter;

// An object whose state can be copied (Assign) and stored in form files.
class TPersistent : public System::TObject {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  // Copies Source's state; raises EConvertError when neither side knows the other.
  virtual void Assign(const TPersistent* Source);
  // Declares data stored beside the published properties (a picture's bytes). Called by
  // the reader and the writer.
  virtual void DefineProperties(TFiler& Filer);

protected:
  virtual void AssignTo(TPersistent* Dest) const;
};

enum TOperation { opInsert, opRemove };

enum TComponentStateFlag : unsigned {
  csLoading = 1,
  csReading = 2,
  csWriting = 4,
  csDestroying = 8,
  csDesigning = 16,
};
using TComponentState = unsigned;

// A component: named, owned and owning. The owner frees the components it owns.
class TComponent : public TPersistent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // The new component takes on its owner's design state.
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  // Raises EComponentError for a name that is no identifier or that a sibling has.
  virtual void SetName(const std::string& NewName);
  std::int32_t Tag() const { return FTag; }
  void SetTag(std::int32_t Value) { FTag = Value; }
  TComponentState ComponentState() const { return FComponentState; }
  bool IsDesigning() const { return (FComponentState & csDesigning) != 0; }
  // The form designer marks the forms it edits, and so everything they own.
  void SetDesigning(bool Value, bool SetChildren = true);
  // Where the form designer shows a component that is no control: the left edge in the
  // low 16 bits, the top in the high ones; stored in form files as Left and Top.
  std::int32_t DesignInfo() const { return FDesignInfo; }
  void SetDesignInfo(std::int32_t Value) { FDesignInfo = Value; }
  void DefineProperties(TFiler& Filer) override;

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const { return FComponents.at(static_cast<std::size_t>(Index)); }
  int ComponentIndex() const;
  TComponent* FindComponent(std::string_view AName) const;  // ignoring case
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  void DestroyComponents();
  // Marks this component and all it owns, at any depth, as being destroyed (csDestroying):
  // what they hear from each other while they go finds them marked. The destructor does it
  // first; an owner whose destructor frees its components itself calls it before.
  void Destroying();

  // Links this component and AComponent so that each hears of the other's destruction
  // (Notification with opRemove), once, whatever their owners; a second request adds
  // nothing. Components below one owner hear of each other through it.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // Streaming: the components stored below this one, and the one it is stored under.
  virtual void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root);
  virtual bool HasParent() const { return false; }
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual void SetParentComponent(TComponent* Value) { (void)Value; }

  // Tells this component that AComponent was inserted into or removed from its owner,
  // or is being destroyed after a FreeNotification. Overrides call the base first.
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  // After the form loader has set every stored property and resolved the references.
  virtual void Loaded();

private:
  friend class TReader;
  friend class TWriter;
  void SetReading(bool Value);

  TComponent* FOwner = nullptr;
  std::string FName;
  std::int32_t FTag = 0;
  std::int32_t FDesignInfo = 0;
  TComponentState FComponentState = 0;
  std::vector<TComponent*> FComponents;
  std::uint32_t FComponentsChanges = 0;  // inserts and removals of FComponents, counted
  std::vector<TComponent*> FFreeNotifies;
};

class TCollection;

// One item of a collection: its properties are stored in the collection's entry of a form
// file, one item after another. Destroying an item takes it out of its collection.
class TCollectionItem : public TPersistent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  // Added at the end of Collection, which owns it from then on; null for none. The
  // collection is told of it by Add, which makes items this way.
  explicit TCollectionItem(TCollection* Collection);
  ~TCollectionItem() override;
  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;

  TCollection* Collection() const { return FCollection; }
  // Moves the item to another collection, which takes it over; null takes it out of any.
  void SetCollection(TCollection* Value);
  // The item's place in its collection; -1 without one. Setting it moves the item there.
  int Index() const;
  void SetIndex(int Value);
  // A number unique in the collection, kept however the items move.
  int ID() const { return FID; }

protected:
  // Tells the collection of a change of this item, or of all items when AllItems.
  void Changed(bool AllItems);

private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
};

// An ordered list of items of one class, which it owns. A form file stores a collection
// property as a list of items, each with its own stored properties.
class TCollection : public TPersistent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  // Makes an item of the collection's class, added to it.
  using TItemFactory = TCollectionItem* (*)(TCollection* Collection);
  template <class T>
  static TCollectionItem* MakeItem(TCollection* Collection) {
    return new T(Collection);
  }
  explicit TCollection(TItemFactory ItemFactory);
  ~TCollection() override;
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError ("List index out of bounds (%d)") outside the items.
  TCollectionItem* Items(int Index) const;
  // A new item of the collection's class at the end.
  TCollectionItem* Add();
  void Delete(int Index);
  void Clear();
  // While updating, changes are told once, at the last EndUpdate, as a change of all.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }
  // Makes this collection a copy of another's items, each assigned from its counterpart.
  void Assign(const TPersistent* Source) override;

protected:
  // A change of Item, or of the whole collection (null): items added, removed or moved.
  virtual void Update(TCollectionItem* Item);
  void Changed();

private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item);
  void ItemChanged(TCollectionItem* Item);

  TItemFactory FItemFactory;
  std::vector<TCollectionItem*> FItems;
  int FNextID = 0;
  int FUpdateCount = 0;
  bool FDestroying = false;
};

// The lines of a control (a memo's Lines, a list box's Items), stored in form files as the
// list Lines.Strings. The control hears of every change through OnChange.
class TStrings : public TPersistent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  TStrings() = default;
  TStrings(std::initializer_list<std::string> Lines);

  int Count() const { return FList.Count(); }
  // Raises EStringListError outside the lines, as the string list does.
  const std::string& operator[](int Index) const { return FList[Index]; }
  const std::string& Strings(int Index) const { return FList[Index]; }
  void SetStrings(int Index, std::string S);
  int Add(std::string S);
  void Insert(int Index, std::string S);
  void Delete(int Index);
  void Move(int CurIndex, int NewIndex);
  void Clear();
  int IndexOf(std::string_view S) const { return FList.IndexOf(S); }
  // The lines, each followed by CR LF; set from text whose lines end in CR LF, LF or CR.
  std::string Text() const { return FList.Text(); }
  void SetText(std::string_view Value);
  const TStringList& List() const { return FList; }
  void SetList(const TStringList& Value);
  auto begin() const { return FList.begin(); }
  auto end() const { return FList.end(); }
  bool operator==(const TStrings& Other) const;

  // Changes between BeginUpdate and the last EndUpdate are told once, at its end.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  System::TNotifyEvent OnChange;

  void Assign(const TPersistent* Source) override;
  void DefineProperties(TFiler& Filer) override;

private:
  void Changed();
  TStringList FList;
  int FUpdateCount = 0;
  bool FChangedWhileUpdating = false;
};

class EListError : public SysUtils::Exception {
public:
  using Exception::Exception;
};

using TReaderProc = std::function<void(TReader&)>;
using TWriterProc = std::function<void(TWriter&)>;
using TStreamProc = std::function<void(TStream&)>;

// What DefineProperties sees of the reader and the writer.
class TFiler {
public:
  virtual ~TFiler() = default;
  virtual void DefineProperty(std::string_view Name, const TReaderProc& ReadData,
                              const TWriterProc& WriteData, bool HasData) = 0;
  virtual void DefineBinaryProperty(std::string_view Name, const TStreamProc& ReadData,
                                    const TStreamProc& WriteData, bool HasData) = 0;
  TComponent* Root() const { return FRoot; }

protected:
  TComponent* FRoot = nullptr;
};

// Turns form data into components: creates them by registered class name, owned by the
// root, sets their stored properties in stored order while they are loading, then
// resolves references to components by name and calls Loaded on each.
class TReader : public TFiler {
public:
  TReader();
  ~TReader() override;
  void ReadRootComponent(const FormData::TFormObject& Data, TComponent& ARoot);

  void DefineProperty(std::string_view Name, const TReaderProc& ReadData,
                      const TWriterProc& WriteData, bool HasData) override;
  void DefineBinaryProperty(std::string_view Name, const TStreamProc& ReadData,
                            const TStreamProc& WriteData, bool HasData) override;
  // The value of the defined property being read.
  const FormData::TFormValue& ReadValue() const;
  std::int32_t ReadInteger() const;
  bool ReadBoolean() const;
  std::string ReadString() const;

private:
  struct TFixup;
  void ReadComponent(const FormData::TFormObject& Data, TComponent* Parent);
  void ReadProperty(TComponent& Component, TPersistent& Instance, std::string_view Path,
                    const FormData::TFormValue& Value);
  void SetPropValue(TPersistent& Instance, const TypInfo::TPropInfo& Prop, const FormData::TFormValue& Value);
  void ReadCollection(TComponent& Component, TCollection& Collection, std::string_view Path,
                      const FormData::TFormValue& Value);

  std::vector<TComponent*> FLoaded;
  std::string FItemPath;  // "Columns[1]." while the properties of a collection's item are read
  std::vector<TFixup> FFixups;
  std::string_view FDefinedName;
  const FormData::TFormValue* FDefinedValue = nullptr;
  bool FDefinedFound = false;
};

// Turns a component and what it owns into form data. A property equal to its declared
// default is not stored, nor an empty text, nor an event that no published method of the
// root handles.
class TWriter : public TFiler {
public:
  TWriter();
  ~TWriter() override;
  FormData::TFormObject WriteRootComponent(TComponent& ARoot);

  void DefineProperty(std::string_view Name, const TReaderProc& ReadData,
                      const TWriterProc& WriteData, bool HasData) override;
  void DefineBinaryProperty(std::string_view Name, const TStreamProc& ReadData,
                            const TStreamProc& WriteData, bool HasData) override;
  void WriteValue(const FormData::TFormValue& Value);
  void WriteInteger(std::int32_t Value);
  void WriteBoolean(bool Value);
  void WriteString(std::string_view Value);
  void WriteIdent(std::string_view Value);

private:
  void WriteComponent(TComponent& Component, FormData::TFormObject& Data);
  void WriteProperties(TPersistent& Instance, const std::string& Prefix, FormData::TFormObject& Data);
  void WriteProperty(TPersistent& Instance, const TypInfo::TPropInfo& Prop, const std::string& Prefix,
                     FormData::TFormObject& Data);

  FormData::TFormObject* FData = nullptr;
  std::string FPrefix;
  std::string FDefinedName;
};

// Form data of Root and its components, and Root loaded from form data.
FormData::TFormObject WriteComponentData(TComponent& Root);
void ReadComponentData(const FormData::TFormObject& Data, TComponent& Root);
// The form data without the handlers that the root's class lacks, and those handlers as
// "Button1.OnClick = Button1Click", in the order the data names them: so that a generic
// program opens a form designed for another, with those events unset. Reading the data as
// it is raises "Method Button1Click not found" for them.
FormData::TFormObject WithoutMissingHandlers(const FormData::TFormObject& Data, const TypInfo::TClassInfo& RootClass,
                                             std::vector<std::string>& Missing);
// The same through a form file: binary form data (TPF0), with or without its resource
// header, or the text form; the writer writes the text form or the binary form data.
void ReadComponentFromStream(TStream& Input, TComponent& Root);
void ReadComponentFile(std::string_view FileName, TComponent& Root);
void WriteComponentToStream(TComponent& Root, TStream& Output, bool AsText);

// The classes the form loader can create by name.
void RegisterClass(const TypInfo::TClassInfo& AClass);
void RegisterClasses(std::initializer_list<const TypInfo::TClassInfo*> AClasses);
const TypInfo::TClassInfo* GetClass(std::string_view AClassName);
const TypInfo::TClassInfo& FindClass(std::string_view AClassName);  // raises EClassNotFound

// The designer's palette: each class registered on a named page, once. RegisterComponents
// registers the classes for the form reader too.
struct TPaletteEntry {
  std::string Page;
  const TypInfo::TClassInfo* ComponentClass;
};
void RegisterComponents(std::string_view Page, std::initializer_list<const TypInfo::TClassInfo*> AClasses);
// In registration order.
const std::vector<TPaletteEntry>& RegisteredComponents();
struct TPalettePage {
  std::string Name;
  std::vector<const TypInfo::TClassInfo*> Classes;
};
// The pages in the order their first class came, each with its classes in order.
std::vector<TPalettePage> PalettePages();

// What a module brought, for its unloading: a component alive whose class the module
// holds (null for none), and the registered classes and palette entries it holds, forgotten.
TComponent* FindModuleInstance(System::HINSTANCE Module);
void UnregisterModuleClasses(System::HINSTANCE Module);

// Where an exception that reaches an event dispatcher goes: the application's default
// handler once there is one, otherwise standard error.
using THandleExceptionProc = void (*)(System::TObject* Sender);
extern THandleExceptionProc ApplicationHandleException;
// Runs Proc and hands any exception it raises to ApplicationHandleException.
void CallHandlingExceptions(System::TObject* Sender, const std::function<void()>& Proc);

}  // namespace Classes
