// Classes: streams, string lists, components with their published tables, and form data
// both ways.
#include "Classes.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "CodePages.h"
#include "FormData.h"

using namespace Classes;
using FormData::TFormObject;
using FormData::TFormValue;

namespace {
// TempDir ends with a path separator, so the name can follow directly.
std::string TempPath(const char* name) { return ::testing::TempDir() + name; }
}  // namespace

// Follows one position through the stream: after 5 bytes it stands at 5, going back 2 gives 3, and
// the 8 bytes left of 11 are what a request for 32 returns.
TEST(ClassesTest, FileStreamCreateWriteReadSeek) {
  std::string path = TempPath("classes_file.bin");
  {
    // The inner scope destroys the writing stream, and so closes the file, before it is opened for
    // reading.
    TFileStream out(path, fmCreate);
    out.WriteBuffer("hello world");
    EXPECT_EQ(out.Size(), 11);
  }
  TFileStream in(path, fmOpenRead);
  char buffer[32] = {};
  EXPECT_EQ(in.Read(buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(in.Seek(-2, soCurrent), 3);
  EXPECT_EQ(in.Read(buffer, 32), 8);
  EXPECT_EQ(std::string(buffer, 8), "lo world");
  // Read may return less than it was asked for, as above, but ReadBuffer needs the full count, so
  // one byte past the end is an error.
  EXPECT_THROW(in.ReadBuffer(buffer, 1), EReadError);
  std::remove(path.c_str());
}

// Creating and opening fail with different exception classes, and both messages carry the path.
// The directory does not exist, so neither call can succeed.
TEST(ClassesTest, FileStreamErrorsNameTheFile) {
  try {
    TFileStream("/nonexistent-dir/x.htm", fmCreate);
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file /nonexistent-dir/x.htm");
  }
  try {
    TFileStream("/nonexistent-dir/x.pas", fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file /nonexistent-dir/x.pas");
  }
}

TEST(ClassesTest, WriteBufferReportsShortWrite) {
  // This Linux device opens normally and refuses each write for lack of space, so the failure
  // arises in WriteBuffer and not in the constructor.
  TFileStream full("/dev/full", fmOpenWrite);
  try {
    full.WriteBuffer("x");
    FAIL();
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message(), "Stream write error");
  }
}

// The writer sends one byte every 2 milliseconds, so a single system read would mostly return one.
// Read has to go on until it has the 4 bytes asked for, or until the writer closes its end, which
// leaves 2 for the second call.
TEST(ClassesTest, ReadGathersTheShortReadsOfAPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    for (char c : std::string("abcdef")) {
      ASSERT_EQ(::write(fds[1], &c, 1), 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::close(fds[1]);
  });
  // The stream works on a descriptor it was handed, and the test closes that descriptor itself
  // afterwards.
  THandleStream in(fds[0]);
  char buffer[16];
  EXPECT_EQ(in.Read(buffer, 4), 4);
  EXPECT_EQ(in.Read(buffer + 4, 16), 2);
  EXPECT_EQ(std::string(buffer, 6), "abcdef");
  // A pipe has no position. Seek reports that by its result and does not throw.
  EXPECT_EQ(in.Seek(0, soCurrent), -1);
  // A thread object destroyed without being joined ends the program.
  writer.join();
  ::close(fds[0]);
}

TEST(ClassesTest, MemoryStream) {
  TMemoryStream m;
  m.WriteBuffer("abc");
  m.SetPosition(1);
  // Writing at position 1 replaces b and c and lengthens the data by one byte: abc becomes aXYZ.
  m.WriteBuffer("XYZ");
  EXPECT_EQ(m.DataString(), "aXYZ");
  m.SetPosition(0);
  char buffer[8];
  EXPECT_EQ(m.Read(buffer, 8), 4);
  EXPECT_EQ(m.Seek(-1, soBeginning), -1);
  // Shrinking also pulls a position beyond the new end back to it, here to 2.
  m.SetSize(2);
  EXPECT_EQ(m.DataString(), "aX");
  EXPECT_EQ(m.Position(), 2);
}

// Two entries differ only in case, so the search has to return the first of them, 1 and not 2. The
// text form ends the last line with a line break as well.
TEST(ClassesTest, StringListIndexOfIgnoresCase) {
  TStringList list;
  list.Add("object");
  list.Add("end");
  list.Add("End");
  EXPECT_EQ(list.IndexOf("END"), 1);
  EXPECT_EQ(list.IndexOf("Object"), 0);
  EXPECT_EQ(list.IndexOf("ends"), -1);
  EXPECT_EQ(list.IndexOf(""), -1);
  EXPECT_EQ(list.Text(), "object\r\nend\r\nEnd\r\n");
}

TEST(ClassesTest, StringListRefusesIndexesOutsideTheList) {
  TStringList list;
  list.Insert(0, "b");
  list.Insert(0, "a");
  // An index equal to the count is allowed for Insert and appends. After the next deletion the
  // list holds two lines, which is why 3 is refused below.
  list.Insert(2, "c");
  list.Delete(1);
  EXPECT_EQ(list.Text(), "a\r\nc\r\n");
  // Tries below the list, the first index past its end, and far beyond it. The message repeats the
  // index, so it must be built from the value that was passed.
  for (int index : {-1, 2, 1000}) {
    SCOPED_TRACE(index);
    try {
      list.Delete(index);
      ADD_FAILURE() << "deleted";
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(index) + ")");
    }
    EXPECT_THROW(list[index], EStringListError);
  }
  EXPECT_THROW(list.Insert(3, "x"), EStringListError);
  EXPECT_THROW(list.Insert(-1, "x"), EStringListError);
  // The refused calls changed nothing.
  EXPECT_EQ(list.Count(), 2);
}

TEST(ClassesTest, ReadReportsAFailingDeviceInsteadOfAnEnd) {
  // A directory can be opened for reading on Linux, but reading it as a file fails. That gives a
  // real device error, which must not be mistaken for the end of the data.
  int folder = ::open(::testing::TempDir().c_str(), O_RDONLY);
  ASSERT_GE(folder, 0);
  THandleStream in(folder);
  char buffer[8];
  EXPECT_THROW(in.Read(buffer, sizeof buffer), EReadError);
  ::close(folder);
}

// ---- Components

namespace {

// Knows one colour. For other values it returns false and leaves Ident alone, so a caller can tell
// that there is no name and use the number.
bool TestColorToIdent(std::int32_t Value, std::string& Ident) {
  if (Value != 255) return false;
  Ident = "clRed";
  return true;
}
// The inverse of TestColorToIdent. Both must know the same pairs, or a written name could not be
// read back.
bool TestIdentToColor(std::string_view Ident, std::int32_t& Value) {
  if (Ident != "clRed") return false;
  Value = 255;
  return true;
}

// A persistent part with extra data of its own, as a picture has.
class TTestPart : public TPersistent {
public:
  // The table is built once, on first use, and refers to the parent's table, so that inherited
  // properties are found too.
  static const TypInfo::TClassInfo& StaticClassInfo() {
    static const TypInfo::TClassInfo info = TypInfo::TPublish<TTestPart>("TTestPart", &TPersistent::StaticClassInfo())
        .Property("Size", &TTestPart::Size, &TTestPart::SetSize).Default(0);
    return info;
  }
  // StaticClassInfo belongs to the type, while this virtual gives the table of the object's real
  // class when only a base pointer is at hand.
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  std::int32_t Size() const { return FSize; }
  void SetSize(std::int32_t V) { FSize = V; }
  std::string Data;
  // Adds Data as a binary property beside the published Size. The last argument says whether there
  // is something to write, so an empty part leaves no entry. On reading, the string must be
  // resized before the bytes are read into it.
  void DefineProperties(TFiler& Filer) override {
    Filer.DefineBinaryProperty(
        "Data", [this](TStream& s) { Data.resize(static_cast<std::size_t>(s.Size())); s.ReadBuffer(Data.data(), s.Size()); },
        [this](TStream& s) { s.WriteBuffer(Data); }, !Data.empty());
  }

private:
  std::int32_t FSize = 0;
};

// Has one property of each basic kind (number, text, flag, named colour, part, reference, event)
// and records what it is told and when, so tests can check the order of loading and removal.
class TTestItem : public TComponent {
public:
  // The order of the calls is the order in which values are written. A declared default must equal
  // what a new object holds: a Count of 3 is left out of the form, and the reader then relies on
  // the constructor for it.
  static const TypInfo::TClassInfo& StaticClassInfo() {
    static const TypInfo::TClassInfo info = TypInfo::TPublish<TTestItem>("TTestItem", &TComponent::StaticClassInfo())
        .Property("Count", &TTestItem::Count, &TTestItem::SetCount).Default(3)
        .Property("Caption", &TTestItem::Caption, &TTestItem::SetCaption)
        .Property("Active", &TTestItem::Active, &TTestItem::SetActive).Default(false)
        .Property("Color", &TTestItem::Color, &TTestItem::SetColor).Default(0).Idents(TestColorToIdent, TestIdentToColor)
        .Property("Part", &TTestItem::Part, &TTestItem::SetPart)
        .Property("Link", &TTestItem::Link, &TTestItem::SetLink)
        .Property("OnChange", &TTestItem::OnChange, &TTestItem::SetOnChange);
    return info;
  }
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  using TComponent::TComponent;

  std::int32_t Count() const { return FCount; }
  void SetCount(std::int32_t V) { FCount = V; }
  std::string Caption() const { return FCaption; }
  void SetCaption(const std::string& V) { FCaption = V; }
  bool Active() const { return FActive; }
  // Besides the value, notes whether it arrived while the component was being loaded, which the
  // reader test checks later.
  void SetActive(bool V) {
    FActive = V;
    ActiveSetWhileLoading = (ComponentState() & csLoading) != 0;
  }
  std::int32_t Color() const { return FColor; }
  void SetColor(std::int32_t V) { FColor = V; }
  // Hands out the item's own member. It lives as long as the item and must not be deleted.
  TTestPart* Part() { return &FPart; }
  // Copies the size and does not keep the pointer. A null argument resets the size to 0, and Data
  // is left as it was.
  void SetPart(TTestPart* V) { FPart.SetSize(V ? V->Size() : 0); }
  TTestItem* Link() const { return FLink; }
  // Asks to be told when the target goes, since the target may belong to another owner. Without
  // that request FLink could point at a freed item.
  void SetLink(TTestItem* V) {
    FLink = V;
    if (V) V->FreeNotification(this);
  }
  System::TNotifyEvent OnChange() const { return FOnChange; }
  void SetOnChange(System::TNotifyEvent V) { FOnChange = V; }

  // Counts each removal it hears of, whether or not it is the linked item, so tests can detect a
  // missing or doubled notice. The link is cleared only when its own target goes.
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove) ++Removals;
    if (Operation == opRemove && AComponent == FLink) FLink = nullptr;
  }
  // Keeps the link as it stood at this moment, which shows whether references were resolved before
  // Loaded ran.
  void Loaded() override {
    TComponent::Loaded();
    LinkWhenLoaded = FLink;
  }

  int Removals = 0;
  bool ActiveSetWhileLoading = false;
  TTestItem* LinkWhenLoaded = nullptr;

private:
  std::int32_t FCount = 3;
  std::string FCaption;
  bool FActive = false;
  std::int32_t FColor = 0;
  TTestPart FPart;
  TTestItem* FLink = nullptr;
  System::TNotifyEvent FOnChange;
};

