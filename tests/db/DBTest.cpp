// The data layer's core through the in-memory dataset: what links hear and in which order,
// the window of buffers, navigation, editing, the field classes and their texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DB.h"
#include "MemData.h"
#include "RandomWalk.h"

using namespace DB;
using MemData::TMemoryDataSet;

namespace {

// A link that writes down what it hears, and what it sees of the dataset at that moment.
class TRecordingLink : public TDataLink {
public:
  // Entries stand in the order they were heard, and the tests compare their text literally, so a
  // changed wording here breaks the expectations. Tests clear the log after setting up, so that
  // only the step under test is left in it.
  std::vector<std::string> Log;
  bool ChainToBase = false;  // let the base versions chain, as a link replacing only RecordChanged does

protected:
  // Logged whatever ChainToBase says. The field count is read during the call, which tells the
  // cases apart: 3 while the closing dataset still has its fields, -1 when the link no longer
  // reaches a dataset.
  void ActiveChanged() override {
    Log.push_back("ActiveChanged(" + std::string(Active() ? "active" : "inactive") + ", " +
                  std::to_string(DataSet() ? DataSet()->FieldCount() : -1) + " fields)");
  }
  void DataSetChanged() override {
    // When chaining, the call leaves no entry of its own. The base version ends in
    // RecordChanged(nil), so that is what the log shows instead.
    if (ChainToBase) return TDataLink::DataSetChanged();
    Log.push_back("DataSetChanged");
  }
  void DataSetScrolled(int Distance) override {
    if (ChainToBase) return TDataLink::DataSetScrolled(Distance);
    Log.push_back("DataSetScrolled(" + std::to_string(Distance) + ")");
  }
  void LayoutChanged() override {
    if (ChainToBase) return TDataLink::LayoutChanged();
    Log.push_back("LayoutChanged");
  }
  // A null Field means the whole record may have changed, not one field; it is logged as "nil".
  void RecordChanged(TField* Field) override {
    Log.push_back("RecordChanged(" + (Field ? Field->FieldName() : std::string("nil")) + ")");
  }
  void EditingChanged() override { Log.push_back(std::string("EditingChanged(") + (Editing() ? "on" : "off") + ")"); }
  void UpdateData() override { Log.push_back("UpdateData"); }
  void CheckBrowseMode() override { Log.push_back("CheckBrowseMode"); }
  void FocusControl(TField** Field) override { Log.push_back("FocusControl(" + (*Field)->FieldName() + ")"); }
};

// A closed dataset with one data source attached. Root owns both and frees what a test has not
// deleted itself. It must stay the first member, because the initializers of the other two pass
// its address.
struct TFixture {
  Classes::TComponent Root{nullptr};
  TMemoryDataSet* Data = new TMemoryDataSet(&Root);
  TDataSource* Source = new TDataSource(&Root);

  // Leaves the dataset closed, so that a test can attach its links first and hear the opening.
  // Rows may be 0, which gives an empty dataset with the same three fields.
  explicit TFixture(int Rows = 5) {
    Data->SetName("Data");
    Data->AddFieldDef("ID", ftInteger);
    Data->AddFieldDef("Name", ftString, 10);
    Data->AddFieldDef("Notes", ftMemo);
    // IDs count from 1 while row indexes count from 0: the row at index 1 holds ID 2 and "Name2".
    for (int i = 1; i <= Rows; ++i)
      Data->AppendRow({std::int64_t{i}, "Name" + std::to_string(i), "Notes of " + std::to_string(i)});
    Source->SetDataSet(Data);
  }
  // Reads through the field, so it gives the ID of whichever record is active at the moment,
  // including one that a link has made active with SetActiveRecord.
  std::int64_t Id() const { return Data->FieldByName("ID")->AsLargeInt(); }
};

// Turns the outcome of Proc into text that one comparison can check. Only EDatabaseError is
// caught; another exception passes through and fails the test. A Proc that succeeds gives "(no
// error)", which matches no expected message.
std::string MessageOf(const std::function<void()>& Proc) {
  try {
    Proc();
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return "(no error)";
}

// Reads the stored rows directly, without moving the current record or needing the dataset open.
// Each ID must hold an integer: std::get throws on a null one.
std::vector<std::int64_t> Ids(const TMemoryDataSet& D) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < D.RowCount(); ++i) ids.push_back(std::get<std::int64_t>(D.Row(i)[0]));
  return ids;
}

}  // namespace