// Re-publishes Count with another default and adds a property after the inherited ones.
class TTestSpecialItem : public TTestItem {
public:
  // Extra uses the accessors of Count, so both properties show one field. The new default applies
  // to this class and leaves the table of TTestItem alone.
  static const TypInfo::TClassInfo& StaticClassInfo() {
    static const TypInfo::TClassInfo info = TypInfo::TPublish<TTestSpecialItem>("TTestSpecialItem", &TTestItem::StaticClassInfo())
        .Property("Count", &TTestItem::Count, &TTestItem::SetCount).Default(7)
        .Property("Extra", &TTestItem::Count, &TTestItem::SetCount).Default(7);
    return info;
  }
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  // Sets the value that this class declares as its default. With the inherited 3, an omitted Count
  // would be read back wrongly.
  explicit TTestSpecialItem(TComponent* AOwner) : TTestItem(AOwner) { SetCount(7); }
};

// The root of the test forms. Handlers are stored by name and looked up among the methods
// published here, so an event can be read only if its method is in this table.
class TTestRoot : public TComponent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo() {
    static const TypInfo::TClassInfo info = TypInfo::TPublish<TTestRoot>("TTestRoot", &TComponent::StaticClassInfo())
        .Method<&TTestRoot::ItemChange>("ItemChange")
        .Method<&TTestRoot::Other>("Other");
    return info;
  }
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  using TComponent::TComponent;
  // Keeps the sender, so a test can see that the event reached this very root.
  void ItemChange(System::TObject* Sender) { LastSender = Sender; }
  // Takes an int and not a sender, so its name is found but it does not fit a notify event. The
  // error test needs such a method.
  void Other(int) {}
  System::TObject* LastSender = nullptr;
};


// A control's storage rules in small: Color and Font stored only while the matching Parent*
// is off, Ctl3D likewise but with no default, a set with a default, a named enumeration, a
// float, a read-only count, and a font stored as its own properties.
enum TTestOption { toFirst, toSecond, toThird };
using TTestOptions = System::TSet<TTestOption>;
// Names stand in the order of the enumeration, because an element's value is its index here:
// toThird is 2.
constexpr const char* TestOptionNames[] = {"toFirst", "toSecond", "toThird"};
// The unnamed parameter only selects the overload for this enumeration. Its value is not used.
const TypInfo::TEnumInfo& EnumInfo(TTestOption) {
  static constexpr TypInfo::TEnumInfo info{"TTestOption", TestOptionNames};
  return info;
}
enum TTestStyle { tsBold, tsItalic };
using TTestStyles = System::TSet<TTestStyle>;
constexpr const char* TestStyleNames[] = {"tsBold", "tsItalic"};
const TypInfo::TEnumInfo& EnumInfo(TTestStyle) {
  static constexpr TypInfo::TEnumInfo info{"TTestStyle", TestStyleNames};
  return info;
}
enum TTestBorder { tbNone, tbSingle };
constexpr const char* TestBorderNames[] = {"tbNone", "tbSingle"};
const TypInfo::TEnumInfo& EnumInfo(TTestBorder) {
  static constexpr TypInfo::TEnumInfo info{"TTestBorder", TestBorderNames};
  return info;
}

// Declares no defaults and no storage rules, so a stored font writes its height, name and style
// even when they are unchanged, an empty style included.
class TTestFont : public TPersistent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo() {
    static const TypInfo::TClassInfo info = TypInfo::TPublish<TTestFont>("TTestFont", &TPersistent::StaticClassInfo())
        .Property("Height", &TTestFont::Height, &TTestFont::SetHeight)
        .Property("Name", &TTestFont::Name, &TTestFont::SetName)
        .Property("Style", &TTestFont::Style, &TTestFont::SetStyle);
    return info;
  }
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  std::int32_t Height() const { return FHeight; }
  void SetHeight(std::int32_t V) { FHeight = V; }
  std::string Name() const { return FName; }
  void SetName(const std::string& V) { FName = V; }
  TTestStyles Style() const { return FStyle; }
  void SetStyle(TTestStyles V) { FStyle = V; }

private:
  std::int32_t FHeight = -11;
  std::string FName = "MS Sans Serif";
  TTestStyles FStyle;
};

class TTestControl : public TComponent {
public:
  // Combines defaults with storage rules: a value is written only if its rule allows it and it
  // differs from a declared default. Ctl3D and Font have no default, so their rule alone decides.
  // VisibleCount has no setter, so it is not written and is refused when read.
  static const TypInfo::TClassInfo& StaticClassInfo() {
    using C = TTestControl;
    static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TTestControl", &TComponent::StaticClassInfo())
        .Property("Left", &C::Left, &C::SetLeft)
        .Property("Border", &C::Border, &C::SetBorder).Default(tbSingle)
        .Property("Color", &C::Color, &C::SetColor).Default(0xFFFFFF).Stored(&C::IsColorStored)
        .Property("Ctl3D", &C::Ctl3D, &C::SetCtl3D).Stored(&C::IsCtl3DStored)
        .Property("Font", &C::Font, &C::SetFont).Stored(&C::IsFontStored)
        .Property("Options", &C::Options, &C::SetOptions).Default(TTestOptions{toFirst, toSecond})
        .Property("ParentColor", &C::ParentColor, &C::SetParentColor).Default(true)
        .Property("ParentCtl3D", &C::ParentCtl3D, &C::SetParentCtl3D).Default(true)
        .Property("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true)
        .Property("Script", &C::Script, &C::SetScript)
        .Property("VisibleCount", &C::VisibleCount)
        .Property("Zoom", &C::Zoom, &C::SetZoom).Default(1);
    return info;
  }
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  using TComponent::TComponent;

  std::int32_t Left() const { return FLeft; }
  void SetLeft(std::int32_t V) { FLeft = V; }
  TTestBorder Border() const { return FBorder; }
  void SetBorder(TTestBorder V) { FBorder = V; }
  std::int32_t Color() const { return FColor; }
  // An own colour ends following the parent, which in turn makes IsColorStored true. Setting
  // ParentColor afterwards can turn it back on without changing the colour.
  void SetColor(std::int32_t V) {
    FColor = V;
    FParentColor = false;
  }
  bool Ctl3D() const { return FCtl3D; }
  // Turns ParentCtl3D off even when the value stays the same, so a set value is stored from then
  // on.
  void SetCtl3D(bool V) {
    FCtl3D = V;
    FParentCtl3D = false;
  }
  // A change made through this pointer does not pass through SetFont, so ParentFont stays as it
  // was and the font may remain unstored.
  TTestFont* Font() { return &FFont; }
  // Copies the three values, so the argument must not be null and need not outlive the call.
  void SetFont(TTestFont* V) {
    FFont.SetHeight(V->Height());
    FFont.SetName(V->Name());
    FFont.SetStyle(V->Style());
    FParentFont = false;
  }
  TTestOptions Options() const { return FOptions; }
  void SetOptions(TTestOptions V) { FOptions = V; }
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool V) { FParentColor = V; }
  bool ParentCtl3D() const { return FParentCtl3D; }
  void SetParentCtl3D(bool V) { FParentCtl3D = V; }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool V) { FParentFont = V; }
  // A setter whose own failure reads like a located one, as a nested reader's would.
  std::string Script() const { return {}; }
  void SetScript(const std::string& V) { throw SysUtils::Exception("Error reading " + V); }
  std::int32_t VisibleCount() const { return 4; }
  double Zoom() const { return FZoom; }
  void SetZoom(double V) { FZoom = V; }

  // Storage rule used by the published table: a colour taken from the parent does not belong in
  // the form file.
  bool IsColorStored() const { return !FParentColor; }
  bool IsCtl3DStored() const { return !FParentCtl3D; }
  bool IsFontStored() const { return !FParentFont; }

private:
  std::int32_t FLeft = 0;
  TTestBorder FBorder = tbSingle;
  std::int32_t FColor = 0xFFFFFF;
  bool FCtl3D = true;
  TTestFont FFont;
  // Must match the default in the published table, because a set equal to that default is left out
  // of the form.
  TTestOptions FOptions{toFirst, toSecond};
  bool FParentColor = true;
  bool FParentCtl3D = true;
  bool FParentFont = true;
  double FZoom = 1;
};

// Builds an identifier value, which serves for handlers, references, named colours and enumeration
// elements alike.
TFormValue Ident(std::string S) {
  TFormValue v;
  v.Type = FormData::vaIdent;
  v.Bytes = std::move(S);
  return v;
}
// Marks the value as a one-byte integer whatever is passed, so it is meant for small numbers such
// as the -1 to 5 used here.
TFormValue Int(std::int64_t I) {
  TFormValue v;
  v.Type = FormData::vaInt8;
  v.Integer = I;
  return v;
}

// The reader creates the test's components by name.
void RegisterTestClasses() {
  // Several tests call this, so registering the same classes again must be harmless. A test that
  // needs the root gets it as an object, so TTestRoot is not listed.
  RegisterClasses({&TTestItem::StaticClassInfo(), &TTestSpecialItem::StaticClassInfo(), &TTestControl::StaticClassInfo()});
}

// Gives the property names in stored order, so a comparison checks both what was written and the
// sequence.
std::vector<std::string> Names(const TFormObject& O) {
  std::vector<std::string> names;
  for (const auto& p : O.Properties) names.push_back(p.Name);
  return names;
}

}  // namespace

// The design state is set on the root before it has children, and new components take it from
// their owner, also through a second level.
TEST(ClassesTest, OwnerFreesOwnedAndPassesDesignState) {
  auto root = std::make_unique<TTestRoot>(nullptr);
  root->SetDesigning(true);
  auto* a = new TTestItem(root.get());
  a->SetName("A");
  auto* b = new TTestItem(a);  // owned by a, so freed with it
  EXPECT_TRUE(a->IsDesigning());
  EXPECT_TRUE(b->IsDesigning());
  // The lookup ignores case: the component is named A.
  EXPECT_EQ(root->FindComponent("a"), a);
  auto* c = new TTestItem(root.get());
  // Names are unique within an owner. The next call fails for another reason, since an identifier
  // cannot start with a digit.
  EXPECT_THROW(c->SetName("A"), EComponentError);
  EXPECT_THROW(c->SetName("1st"), EComponentError);
  delete a;
  // Only c is left: b was owned by a and did not count as the root's own.
  EXPECT_EQ(root->ComponentCount(), 1);
  EXPECT_EQ(root->Components(0), c);

  // Destroying marks the owner and all it owns, at any depth, before any of them goes.
  auto* d = new TTestItem(c);
  EXPECT_FALSE(c->ComponentState() & csDestroying);
  // This call only marks. The components are still alive, which is why they can be asked for their
  // state right after it.
  root->Destroying();
  EXPECT_TRUE(root->ComponentState() & csDestroying);
  EXPECT_TRUE(c->ComponentState() & csDestroying);
  EXPECT_TRUE(d->ComponentState() & csDestroying);
}