TEST(DBTest, ActiveChangedFollowsEveryChangeOfTheActiveState) {
  TFixture f;
  TRecordingLink link;
  link.SetDataSource(f.Source);
  EXPECT_TRUE(link.Log.empty());  // attached to a closed dataset: nothing changes

  f.Data->Open();  // after the fields exist
  f.Data->Close();  // before they go
  EXPECT_EQ(link.Log, (std::vector<std::string>{"ActiveChanged(active, 3 fields)", "ActiveChanged(inactive, 3 fields)"}));

  f.Data->Open();
  // The second opening has been covered above; only the attaching, detaching and enabling that
  // follow are to be compared.
  link.Log.clear();
  link.SetDataSource(nullptr);
  link.SetDataSource(f.Source);
  f.Source->SetDataSet(nullptr);
  f.Source->SetDataSet(f.Data);
  f.Source->SetEnabled(false);
  f.Source->SetEnabled(true);
  // Three pairs of off and on. Detaching the link, or the source from its dataset, leaves nothing
  // to count, hence -1. Disabling the source keeps the dataset within reach, so the link turns
  // inactive but still sees 3 fields.
  EXPECT_EQ(link.Log, (std::vector<std::string>{"ActiveChanged(inactive, -1 fields)", "ActiveChanged(active, 3 fields)",
                                                "ActiveChanged(inactive, -1 fields)", "ActiveChanged(active, 3 fields)",
                                                "ActiveChanged(inactive, 3 fields)", "ActiveChanged(active, 3 fields)"}));
}

TEST(DBTest, ADataSourceMovedFromOneOpenDataSetToAnotherMovesItsLinksToTheNewFields) {
  TFixture f;
  // Has one field against the three of the fixture's dataset, so the count in the log shows which
  // of the two the link was looking at.
  TMemoryDataSet* other = new TMemoryDataSet(&f.Root);
  other->AddFieldDef("Code", ftString, 4);
  other->AppendRow({std::string("A1")});
  f.Data->Open();
  other->Open();
  TRecordingLink link;
  link.SetDataSource(f.Source);
  // Attaching to an open dataset has already logged one activation, which is not part of the move.
  link.Log.clear();
  f.Source->SetDataSet(other);
  // Inactive on nothing, then active on the one field of the other dataset.
  EXPECT_EQ(link.Log, (std::vector<std::string>{"ActiveChanged(inactive, -1 fields)", "ActiveChanged(active, 1 fields)"}));
  delete f.Data;  // the first may go now: nothing holds its fields
  f.Data = nullptr;
  EXPECT_TRUE(link.Active());
  EXPECT_EQ(link.DataSet(), other);
}

TEST(DBTest, ADataSourceDestroyedFirstDropsItsDataSetThenItsLinks) {
  TFixture f;
  struct TWatchingLink : TRecordingLink {
    // Both pointers start at a value that no real object has and that is never dereferenced.
    // DataSetSeen can therefore only be null afterwards if ActiveChanged ran and stored it.
    TDataSource* SourceSeen = reinterpret_cast<TDataSource*>(1);
    TDataSet* DataSetSeen = reinterpret_cast<TDataSet*>(1);
    void ActiveChanged() override {
      SourceSeen = DataSource();
      DataSetSeen = DataSet();
    }
  } link;
  link.SetDataSource(f.Source);
  // The source's handlers, as a form that owns it has them; the form may be going first.
  struct THandlers : System::TObject {
    int Calls = 0;
    void StateChange(System::TObject*) { ++Calls; }
    void DataChange(System::TObject*, TField*) { ++Calls; }
  } handlers;
  f.Source->SetOnStateChange(System::MakeEvent<&THandlers::StateChange>(&handlers));
  f.Source->SetOnDataChange(System::MakeEvent<&THandlers::DataChange>(&handlers));
  f.Data->Open();
  // Shows that the handlers are connected; without this the count of 0 after the deletion would
  // prove nothing.
  EXPECT_GT(handlers.Calls, 0);
  handlers.Calls = 0;
  // The link is told while the source is being destroyed: its DataSet() is already null but its
  // DataSource() still set. Only afterwards does it lose the source too. The dataset itself stays
  // open.
  delete f.Source;
  EXPECT_EQ(handlers.Calls, 0);
  EXPECT_EQ(link.SourceSeen, f.Source);  // still attached while turning inactive
  EXPECT_EQ(link.DataSetSeen, nullptr);
  EXPECT_EQ(link.DataSource(), nullptr);
  EXPECT_FALSE(link.Active());
  EXPECT_TRUE(f.Data->Active());
}

TEST(DBTest, ADataSetDestroyedWhileOpenLeavesItsLinksInactive) {
  TFixture f;
  TRecordingLink link;
  link.SetDataSource(f.Source);
  f.Data->Open();
  link.Log.clear();
  // Destroying the open dataset counts as closing it: the link hears once, while all 3 fields
  // still exist. The source then forgets the dataset but keeps its link.
  delete f.Data;
  EXPECT_EQ(link.Log, (std::vector<std::string>{"ActiveChanged(inactive, 3 fields)"}));
  EXPECT_EQ(f.Source->DataSet(), nullptr);
  EXPECT_EQ(link.DataSource(), f.Source);

  // A destroyed link leaves its source.
  { TRecordingLink passing; passing.SetDataSource(f.Source); }
  // The one left is the link declared at the top of the test; the passing one took itself off the
  // list when its block ended.
  EXPECT_EQ(f.Source->DataLinkCount(), 1);
}