TEST(ClassesTest, FreeNotificationTellsOncePerRequestAndForgetsTheDead) {
  // With two owners, the owner's own round of notices cannot reach a listener in the other form,
  // so only the requested notice can explain what arrives.
  TTestRoot form1(nullptr), form2(nullptr);
  auto* listener = new TTestItem(&form1);
  auto* target = new TTestItem(&form2);
  listener->SetLink(target);
  listener->SetLink(target);  // a second request for the same component adds nothing
  delete target;
  EXPECT_EQ(listener->Removals, 1);
  EXPECT_EQ(listener->Link(), nullptr);

  // The listener going first must leave nothing behind in the target.
  auto* target2 = new TTestItem(&form2);
  auto* listener2 = new TTestItem(&form1);
  listener2->SetLink(target2);
  delete listener2;
  delete target2;  // under ASan a stale link would show here

  // Within one owner the owner tells each sibling, once.
  auto* a = new TTestItem(&form1);
  auto* b = new TTestItem(&form1);
  a->SetLink(b);
  int before = a->Removals;
  delete b;
  EXPECT_EQ(a->Removals, before + 1);
  EXPECT_EQ(a->Link(), nullptr);

  // Deeper below the same owner the owner's notice reaches it too: still once.
  auto* holder = new TTestItem(&form1);
  auto* deep = new TTestItem(holder);
  auto* c = new TTestItem(&form1);
  deep->SetLink(c);
  delete c;
  EXPECT_EQ(deep->Removals, 1);
  EXPECT_EQ(deep->Link(), nullptr);

  // A component that changes owner goes on hearing of what it asked about.
  auto* moving = new TTestItem(&form1);
  auto* stays = new TTestItem(&form1);
  moving->SetLink(stays);
  // After the move the two no longer share an owner, so the removal has to arrive through the
  // request made before it.
  form2.InsertComponent(moving);
  delete stays;
  EXPECT_EQ(moving->Link(), nullptr);
}

// A component that frees another of its owner's when it hears of a removal.
class TFreeingItem : public TComponent {
public:
  using TComponent::TComponent;
  TComponent* Victim = nullptr;
  // Victim is cleared before the deletion, because that deletion sends a notice to this same
  // object and would otherwise delete twice. If the removed component is itself the victim,
  // nothing is done, as it is already going.
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && Victim && AComponent != Victim) {
      TComponent* victim = Victim;
      Victim = nullptr;
      delete victim;
    }
  }
};

TEST(ClassesTest, ComponentsFreedWhileTheirOwnerTellsOfARemovalHearNoMore) {
  // Each side of the one that frees, so that the owner's round meets the freed one before
  // and after the change; under ASan a notice to a freed one would show.
  for (bool victimFirst : {false, true}) {
    // The children stand in the order early, freeing, late and gone, with the victim either just
    // before or just after the one that frees it.
    TTestRoot form(nullptr);
    auto* early = new TTestItem(&form);
    TTestItem* victim = victimFirst ? new TTestItem(&form) : nullptr;
    auto* freeing = new TFreeingItem(&form);
    if (!victim) victim = new TTestItem(&form);
    auto* late = new TTestItem(&form);
    freeing->Victim = victim;
    auto* gone = new TTestItem(&form);
    delete gone;
    // Five children less gone and the victim leaves early, freeing and late.
    EXPECT_EQ(form.ComponentCount(), 3) << victimFirst;
    EXPECT_EQ(early->Removals, 2) << victimFirst;  // gone and the victim
    EXPECT_EQ(late->Removals, 2) << victimFirst;
  }
}

// Name and Tag come from TComponent. Count is published twice but keeps its first place, and only
// Extra is added at the end.
TEST(ClassesTest, PublishedTableKeepsDeclarationOrderAndRepublishedPlaces) {
  const auto& props = TTestSpecialItem::StaticClassInfo().Properties;
  std::vector<std::string> names;
  for (const auto& p : props) names.push_back(p.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Tag", "Count", "Caption", "Active", "Color", "Part", "Link",
                                              "OnChange", "Extra"}));
  // The lookup ignores case and finds the newer entry, while the parent's table keeps its own
  // default of 3.
  EXPECT_EQ(*TTestSpecialItem::StaticClassInfo().FindProperty("count")->Default, 7);
  EXPECT_EQ(*TTestItem::StaticClassInfo().FindProperty("Count")->Default, 3);
}

TEST(ClassesTest, WriterStoresOnlyNonDefaultValuesInOrder) {
  TTestRoot root(nullptr);
  root.SetName("Form1");
  auto* a = new TTestItem(&root);
  a->SetName("A");
  auto* b = new TTestItem(&root);
  b->SetName("B");
  b->SetCaption("");     // empty text: not stored
  b->SetCount(3);        // the default: not stored
  a->SetColor(255);
  a->SetActive(true);
  a->SetCaption("Hello");
  a->SetLink(b);
  a->Part()->SetSize(2);
  // The length is given because the data begins with a zero byte.
  a->Part()->Data = std::string("\0\1\2", 3);
  a->SetOnChange(System::MakeEvent<&TTestRoot::ItemChange>(&root));
  a->SetTag(-5);
  // A handler is stored as the bare name of one of the root's methods, so a method of another
  // object could not be found again from the form.
  TTestRoot other(nullptr);
  b->SetOnChange(System::MakeEvent<&TTestRoot::ItemChange>(&other));  // not the root's: not stored

  TFormObject data = WriteComponentData(root);
  EXPECT_EQ(data.ClassName, "TTestRoot");
  EXPECT_EQ(data.Name, "Form1");
  ASSERT_EQ(data.Children.size(), 2u);
  const TFormObject& da = data.Children[0];
  // The sequence follows the published table, not the order of the calls above. The part appears
  // as separate dotted entries, its binary data after its published size. The component's own name
  // is kept on the object and not among its properties.
  EXPECT_EQ(Names(da), (std::vector<std::string>{"Tag", "Caption", "Active", "Color", "Part.Size", "Part.Data", "Link",
                                                 "OnChange"}));
  EXPECT_EQ(da.Properties[0].Value.Integer, -5);
  EXPECT_EQ(da.Properties[2].Value.Type, FormData::vaTrue);
  EXPECT_EQ(da.Properties[3].Value.Type, FormData::vaIdent);
  // 255 went through TestColorToIdent and was stored as a name.
  EXPECT_EQ(da.Properties[3].Value.Bytes, "clRed");
  EXPECT_EQ(da.Properties[5].Value.Type, FormData::vaBinary);
  EXPECT_EQ(da.Properties[6].Value.Bytes, "B");
  EXPECT_EQ(da.Properties[7].Value.Bytes, "ItemChange");
  // The second item keeps its name and nothing else: an empty caption, a default count and a
  // foreign handler are all left out.
  EXPECT_TRUE(data.Children[1].Properties.empty());
}