TEST(DBTest, EachOperationReachesTheLinksAsTheOrderPrescribes) {
  // One operation on a freshly opened dataset of five records, standing on the first, and the
  // exact notices a link must hear from it.
  struct TCase {
    const char* Name;
    std::function<void(TDataSet&)> Operation;
    std::vector<std::string> Heard;
  };
  // The order within a case matters. In Post, UpdateData comes first so that controls can hand
  // over what was typed, then edit mode ends, and only then is the data announced as changed. In
  // "Next at the end" the single DataSetChanged comes from Last; the Next after it moves nothing
  // and adds no notice.
  const std::vector<TCase> cases = {
      {"Next", [](TDataSet& d) { d.Next(); }, {"DataSetScrolled(1)"}},
      {"MoveBy", [](TDataSet& d) { d.MoveBy(3); }, {"DataSetScrolled(3)"}},
      {"Next at the end", [](TDataSet& d) { d.Last(); d.Next(); }, {"DataSetChanged"}},
      {"First", [](TDataSet& d) { d.First(); }, {"DataSetChanged"}},
      {"Refresh", [](TDataSet& d) { d.Refresh(); }, {"DataSetChanged"}},
      {"Edit", [](TDataSet& d) { d.Edit(); }, {"EditingChanged(on)", "RecordChanged(nil)"}},
      {"setting a field", [](TDataSet& d) { d.Edit(); d.FieldByName("Name")->SetAsString("X"); },
       {"EditingChanged(on)", "RecordChanged(nil)", "RecordChanged(Name)"}},
      {"Post", [](TDataSet& d) { d.Edit(); d.FieldByName("Name")->SetAsString("X"); d.Post(); },
       {"EditingChanged(on)", "RecordChanged(nil)", "RecordChanged(Name)", "UpdateData", "EditingChanged(off)",
        "DataSetChanged"}},
      {"Cancel", [](TDataSet& d) { d.Edit(); d.Cancel(); },
       {"EditingChanged(on)", "RecordChanged(nil)", "EditingChanged(off)", "DataSetChanged"}},
      {"Insert", [](TDataSet& d) { d.Insert(); }, {"CheckBrowseMode", "EditingChanged(on)", "DataSetChanged"}},
      {"Append", [](TDataSet& d) { d.Append(); }, {"CheckBrowseMode", "EditingChanged(on)", "DataSetChanged"}},
      {"Delete", [](TDataSet& d) { d.Delete(); }, {"DataSetChanged"}},
      {"a field hidden", [](TDataSet& d) { d.FieldByName("Notes")->SetVisible(false); }, {"LayoutChanged"}},
      {"a field moved", [](TDataSet& d) { d.FieldByName("Notes")->SetIndex(0); }, {"LayoutChanged"}},
      {"FocusControl", [](TDataSet& d) { d.FieldByName("Name")->FocusControl(); }, {"FocusControl(Name)"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new fixture and link for each case, so no position, edit state or hidden field carries
    // over into the next one.
    TFixture f;
    TRecordingLink link;
    link.SetDataSource(f.Source);
    f.Data->Open();
    link.Log.clear();
    c.Operation(*f.Data);
    // Moving and inserting ask the controls to leave edit mode first; the cases that list it check it.
    std::vector<std::string> heard = link.Log;
    // CheckBrowseMode is taken out only where the case does not list it. Insert and Append do list
    // it, so for them its place before EditingChanged is checked as well.
    if (std::find(c.Heard.begin(), c.Heard.end(), "CheckBrowseMode") == c.Heard.end())
      std::erase(heard, std::string("CheckBrowseMode"));
    EXPECT_EQ(heard, c.Heard);
  }
}

TEST(DBTest, ALinkThatReplacesOnlyRecordChangedHearsOfEveryChange) {
  TFixture f;
  TRecordingLink link;
  // Must be set before the steps below, since the flag is read at each call.
  link.ChainToBase = true;
  link.SetDataSource(f.Source);
  f.Data->Open();
  link.Log.clear();
  f.Data->Next();
  f.Data->First();
  f.Data->FieldByName("Name")->SetDisplayLabel("Label");
  f.Data->Edit();
  f.Data->FieldByName("Name")->SetAsString("Y");
  // These two notices do not chain to RecordChanged in the recording link, so they would stand
  // between the entries being compared.
  std::erase(link.Log, std::string("CheckBrowseMode"));
  std::erase(link.Log, std::string("EditingChanged(on)"));
  // One entry for each of the five steps: Next, First, the new label, Edit and the new value. Only
  // the last names a field; the others concern the whole record or the layout.
  EXPECT_EQ(link.Log, (std::vector<std::string>{"RecordChanged(nil)", "RecordChanged(nil)", "RecordChanged(nil)",
                                                "RecordChanged(nil)", "RecordChanged(Name)"}));
}

TEST(DBTest, DisabledControlsHearOnlyOfStateChangesThenOfEverythingAtOnce) {
  TFixture f;
  TRecordingLink link;
  link.SetDataSource(f.Source);
  f.Data->Open();
  link.Log.clear();
  f.Data->DisableControls();
  f.Data->Next();
  f.Data->Next();
  f.Data->FieldByName("ID")->SetVisible(false);
  EXPECT_TRUE(link.Log.empty());
  // Two moves and a hidden field come out as one notice. The layout change stands for all of them,
  // as it makes a link look at everything again. The moves themselves were not held back: the
  // current ID is 3.
  f.Data->EnableControls();
  EXPECT_EQ(link.Log, (std::vector<std::string>{"LayoutChanged"}));
  EXPECT_EQ(f.Id(), 3);

  link.Log.clear();
  f.Data->DisableControls();
  f.Data->Close();  // closing still tells the links, while the fields exist
  EXPECT_EQ(link.Log, (std::vector<std::string>{"ActiveChanged(inactive, 3 fields)"}));
  // Each DisableControls needs its EnableControls, also when the dataset was closed in between.
  f.Data->EnableControls();
}

TEST(DBTest, TheWindowFollowsTheLargestLinkAndLinksSeeTheirOwnPart) {
  TFixture f(10);
  TRecordingLink grid, view;
  // The grid asks for four rows and the view keeps the default of one. The dataset holds one
  // window for both, as large as the largest request.
  grid.SetBufferCount(4);
  grid.SetDataSource(f.Source);
  view.SetDataSource(f.Source);
  f.Data->Open();
  EXPECT_EQ(f.Data->BufferCount(), 4);
  EXPECT_EQ(grid.RecordCount(), 4);
  EXPECT_EQ(view.RecordCount(), 1);

  // The window holds IDs 1 to 4 and the current record moves to index 2 in it. The view shows a
  // single row, so its part follows the current record and its own index stays 0.
  f.Data->MoveBy(2);
  EXPECT_EQ(grid.ActiveRecord(), 2);
  EXPECT_EQ(view.ActiveRecord(), 0);
  grid.Log.clear();
  // From index 2 the target is index 5, but the last row is index 3. The window therefore slides
  // by 5 - 3 = 2 and holds IDs 3 to 6, with ID 6 current on the bottom row. A link is told how far
  // the window slid, not how far the record moved.
  f.Data->MoveBy(3);  // past the window's edge: it moves by two
  std::erase(grid.Log, std::string("CheckBrowseMode"));
  EXPECT_EQ(grid.Log, (std::vector<std::string>{"DataSetScrolled(2)"}));
  EXPECT_EQ(grid.ActiveRecord(), 3);
  EXPECT_EQ(f.Id(), 6);

  // A grid paints its rows by making each the active record for a moment.
  std::vector<std::int64_t> painted;
  int saved = grid.ActiveRecord();
  for (int row = 0; row < grid.RecordCount(); ++row) {
    grid.SetActiveRecord(row);
    painted.push_back(f.Id());
  }
  // Painting changes what the fields read, so the saved row has to be put back. Here the loop
  // happens to end on the saved row, index 3; with any other current row the dataset would be left
  // on the last one painted.
  grid.SetActiveRecord(saved);
  EXPECT_EQ(painted, (std::vector<std::int64_t>{3, 4, 5, 6}));
  EXPECT_EQ(f.Id(), 6);

  f.Data->Last();
  EXPECT_EQ(grid.ActiveRecord(), 3);
  EXPECT_EQ(grid.RecordCount(), 4);
  grid.SetBufferCount(20);  // more rows than records: all of them, the current one kept
  EXPECT_EQ(grid.RecordCount(), 10);
  EXPECT_EQ(grid.ActiveRecord(), 9);
  EXPECT_EQ(f.Id(), 10);
  // Shrinking must not lose the current record: of the ten rows the window keeps IDs 9 and 10, and
  // the current one moves from index 9 to index 1.
  grid.SetBufferCount(2);
  EXPECT_EQ(grid.RecordCount(), 2);
  EXPECT_EQ(grid.ActiveRecord(), 1);
  EXPECT_EQ(f.Id(), 10);
}

TEST(DBTest, NavigationAtBothEnds) {
  TFixture f(3);
  f.Data->Open();
  EXPECT_TRUE(f.Data->Bof());
  EXPECT_FALSE(f.Data->Eof());
  // A move before the first record is no error; it leaves the record and Bof as they were.
  f.Data->Prior();
  EXPECT_TRUE(f.Data->Bof());
  EXPECT_EQ(f.Id(), 1);
  // MoveBy returns the distance really covered: from record 1 of 3 it can go only 2 forward, and
  // then 2 back. Running into an end sets Eof or Bof.
  EXPECT_EQ(f.Data->MoveBy(10), 2);
  EXPECT_TRUE(f.Data->Eof());
  EXPECT_FALSE(f.Data->Bof());
  EXPECT_EQ(f.Id(), 3);
  EXPECT_EQ(f.Data->MoveBy(-10), -2);
  EXPECT_TRUE(f.Data->Bof());
  f.Data->Last();
  EXPECT_TRUE(f.Data->Eof());
  EXPECT_EQ(f.Data->RecNo(), 3);
  EXPECT_EQ(f.Data->RecordCount(), 3);

  // Every record once, forwards and backwards, as a loop over the dataset reads them.
  std::vector<std::int64_t> seen;
  // Standing on the last record after a plain Next does not yet set Eof; only the Next that cannot
  // move does. That is why the loop body still sees ID 3. The backward loop relies on the same
  // rule for Bof and ID 1.
  for (f.Data->First(); !f.Data->Eof(); f.Data->Next()) seen.push_back(f.Id());
  for (f.Data->Last(); !f.Data->Bof(); f.Data->Prior()) seen.push_back(f.Id());
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3, 3, 2, 1}));

  // With no records both ends are true at once, moves do nothing and fields read as null. Only
  // Delete, which needs a record, throws.
  TFixture empty(0);
  empty.Data->Open();
  EXPECT_TRUE(empty.Data->Bof() && empty.Data->Eof() && empty.Data->IsEmpty());
  empty.Data->Next();
  empty.Data->Last();
  EXPECT_TRUE(empty.Data->FieldByName("Name")->IsNull());
  EXPECT_THROW(empty.Data->Delete(), EDatabaseError);

  // A dataset without fields still has records to move through.
  Classes::TComponent root(nullptr);
  // Declared after its owner, so it is destroyed first and has left root by the time root frees
  // its components.
  TMemoryDataSet bare(&root);
  bare.AppendRow({});
  bare.AppendRow({});
  bare.Open();
  EXPECT_EQ(bare.FieldCount(), 0);
  EXPECT_EQ(bare.MoveBy(5), 1);
}