TEST(ClassesTest, ReaderRecreatesTheTreeAndResolvesLateReferences) {
  RegisterTestClasses();
  TTestRoot source(nullptr);
  source.SetName("Form1");
  auto* a = new TTestItem(&source);
  a->SetName("A");
  auto* b = new TTestSpecialItem(&source);
  b->SetName("B");
  a->SetLink(b);  // a forward reference: B is created after A
  a->SetActive(true);
  // Zero differs from the default of 3, so it must be stored: a default is not the same as an
  // empty value. For b the same 3 is stored, because its class has 7.
  a->SetCount(0);
  a->Part()->Data = "icon";
  a->SetOnChange(System::MakeEvent<&TTestRoot::ItemChange>(&source));
  b->SetCount(3);
  TFormObject data = WriteComponentData(source);

  TTestRoot copy(nullptr);
  // Fills an existing root. The children are created by their registered class names, the root
  // itself is not.
  ReadComponentData(data, copy);
  EXPECT_EQ(copy.Name(), "Form1");
  ASSERT_EQ(copy.ComponentCount(), 2);
  auto* ca = dynamic_cast<TTestItem*>(copy.Components(0));
  auto* cb = dynamic_cast<TTestSpecialItem*>(copy.Components(1));
  ASSERT_TRUE(ca && cb);
  EXPECT_TRUE(ca->ActiveSetWhileLoading);
  // The link points to the copy's own B, and it was in place before Loaded was called.
  EXPECT_EQ(ca->LinkWhenLoaded, cb);
  EXPECT_EQ(ca->Count(), 0);
  EXPECT_EQ(cb->Count(), 3);
  EXPECT_EQ(ca->Part()->Data, "icon");
  EXPECT_EQ(ca->ComponentState() & (csLoading | csReading), 0u);
  ASSERT_TRUE(ca->OnChange());
  // Calling the event shows that it was bound to the copied root and not to the source it was
  // written from.
  ca->OnChange()(ca);
  EXPECT_EQ(copy.LastSender, ca);
  // Written again, the copy gives the same data.
  TFormObject again = WriteComponentData(copy);
  ASSERT_EQ(again.Children.size(), 2u);
  EXPECT_EQ(Names(again.Children[0]), Names(data.Children[0]));
  EXPECT_EQ(Names(again.Children[1]), Names(data.Children[1]));
}