TEST(DBTest, EditingPostsAndCancels) {
  TFixture f;
  f.Data->Open();
  f.Data->Next();
  f.Data->Edit();
  f.Data->FieldByName("Name")->SetAsString("Changed");
  // Cancel brings back the stored values: "Name2" belongs to the second record, reached by the
  // Next above.
  f.Data->Cancel();
  EXPECT_EQ(f.Data->FieldByName("Name")->AsString(), "Name2");

  f.Data->Edit();
  f.Data->FieldByName("Name")->SetAsString("Changed");
  f.Data->Next();  // leaving a modified record posts it
  // Row(1) is the stored second record, so the value has reached the store and not just the edit
  // buffer. The move itself still takes place, to ID 3.
  EXPECT_EQ(std::get<std::string>(f.Data->Row(1)[1]), "Changed");
  EXPECT_EQ(f.Id(), 3);

  // ID 3 is current, at index 2, so the new row takes that index and ID 3 moves down. After Post
  // the new record is the current one.
  f.Data->Insert();  // before the current record
  f.Data->FieldByName("ID")->SetAsInteger(99);
  f.Data->Post();
  EXPECT_EQ(Ids(*f.Data), (std::vector<std::int64_t>{1, 2, 99, 3, 4, 5}));
  EXPECT_EQ(f.Id(), 99);
  EXPECT_EQ(f.Data->State(), dsBrowse);

  f.Data->Append();
  f.Data->Cancel();  // the last record is current again
  EXPECT_EQ(f.Id(), 5);
  f.Data->Append();
  // Dropping the untouched record makes ID 5 current again, and Prior then goes on to ID 4. The
  // count stays at 6.
  f.Data->Prior();  // an appended record left untouched is dropped on leaving it
  EXPECT_EQ(f.Data->RowCount(), 6);
  EXPECT_EQ(f.Id(), 4);

  f.Data->First();
  f.Data->Delete();  // then the next one is current
  EXPECT_EQ(f.Id(), 2);
  f.Data->Last();
  f.Data->Delete();  // the last: the one before it
  EXPECT_EQ(f.Id(), 4);
  EXPECT_EQ(Ids(*f.Data), (std::vector<std::int64_t>{2, 99, 3, 4}));

  // Outside edit mode fields refuse values; a read-only field refuses them always.
  EXPECT_THROW(f.Data->FieldByName("Name")->SetAsString("x"), EDatabaseError);
  // Tried in edit mode below, so that the refusal can only come from the field's own flag and not
  // from the state of the dataset.
  f.Data->FieldByName("Name")->SetReadOnly(true);
  f.Data->Edit();
  EXPECT_THROW(f.Data->FieldByName("Name")->SetAsString("x"), EDatabaseError);
  EXPECT_FALSE(f.Data->FieldByName("Name")->CanModify());
  f.Data->Cancel();
  // A read-only dataset refuses to enter the editing states at all, so no field is ever reached.
  f.Data->SetReadOnly(true);
  EXPECT_THROW(f.Data->Edit(), EDatabaseError);
  EXPECT_THROW(f.Data->Insert(), EDatabaseError);
}