TEST(ClassesTest, ReaderErrorsNameTheirCauseAndLeaveNothingHalfMade) {
  RegisterTestClasses();
  // Each case is one property of a single child X, with the exact message expected. The message
  // gives the path to the property first and the cause after the colon.
  struct TCase {
    const char* Name;
    std::string Class;
    TFormValue Value;
    std::string Property;
    std::string Message;
  } cases[] = {
      {"unknown class", "TNoSuchThing", Int(1), "Count", "Class TNoSuchThing not found"},
      {"unknown property", "TTestItem", Int(1), "Width", "Error reading X.Width: Property Width does not exist"},
      {"wrong value type", "TTestItem", Ident("clBlue"), "Count", "Error reading X.Count: Invalid property value"},
      {"unknown handler", "TTestItem", Ident("Missing"), "OnChange", "Error reading X.OnChange: Method Missing not found"},
      {"handler of another type", "TTestItem", Ident("Other"), "OnChange", "Error reading X.OnChange: Invalid property value"},
      {"unknown reference", "TTestItem", Ident("Nobody"), "Link", "Error reading X.Link: Component Nobody not found"},
      {"part of nothing", "TTestItem", Int(1), "Caption.Size", "Error reading X.Caption.Size: Property Caption does not exist"},
      {"unknown set element", "TTestControl", FormData::SetValue({"toFirst", "toFourth"}), "Options",
       "Error reading X.Options: Invalid property value"},
      {"unknown enumeration value", "TTestControl", Ident("tbDouble"), "Border", "Error reading X.Border: Invalid property value"},
      {"text for a float", "TTestControl", FormData::StringValue("1.5"), "Zoom", "Error reading X.Zoom: Invalid property value"},
      {"read-only property", "TTestControl", Int(4), "VisibleCount", "Error reading X.VisibleCount: Property VisibleCount is read-only"},
      {"a setter's failure like a located one", "TTestControl", FormData::StringValue("it"), "Script",
       "Error reading X.Script: Error reading it"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFormObject data;
    data.ClassName = "TTestRoot";
    TFormObject child;
    child.ClassName = c.Class;
    child.Name = "X";
    child.Properties.push_back({c.Property, c.Value});
    data.Children.push_back(child);
    TTestRoot root(nullptr);
    try {
      ReadComponentData(data, root);
      ADD_FAILURE() << "no error";
    } catch (const SysUtils::Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    // A reference is resolved after the components have been read, so X is complete by then and
    // stays. The other failures strike while X is being made, and X is gone again.
    EXPECT_EQ(root.ComponentCount(), c.Property == "Link" ? 1 : 0);
    // A failed reading must not leave the root in its loading state either.
    EXPECT_EQ(root.ComponentState() & csLoading, 0u);
  }
}

TEST(ClassesTest, HandlersThatTheRootLacksAreTakenOutAndNamedForAGenericHost) {
  RegisterTestClasses();
  TFormObject data;
  data.ClassName = "TTestRoot";
  data.Name = "Form1";
  // The two items differ only in the handler: the root publishes ItemChange but has no BChange.
  for (const char* name : {"A", "B"}) {
    TFormObject child;
    child.ClassName = "TTestItem";
    child.Name = name;
    child.Properties.push_back({"Count", Int(2)});
    child.Properties.push_back({"OnChange", Ident(std::string(name) == "A" ? "ItemChange" : "BChange")});
    data.Children.push_back(child);
  }
  std::vector<std::string> missing;
  // Returns changed data and leaves its argument as it was, which the strict reading at the end
  // depends on. Each entry taken out is reported as component, property and method.
  TFormObject lenient = WithoutMissingHandlers(data, TTestRoot::StaticClassInfo(), missing);
  EXPECT_EQ(missing, std::vector<std::string>{"B.OnChange = BChange"});
  TTestRoot root(nullptr);
  ReadComponentData(lenient, root);
  auto* a = dynamic_cast<TTestItem*>(root.FindComponent("A"));
  auto* b = dynamic_cast<TTestItem*>(root.FindComponent("B"));
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->OnChange());
  EXPECT_FALSE(b->OnChange());
  // Only the handler was removed, and the other property of the same component was still read.
  EXPECT_EQ(b->Count(), 2);
  // The reader itself still refuses them.
  TTestRoot strict(nullptr);
  try {
    ReadComponentData(data, strict);
    ADD_FAILURE() << "no error";
  } catch (const SysUtils::Exception& e) {
    EXPECT_EQ(e.Message(), "Error reading B.OnChange: Method BChange not found");
  }
}

TEST(ClassesTest, StorageRulesSetsFloatsAndOwnedObjectsSurviveTextAndBinaryFormFiles) {
  RegisterTestClasses();
  TTestRoot root(nullptr);
  root.SetName("Form1");
  auto* plain = new TTestControl(&root);  // every rule says: not stored
  plain->SetName("Plain");
  plain->SetLeft(8);
  auto* own = new TTestControl(&root);  // every rule says: stored
  own->SetName("Own");
  own->SetLeft(16);
  own->SetBorder(tbNone);
  // Also switches ParentColor off, which is why the file shows both lines although the test sets
  // only the colour.
  own->SetColor(0xFF);
  own->SetParentCtl3D(false);  // Ctl3D has no default: stored as it is, True
  own->SetParentFont(false);   // the whole font, its empty style too
  own->Font()->SetName("Arial");
  own->SetOptions({toThird});
  own->SetZoom(1.5);

  Classes::TMemoryStream text;
  // The last argument chooses the form: true for text, false for binary.
  WriteComponentToStream(root, text, true);
  EXPECT_EQ(text.DataString(),
            "object Form1: TTestRoot\r\n"
            "  object Plain: TTestControl\r\n"
            "    Left = 8\r\n"
            "  end\r\n"
            "  object Own: TTestControl\r\n"
            "    Left = 16\r\n"
            "    Border = tbNone\r\n"
            "    Color = 255\r\n"
            "    Ctl3D = True\r\n"
            "    Font.Height = -11\r\n"
            "    Font.Name = 'Arial'\r\n"
            "    Font.Style = []\r\n"
            "    Options = [toThird]\r\n"
            "    ParentColor = False\r\n"
            "    ParentCtl3D = False\r\n"
            "    ParentFont = False\r\n"
            "    Zoom = 1.5\r\n"
            "  end\r\n"
            "end\r\n");
  Classes::TMemoryStream binary;
  WriteComponentToStream(root, binary, false);
  // The binary form names the set's elements too, as the text form does.
  EXPECT_NE(binary.DataString().find(std::string("\x07Options\x0B\x07toThird\x00", 18)), std::string::npos);

  // Both files must give the same components, and the copy written again as text must equal the
  // first text.
  for (Classes::TMemoryStream* file : {&text, &binary}) {
    SCOPED_TRACE(file == &text ? "text" : "binary");
    file->SetPosition(0);
    TTestRoot copy(nullptr);
    ReadComponentFromStream(*file, copy);
    auto* p = dynamic_cast<TTestControl*>(copy.FindComponent("Plain"));
    auto* o = dynamic_cast<TTestControl*>(copy.FindComponent("Own"));
    ASSERT_TRUE(p && o);
    EXPECT_TRUE(p->ParentColor() && p->ParentFont() && p->ParentCtl3D());
    // Options was not in the file for this control, so the value comes from the constructor.
    EXPECT_EQ(p->Options(), (TTestOptions{toFirst, toSecond}));
    EXPECT_EQ(o->Border(), tbNone);
    EXPECT_EQ(o->Color(), 0xFF);
    EXPECT_FALSE(o->ParentColor());
    EXPECT_TRUE(o->Ctl3D());
    EXPECT_FALSE(o->ParentCtl3D());
    EXPECT_EQ(o->Font()->Name(), "Arial");
    EXPECT_FALSE(o->ParentFont());
    EXPECT_EQ(o->Options(), TTestOptions{toThird});
    EXPECT_EQ(o->Zoom(), 1.5);
    Classes::TMemoryStream again;
    WriteComponentToStream(copy, again, true);
    EXPECT_EQ(again.DataString(), text.DataString());
  }

  // A set that another tool wrote as its bits reads as the same set.
  TFormObject data = WriteComponentData(root);
  // Element n is bit n, so 5 = 1 + 4 means toFirst and toThird. The index counts the stored
  // entries, the three of the font included, and the check after it confirms that it hit Options.
  data.Children[1].Properties[7].Value = Int(5);
  ASSERT_EQ(data.Children[1].Properties[7].Name, "Options");
  TTestRoot fromBits(nullptr);
  ReadComponentData(data, fromBits);
  EXPECT_EQ(dynamic_cast<TTestControl*>(fromBits.FindComponent("Own"))->Options(), (TTestOptions{toFirst, toThird}));
}

namespace {
// Runs each test once per code page. The scope is a member, so it is in force before the test body
// and ends with the fixture.
class ClassesTextTest : public ::testing::TestWithParam<int> {
protected:
  CodePageTesting::TCodePageScope CodePage{GetParam()};
};

// A caption read from a form (text, binary or resource), in the code page.
std::string CaptionRead(const std::string& Form) {
  Classes::TMemoryStream file;
  file.WriteBuffer(Form);
  file.SetPosition(0);
  TTestRoot root(nullptr);
  ReadComponentFromStream(file, root);
  return dynamic_cast<TTestItem*>(root.FindComponent("Item"))->Caption();
}

// The form of one item with Caption, in text and in binary.
std::pair<std::string, std::string> FormsOf(const std::string& Caption) {
  TTestRoot root(nullptr);
  root.SetName("Form1");
  auto* item = new TTestItem(&root);
  item->SetName("Item");
  item->SetCaption(Caption);
  Classes::TMemoryStream text, binary;
  WriteComponentToStream(root, text, true);
  WriteComponentToStream(root, binary, false);
  return {std::string(text.DataString()), std::string(binary.DataString())};
}
}  // namespace

INSTANTIATE_IN_BOTH_CODE_PAGES(ClassesTextTest);

// Text that Windows-1252 holds is written as today's 8-bit string in either code page, and
// only text beyond it as a wide string; both read back the same, through the text and the
// binary form, wherever the code page can hold them.
TEST_P(ClassesTextTest, FormFilesHoldTextBeyondWindows1252AsWideStrings) {
  RegisterTestClasses();
  using CodePageTesting::Text;
  // Text gives the characters in the code page under test, so the string has different bytes in
  // the two runs while the files must be alike.
  const std::string zoe = Text(u8"Zoë – 5 €");
  auto [text, binary] = FormsOf(zoe);
  // The codes are those of Windows-1252: 235 for ë, 150 for the dash and 128 for the euro sign. In
  // UTF-8 these characters would take several bytes each.
  EXPECT_NE(text.find("    Caption = 'Zo'#235' '#150' 5 '#128\r\n"), std::string::npos) << text;
  // Type byte 6 is a short string, followed by its length of 9, one byte per character. The
  // literal is split after \x07 because the C of Caption would otherwise count as a hex digit.
  EXPECT_NE(binary.find(std::string("\x07" "Caption\x06\x09Zo\xEB \x96 5 \x80")), std::string::npos);
  EXPECT_EQ(CaptionRead(text), zoe);
  EXPECT_EQ(CaptionRead(binary), zoe);

  // "Zoë – Łódź", as a UTF-8 program writes it.
  const std::string wideText = "object Form1: TTestRoot\r\n  object Item: TTestItem\r\n"
                               "    Caption = 'Zo'#235' '#8211' '#321#243'd'#378\r\n  end\r\nend\r\n";
  Classes::TMemoryStream in, wideBinary, back;
  in.WriteBuffer(wideText);
  in.SetPosition(0);
  // This conversion works on the form's own notation and needs no component, so it must give the
  // same result in both code pages.
  FormData::ObjectTextToBinary(in, wideBinary);
  // Type byte 0x12 marks a wide string, then comes a four-byte count of 10 and ten little-endian
  // units: \x41\x01 is U+0141, the 321 of the text form. In all that is 8 + 1 + 4 + 20 = 33 bytes,
  // passed explicitly because many are zero.
  const std::string units("\x07" "Caption\x12\x0A\0\0\0Z\0o\0\xEB\0 \0\x13\x20 \0\x41\x01\xF3\0d\0\x7A\x01", 33);
  EXPECT_NE(wideBinary.DataString().find(units), std::string::npos) << "a wide string of ten units";
  wideBinary.SetPosition(0);
  FormData::ObjectBinaryToText(wideBinary, back);
  EXPECT_EQ(back.DataString(), wideText);
  // Reading into a component needs the characters in the code page, so from here on the two runs
  // differ.
  if (CodePageTesting::IsUtf8()) {
    const std::string lodz = Text(u8"Zoë – Łódź");
    EXPECT_EQ(CaptionRead(wideText), lodz);
    EXPECT_EQ(CaptionRead(std::string(wideBinary.DataString())), lodz);
    auto [againText, againBinary] = FormsOf(lodz);
    EXPECT_EQ(againText, wideText);
    EXPECT_NE(againBinary.find(units), std::string::npos);
    // Bytes that are no UTF-8 stay as they are in the binary form; the text form names
    // them by their codes, which read back as Windows-1252's characters.
    auto [rawText, rawBinary] = FormsOf("Bj\xF6rn");
    EXPECT_EQ(CaptionRead(rawBinary), "Bj\xF6rn");
    EXPECT_EQ(CaptionRead(rawText), Text(u8"Björn"));
  } else {
    // Windows-1252 cannot hold it: the form is refused, naming the place and the character.
    for (const std::string& form : {wideText, std::string(wideBinary.DataString())}) {
      try {
        CaptionRead(form);
        ADD_FAILURE() << "read with a character lost";
      } catch (const EReadError& E) {
        // The ë and the dash before it exist in Windows-1252, so the message names Ł, the first
        // character that does not.
        EXPECT_EQ(E.Message(), "Error reading Item.Caption: The text holds U+0141, a character that Windows-1252 lacks");
      }
    }
  }
}

TEST(ClassesTest, AComponentThatIsNoControlKeepsItsPlaceOnTheFormAsLeftAndTop) {
  RegisterTestClasses();
  // As the form designer writes them: Left and Top after the published properties.
  const std::string file =
      "object Form1: TTestRoot\r\n"
      "  object A: TTestItem\r\n"
      "    Count = 5\r\n"
      "    Left = 40\r\n"
      "    Top = 300\r\n"
      "  end\r\n"
      "  object B: TTestItem\r\n"
      "    Top = 8\r\n"
      "  end\r\n"
      "  object Plain: TTestControl\r\n"
      "    Left = 8\r\n"
      "  end\r\n"
      "end\r\n";
  Classes::TMemoryStream input;
  input.WriteBuffer(file.data(), static_cast<std::int64_t>(file.size()));
  input.SetPosition(0);
  TTestRoot root(nullptr);
  ReadComponentFromStream(input, root);
  auto* a = dynamic_cast<TTestItem*>(root.FindComponent("A"));
  auto* b = dynamic_cast<TTestItem*>(root.FindComponent("B"));
  auto* plain = root.FindComponent("Plain");
  ASSERT_TRUE(a && b && plain);
  EXPECT_EQ(a->Count(), 5);
  // Top goes into the upper 16 bits and Left into the lower: 300 * 65536 + 40 = 19660840.
  EXPECT_EQ(a->DesignInfo(), (300 << 16) | 40);
  // The file gives no Left here, so the lower half stays 0, and the writer below leaves that line
  // out again.
  EXPECT_EQ(b->DesignInfo(), 8 << 16);
  EXPECT_EQ(plain->DesignInfo(), 0) << "a control's Left is its published property";

  Classes::TMemoryStream again;
  WriteComponentToStream(root, again, true);
  // Both places come back after the published properties, so reading and writing a designed form
  // does not change it.
  EXPECT_EQ(again.DataString(), file);
}

// Pages appear in the order of their first registration and are not sorted. Adding to an existing
// page appends to it.
TEST(ClassesTest, ThePaletteKeepsPagesAndClassesInRegistrationOrder) {
  const TypInfo::TClassInfo* item = &TTestItem::StaticClassInfo();
  const TypInfo::TClassInfo* special = &TTestSpecialItem::StaticClassInfo();
  const TypInfo::TClassInfo* control = &TTestControl::StaticClassInfo();
  RegisterComponents("Second", {item});
  RegisterComponents("First", {control});
  RegisterComponents("Second", {special, item});  // a class already on the palette stays where it is
  std::vector<TPalettePage> pages = PalettePages();
  // The registry is shared by the whole program, so this count holds only while no other test here
  // registers components.
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].Name, "Second");
  EXPECT_EQ(pages[0].Classes, (std::vector<const TypInfo::TClassInfo*>{item, special}));
  EXPECT_EQ(pages[1].Name, "First");
  EXPECT_EQ(pages[1].Classes, std::vector<const TypInfo::TClassInfo*>{control});
  EXPECT_EQ(GetClass("TTestControl"), control);  // the palette's classes are known to the reader
}