TEST(DBTest, AFailedPostKeepsTheRecordInItsState) {
  TFixture f;
  f.Data->Open();
  // Insert leaves ID null and only Name is filled in, so the check for required fields stops Post
  // before a row is written. The user can then supply the value and post again: the state is still
  // dsInsert and the typed name is kept.
  f.Data->FieldByName("ID")->SetRequired(true);
  f.Data->Insert();
  f.Data->FieldByName("Name")->SetAsString("Typed");
  try {
    f.Data->Post();
    // Reached only if Post does not throw. It is a fatal failure and leaves the test at once.
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'ID' must have a value");
  }
  EXPECT_EQ(f.Data->State(), dsInsert);
  EXPECT_EQ(f.Data->FieldByName("Name")->AsString(), "Typed");
  EXPECT_EQ(f.Data->RowCount(), 5);
}

TEST(DBTest, APostWrittenButNotReadBackSaysItWasWritten) {
  // An engine that writes, then cannot read (its connection gone after the commit).
  class TFailingReads : public TMemoryDataSet {
  public:
    using TMemoryDataSet::TMemoryDataSet;
    // Off at first, so that opening and starting the edit can read the record normally.
    bool Fail = false;

  protected:
    // Fails every read on demand while writes go on through the in-memory dataset, which separates
    // the two halves of a Post.
    std::vector<TRecordBuffer> FetchRecords(TFetchOrigin Origin, const TBookmark* From, int Count) override {
      if (Fail) throw EDatabaseError("the connection was lost");
      return TMemoryDataSet::FetchRecords(Origin, From, Count);
    }
  };
  TFixture f;
  TFailingReads data(&f.Root);
  data.SetName("Failing");
  data.AddFieldDef("ID", ftInteger);
  data.AppendRow({std::int64_t{1}});
  f.Source->SetDataSet(&data);
  TRecordingLink link;
  link.SetDataSource(f.Source);
  data.Open();
  data.Edit();
  data.FieldByName("ID")->SetAsInteger(2);
  // Switched on after the edit has begun, so the first read to fail is the one that follows the
  // write.
  data.Fail = true;
  link.Log.clear();
  // The message starts with the dataset's name and ends with the original cause, and says in
  // between that the value is stored. A caller who took this for a failed write might post the
  // same change twice.
  EXPECT_EQ(MessageOf([&] { data.Post(); }), "Failing: The record was written, but reading it back failed: the connection was lost");
  EXPECT_EQ(std::get<std::int64_t>(data.Row(0)[0]), 2);
  EXPECT_EQ(data.State(), dsBrowse);
  // The links hear the same as after a Post that went well, so no control stays in edit mode.
  EXPECT_EQ(link.Log, (std::vector<std::string>{"UpdateData", "EditingChanged(off)", "DataSetChanged"}));
  link.SetDataSource(nullptr);
}