// ---- Collections

namespace {

// An item that reports its changes to its collection. It brings a default, a nested font and a
// reference, so the tests cover the same kinds of property inside a collection as on a component.
class TTestColumn : public TCollectionItem {
public:
  static const TypInfo::TClassInfo& StaticClassInfo() {
    static const TypInfo::TClassInfo info = TypInfo::TPublish<TTestColumn>("TTestColumn", &TCollectionItem::StaticClassInfo())
        .Property("Caption", &TTestColumn::Caption, &TTestColumn::SetCaption)
        .Property("Width", &TTestColumn::Width, &TTestColumn::SetWidth).Default(64)
        .Property("Font", &TTestColumn::Font, &TTestColumn::SetFont)
        .Property("Link", &TTestColumn::Link, &TTestColumn::SetLink);
    return info;
  }
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  using TCollectionItem::TCollectionItem;
  std::string Caption() const { return FCaption; }
  // Stores the value before reporting, because the collection reads the new caption when it is
  // told. False says that this item alone changed.
  void SetCaption(const std::string& V) {
    FCaption = V;
    Changed(false);
  }
  std::int32_t Width() const { return FWidth; }
  void SetWidth(std::int32_t V) {
    // Checked before anything is stored, so a refused width leaves the old one in place and no
    // change is reported.
    if (V < 0) throw SysUtils::Exception("A width is never negative");
    FWidth = V;
    Changed(false);
  }
  TTestFont* Font() { return &FFont; }
  // Takes over the name alone. Height and style keep their values.
  void SetFont(TTestFont* V) { FFont.SetName(V->Name()); }
  TTestItem* Link() const { return FLink; }
  void SetLink(TTestItem* V) { FLink = V; }

private:
  std::string FCaption;
  std::int32_t FWidth = 64;
  TTestFont FFont;
  TTestItem* FLink = nullptr;
};

// Notes each change it is told of: the item's caption, or "*" for the whole collection.
class TTestColumns : public TCollection {
public:
  static const TypInfo::TClassInfo& StaticClassInfo() {
    static const TypInfo::TClassInfo info = TypInfo::TPublish<TTestColumns>("TTestColumns", &TCollection::StaticClassInfo());
    return info;
  }
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  // Hands the base the function that makes its items. Items made through it are TTestColumn, which
  // the casts in Column and Update rely on.
  TTestColumns() : TCollection(&MakeItem<TTestColumn>) {}
  TTestColumn* Column(int Index) const { return static_cast<TTestColumn*>(Items(Index)); }
  std::string Log;

protected:
  // A null item stands for a change to the collection as a whole, such as adding, moving or
  // deleting.
  void Update(TCollectionItem* Item) override { Log += Item ? static_cast<TTestColumn*>(Item)->Caption() + " " : "* "; }
};

class TTestTable : public TComponent {
public:
  // Tail comes after Columns on purpose of the order of storage: a reader that lost its place in
  // the items would miss it.
  static const TypInfo::TClassInfo& StaticClassInfo() {
    static const TypInfo::TClassInfo info = TypInfo::TPublish<TTestTable>("TTestTable", &TComponent::StaticClassInfo())
        .Property("Columns", &TTestTable::Columns, &TTestTable::SetColumns).Stored(&TTestTable::IsColumnsStored)
        .Property("Tail", &TTestTable::Tail, &TTestTable::SetTail).Default(0);
    return info;
  }
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  using TComponent::TComponent;
  TTestColumns* Columns() { return &FColumns; }
  // Copies the items of the argument into the table's own collection, which stays the same object.
  void SetColumns(TTestColumns* V) { FColumns.Assign(V); }
  // Without this rule an empty collection would still have its say in the file. With it, the
  // property disappears.
  bool IsColumnsStored() const { return FColumns.Count() > 0; }
  std::int32_t Tail() const { return FTail; }
  void SetTail(std::int32_t V) { FTail = V; }

private:
  TTestColumns FColumns;
  std::int32_t FTail = 0;
};

}  // namespace