TEST(DBTest, FieldClassesAndTheirTexts) {
  Classes::TComponent root(nullptr);
  TMemoryDataSet d(&root);
  d.AddFieldDef("S", ftString, 5);
  d.AddFieldDef("I", ftInteger);
  d.AddFieldDef("L", ftLargeint);
  d.AddFieldDef("F", ftFloat);
  d.AddFieldDef("B", ftBoolean);
  d.AddFieldDef("D", ftDateTime);
  d.AddFieldDef("Blob", ftBlob);
  d.AddFieldDef("Memo", ftMemo);
  d.AddFieldDef("Pic", ftGraphic);
  d.AppendRow({"A&B", std::int64_t{-7}, std::int64_t{1} << 40, 0.1, std::int64_t{1}, EncodeDateTime(2024, 3, 5, 14, 30),
               std::string("\x01\x02", 2), "line one\r\nline two", "BM..."});
  // Nine default values, one per field defined above, make a record of nulls. The next row holds
  // empty strings and zeros instead, which are not null.
  d.AppendRow(std::vector<TFieldValue>(9));
  d.AppendRow({"", std::int64_t{0}, std::int64_t{0}, 1e20, std::int64_t{0}, EncodeDateTime(1899, 12, 29, 6), "", "", ""});
  d.Open();

  // AsString and DisplayText are indexed by row: 0 has values, 1 is all null, 2 is empty or zero.
  struct TCase {
    const char* Field;
    const char* ClassName;
    std::string AsString[3];
    std::string DisplayText[3];
    Classes::TAlignment Alignment;
  };
  const TCase cases[] = {
      {"S", "TStringField", {"A&B", "", ""}, {"A&B", "", ""}, Classes::taLeftJustify},
      {"I", "TIntegerField", {"-7", "", "0"}, {"-7", "", "0"}, Classes::taRightJustify},
      {"L", "TLargeintField", {"1099511627776", "", "0"}, {"1099511627776", "", "0"}, Classes::taRightJustify},
      {"F", "TFloatField", {"0.1", "", "1E20"}, {"0.1", "", "1E20"}, Classes::taRightJustify},
      {"B", "TBooleanField", {"True", "", "False"}, {"True", "", "False"}, Classes::taLeftJustify},
      {"D", "TDateTimeField", {"2024-03-05 14:30:00", "", "1899-12-29 06:00:00"}, {"2024-03-05 14:30:00", "", "1899-12-29 06:00:00"},
       Classes::taLeftJustify},
      {"Blob", "TBlobField", {std::string("\x01\x02", 2), "", ""}, {"(BLOB)", "(Blob)", "(Blob)"}, Classes::taLeftJustify},
      {"Memo", "TMemoField", {"line one\r\nline two", "", ""}, {"(MEMO)", "(Memo)", "(Memo)"}, Classes::taLeftJustify},
      {"Pic", "TGraphicField", {"BM...", "", ""}, {"(GRAPHIC)", "(Graphic)", "(Graphic)"}, Classes::taLeftJustify},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Field);
    TField* field = d.FieldByName(c.Field);
    EXPECT_EQ(field->ClassName(), c.ClassName);
    EXPECT_EQ(field->Alignment(), c.Alignment);
    // Memo and graphic fields descend from TBlobField, so they count as blobs too.
    EXPECT_EQ(field->IsBlob(), field->InheritsFrom(TBlobField::StaticClassInfo()));
    d.First();
    for (int row = 0; row < 3; ++row, d.Next()) {
      SCOPED_TRACE(row);
      EXPECT_EQ(field->AsString(), c.AsString[row]);
      // Blob fields show a placeholder and not their content: capitals when there is data, mixed
      // case when there is none. An empty value and a null look the same here, and only IsNull
      // tells them apart.
      EXPECT_EQ(field->DisplayText(), c.DisplayText[row]);
      EXPECT_EQ(field->IsNull(), row == 1);
    }
  }
  d.First();
  EXPECT_EQ(d.FieldByName("I")->AsInteger(), -7);
  EXPECT_DOUBLE_EQ(d.FieldByName("F")->AsFloat(), 0.1);
  EXPECT_TRUE(d.FieldByName("B")->AsBoolean());
  // The value is 1 << 40, or 1099511627776. The field refuses to narrow it and does not return a
  // cut-off number.
  EXPECT_THROW(d.FieldByName("L")->AsInteger(), EDatabaseError);  // beyond 32 bits
  EXPECT_EQ(d.FieldByName("S")->DisplayWidth(), 5);

  // The display name and a handler's own text.
  TField* name = d.FieldByName("S");
  EXPECT_EQ(name->DisplayName(), "S");
  name->SetDisplayLabel("Company");
  EXPECT_EQ(name->DisplayName(), "Company");
  struct THandler : System::TObject {
    // Asks for AsString, which does not pass through this handler. Text or DisplayText would call
    // it again without end.
    void GetText(TField* Sender, std::string& Text, bool DisplayText) { Text = (DisplayText ? "shown " : "edited ") + Sender->AsString(); }
  } handler;
  name->SetOnGetText(System::MakeEvent<&THandler::GetText>(&handler));
  // DisplayText calls the handler with true and Text calls it with false, so one handler can show
  // a value one way and offer it for editing in another.
  EXPECT_EQ(name->DisplayText(), "shown A&B");
  EXPECT_EQ(name->Text(), "edited A&B");
}

TEST(DBTest, AValueThatDoesNotFitItsFieldIsRefusedByName) {
  Classes::TComponent root(nullptr);
  TMemoryDataSet d(&root);
  d.AddFieldDef("Code", ftString, 3);
  d.AddFieldDef("Count", ftInteger);
  d.AddFieldDef("Ratio", ftFloat);
  d.AddFieldDef("Done", ftBoolean);
  d.AddFieldDef("When", ftDateTime);
  d.Open();
  // All the cases share this one inserted record, which is never posted. Its fields start as null,
  // which the check after each case depends on.
  d.Insert();
  struct TCase {
    const char* Field;
    std::function<void(TField&)> Set;
    const char* Message;
  };
  const TCase cases[] = {
      {"Code", [](TField& f) { f.SetAsString("ABCD"); }, "Value too long for field 'Code': 4 characters where at most 3 fit"},
      {"Count", [](TField& f) { f.SetAsString("12x"); }, "'12x' is not a valid integer value for field 'Count'"},
      {"Count", [](TField& f) { f.SetAsLargeInt(std::int64_t{1} << 33); },
       "8589934592 is not a valid value for field 'Count'. The allowed range is -2147483648 to 2147483647"},
      {"Count", [](TField& f) { f.SetAsFloat(1.5); }, "'1.5' is not a valid integer value for field 'Count'"},
      {"Ratio", [](TField& f) { f.SetAsString("1,5"); }, "'1,5' is not a valid floating point value for field 'Ratio'"},
      {"Done", [](TField& f) { f.SetAsString("maybe"); }, "'maybe' is not a valid boolean value for field 'Done'"},
      {"When", [](TField& f) { f.SetAsString("2024-02-30"); }, "'2024-02-30' is not a valid date and time value for field 'When'"},
      {"When", [](TField& f) { f.SetAsBoolean(true); }, "Cannot access field 'When' as type Boolean"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    try {
      c.Set(*d.FieldByName(c.Field));
      ADD_FAILURE() << "accepted";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    // A refused value leaves nothing behind, not even a part of it: "ABCD" is not cut to "ABC".
    // The three cases for Count also rely on this, each finding the field null.
    EXPECT_TRUE(d.FieldByName(c.Field)->IsNull());
  }
  // Values at the edge of what is accepted: exactly 3 characters for a size of 3, blanks around a
  // number, an exponent, and "yes", which reads back as "True".
  d.FieldByName("Code")->SetAsString("ABC");
  d.FieldByName("Count")->SetAsString(" 42 ");
  d.FieldByName("Ratio")->SetAsString("2.5E-3");
  d.FieldByName("Done")->SetAsString("yes");
  d.FieldByName("When")->SetAsString("2024-03-05T10:00:00+02:00");
  EXPECT_EQ(d.FieldByName("Count")->AsInteger(), 42);
  EXPECT_DOUBLE_EQ(d.FieldByName("Ratio")->AsFloat(), 0.0025);
  EXPECT_EQ(d.FieldByName("Done")->AsString(), "True");
  EXPECT_EQ(d.FieldByName("When")->AsString(), "2024-03-05 08:00:00");  // taken to UTC
}

namespace {
// A picture of the test's own: remembers what it was loaded from.
class TTestPicture : public Classes::TPersistent, public Classes::IStreamPersist {
public:
  std::string Loaded;
  void LoadFromStream(Classes::TStream& Stream) override {
    // Takes what is left from the current position, not the whole stream, so it also works on a
    // stream that has already been read past a prefix.
    Loaded.resize(static_cast<std::size_t>(Stream.Size() - Stream.Position()));
    Stream.ReadBuffer(Loaded.data(), static_cast<std::int64_t>(Loaded.size()));
  }
  // Writes the same seven bytes whatever was loaded, so the test can tell a saved picture from a
  // loaded one.
  void SaveToStream(Classes::TStream& Stream) const override { Stream.WriteBuffer(std::string_view("BMsaved")); }
};
}  // namespace

TEST(DBTest, AGraphicFieldHandsItsPictureToAnyPersistentPicture) {
  Classes::TComponent root(nullptr);
  TMemoryDataSet d(&root);
  d.AddFieldDef("Pic", ftGraphic);
  // The length has to be given: the text contains zero bytes, and without it the string would end
  // at the first of them.
  std::string header("\x01\x00\x00\x01\x06\x00\x00\x00", 8);
  d.AppendRow({"BMbare"});
  d.AppendRow({header + "BMwith"});
  d.AppendRow({std::string("\x01\x00\x00\x01", 4) + "notBM"});  // looks like a header but holds no picture
  d.Open();
  auto* pic = static_cast<TGraphicField*>(d.FieldByName("Pic"));
  std::vector<std::string> loaded;
  for (d.First(); !d.Eof(); d.Next()) {
    TTestPicture picture;
    // TTestPicture has no Assign of its own, so the inherited one leaves the work to the field,
    // which supplies the stream. The eight header bytes before "BMwith" are dropped on the way;
    // the third value only begins like a header and arrives whole, all nine bytes.
    picture.Assign(pic);
    loaded.push_back(picture.Loaded);
  }
  EXPECT_EQ(loaded, (std::vector<std::string>{"BMbare", "BMwith", std::string("\x01\x00\x00\x01", 4) + "notBM"}));

  d.First();
  // A field takes values only in edit mode, and that holds for a picture assigned to it as well.
  d.Edit();
  TTestPicture source;
  pic->Assign(&source);
  EXPECT_EQ(pic->AsString(), "BMsaved");
  // Seven is the length of "BMsaved": the field stores what the picture wrote and puts no header
  // before it.
  EXPECT_EQ(pic->BlobSize(), 7);
}

TEST(DBTest, DatesAsText) {
  struct TCase {
    const char* Text;
    bool Valid;
    // The text after reading and writing back; not looked at when Valid is false. It differs from
    // the input where seconds are filled in or an offset is applied: 23:30 at -01:00 becomes 00:30
    // on the next day. A date without a time is written without one.
    const char* Written;
  };
  const TCase cases[] = {
      {"2024-03-05", true, "2024-03-05"},
      {"2024-03-05 14:30", true, "2024-03-05 14:30:00"},
      {"2024-03-05T14:30:15.250", true, "2024-03-05 14:30:15.250"},
      {"2024-03-05 23:30:00-01:00", true, "2024-03-06 00:30:00"},
      {"0001-01-01", true, "0001-01-01"},
      {"9999-12-31 23:59:59", true, "9999-12-31 23:59:59"},
      {"1899-12-29 06:00:00", true, "1899-12-29 06:00:00"},
      {"2023-02-29", false, ""},
      {"2024-3-5", false, ""},
      {"2024-03-05 25:00", false, ""},
      {"2024-03-05x", false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    System::TDateTime value = 0;
    ASSERT_EQ(TryTextToDateTime(c.Text, value), c.Valid);
    if (c.Valid) {
      EXPECT_EQ(DateTimeToText(value), c.Written);
    }
  }
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30), 0);
  // Before day 0 the whole part counts days backwards while the fraction still counts forwards
  // from midnight. 06:00 on the day before is -1 with a quarter day, written -1.25 and not -0.75.
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6), -1.25);
  EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 1, 1, 12), 36526.5);
}

TEST(DBTest, RandomWalksKeepTheWindowAndTheLinksInStep) {
  // The seeds are fixed, so a failing walk can be repeated from the number in the trace. seed % 12
  // gives 0 to 11 rows, and every twelfth walk starts on an empty dataset.
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TFixture f(static_cast<int>(seed % 12));
    f.Data->Open();
    // The IDs the dataset should hold, in order, kept apart from it as a plain list for the walk
    // to compare with.
    std::vector<std::int64_t> model;
    for (int i = 0; i < f.Data->RowCount(); ++i) model.push_back(std::get<std::int64_t>(f.Data->Row(i)[0]));
    // Starts far above the fixture's IDs, which reach 11 at most, so a number handed out here
    // never equals an existing one.
    std::int64_t next = 1000;
    RandomWalk::Walk(*f.Data, *f.Source, model, seed, {true, true, [&] { return next++; }});
    // A fatal failure inside Walk ends only the function it occurs in. Without this check the
    // remaining seeds would run on and bury the first failure.
    if (HasFatalFailure()) return;
  }
}