TEST(ClassesTest, CollectionsOwnTheirItemsAndTellOfChangesOnceTheyAreWhole) {
  auto columns = std::make_unique<TTestColumns>();
  auto* a = static_cast<TTestColumn*>(columns->Add());
  a->SetCaption("a");
  auto* b = static_cast<TTestColumn*>(columns->Add());
  b->SetCaption("b");
  // Adding reports the whole collection and setting the caption reports the item, so two rounds
  // give four entries.
  EXPECT_EQ(columns->Log, "* a * b ");
  EXPECT_EQ(a->ID(), 0);
  EXPECT_EQ(b->ID(), 1);

  columns->Log.clear();
  b->SetIndex(0);
  EXPECT_EQ(columns->Column(0), b);
  EXPECT_EQ(a->Index(), 1);
  // Between these two calls changes are held back, so a caption and an added item together give
  // one entry and not two.
  columns->BeginUpdate();
  a->SetCaption("A");
  columns->Add();
  columns->EndUpdate();
  EXPECT_EQ(columns->Log, "* * ");  // the move, then the update as a whole
  EXPECT_EQ(columns->Count(), 3);

  columns->Log.clear();
  delete a;  // an item destroyed leaves its collection
  EXPECT_EQ(columns->Count(), 2);
  EXPECT_EQ(columns->Log, "* ");
  // With two items left, index 2 is the first one outside.
  EXPECT_THROW(columns->Items(2), EListError);
  // Taken out of its collection, the item no longer has an owner, so the test has to delete it.
  b->SetCollection(nullptr);
  EXPECT_EQ(b->Index(), -1);
  delete b;
  columns->Clear();
  EXPECT_EQ(columns->Count(), 0);
  columns.reset();  // frees whatever it still holds
}

TEST(ClassesTest, ACollectionPropertyIsStoredAsItsItemsAndReadBackInTheirPlace) {
  RegisterClasses({&TTestTable::StaticClassInfo(), &TTestItem::StaticClassInfo()});
  TTestRoot root(nullptr);
  root.SetName("Form1");
  auto* target = new TTestItem(&root);
  target->SetName("Target");
  auto* table = new TTestTable(&root);
  table->SetName("Table");
  // Differs from the default, so a line follows the collection in the file and shows that reading
  // goes on correctly after it.
  table->SetTail(2);
  auto* first = static_cast<TTestColumn*>(table->Columns()->Add());
  first->SetCaption("Name");
  first->Font()->SetName("Arial");
  first->SetLink(target);
  // Keeps its empty caption, so Width is the first property stored for this item. The failing case
  // below depends on that.
  static_cast<TTestColumn*>(table->Columns()->Add())->SetWidth(40);
  auto* empty = new TTestTable(&root);  // its rule says: not stored
  empty->SetName("Empty");

  Classes::TMemoryStream text;
  WriteComponentToStream(root, text, true);
  // The first item has no Width line because 64 is the default. Both items write the full font,
  // which has no defaults, and the last end carries the closing bracket.
  EXPECT_EQ(text.DataString(),
            "object Form1: TTestRoot\r\n"
            "  object Target: TTestItem\r\n"
            "  end\r\n"
            "  object Table: TTestTable\r\n"
            "    Columns = <\r\n"
            "      item\r\n"
            "        Caption = 'Name'\r\n"
            "        Font.Height = -11\r\n"
            "        Font.Name = 'Arial'\r\n"
            "        Font.Style = []\r\n"
            "        Link = Target\r\n"
            "      end\r\n"
            "      item\r\n"
            "        Width = 40\r\n"
            "        Font.Height = -11\r\n"
            "        Font.Name = 'MS Sans Serif'\r\n"
            "        Font.Style = []\r\n"
            "      end>\r\n"
            "    Tail = 2\r\n"
            "  end\r\n"
            "  object Empty: TTestTable\r\n"
            "  end\r\n"
            "end\r\n");

  Classes::TMemoryStream binary;
  WriteComponentToStream(root, binary, false);
  for (Classes::TMemoryStream* file : {&text, &binary}) {
    SCOPED_TRACE(file == &text ? "text" : "binary");
    file->SetPosition(0);
    TTestRoot copy(nullptr);
    ReadComponentFromStream(*file, copy);
    auto* t = dynamic_cast<TTestTable*>(copy.FindComponent("Table"));
    ASSERT_TRUE(t);
    ASSERT_EQ(t->Columns()->Count(), 2);
    EXPECT_EQ(t->Columns()->Column(0)->Caption(), "Name");
    EXPECT_EQ(t->Columns()->Column(0)->Font()->Name(), "Arial");
    // A reference inside an item is resolved against the new form, just as one on a component is.
    EXPECT_EQ(t->Columns()->Column(0)->Link(), copy.FindComponent("Target"));
    EXPECT_EQ(t->Columns()->Column(1)->Width(), 40);
    EXPECT_EQ(t->Tail(), 2);
    // Read items take the place of those there were, and are told of once, as a whole.
    EXPECT_EQ(t->Columns()->Log, "* ");
  }

  // A failing item names its place in the collection.
  TFormObject data = WriteComponentData(root);
  // Child 1 is Table, its entry 0 is Columns, and entry 0 of the second item is Width. The
  // negative value makes the setter throw.
  data.Children[1].Properties[0].Value.Items[1].Properties[0].Value = Int(-1);
  TTestRoot broken(nullptr);
  try {
    ReadComponentData(data, broken);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    // The index counts from zero, so the second item is [1], and the setter's own text stands
    // after the path.
    EXPECT_EQ(e.Message(), "Error reading Table.Columns[1].Width: A width is never negative");
  }
}
