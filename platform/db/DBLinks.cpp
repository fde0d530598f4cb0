// Data sources and data links: how controls follow a dataset and write to it.
#include <algorithm>

#include "DB.h"
#include "DBInternal.h"

namespace DB {

// ---- TDataSource

TDataSource::TDataSource(Classes::TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
  // Its owner may be going too (a form freeing its components): its handlers hear nothing
  // of the source's own end.
  FOnStateChange = {};
  FOnDataChange = {};
  FOnUpdateData = {};
  // The dataset first, so that the links turn inactive while they still have their source.
  SetDataSet(nullptr);
  while (!FDataLinks.empty()) {
    TDataLink* link = FDataLinks.back();
    FDataLinks.pop_back();
    link->FDataSource = nullptr;
  }
}

// Detaches from the old dataset before attaching to the new one. The early return keeps the source
// from being added twice to the same dataset.
void TDataSource::SetDataSet(TDataSet* Value) {
  if (Value == FDataSet) return;
  TDataSet* old = FDataSet;
  if (old) {
    old->RemoveDataSource(this);
    RemoveFreeNotification(old);
    // From one open dataset to another the links would otherwise stay active on the fields
    // of the first, which may be freed next: they turn inactive first, then active on the new.
    if (Value) {
      FDataSet = nullptr;
      UpdateState();
    }
  }
  FDataSet = Value;
  if (Value) {
    Value->AddDataSource(this);
    FreeNotification(Value);
  }
  // The links settle on the new dataset first; only then do both datasets recount their buffers. A
  // dataset that is being destroyed, as when Notification() leads here, is not asked to.
  UpdateState();
  if (old && !(old->ComponentState() & Classes::csDestroying)) old->UpdateBufferCount();
  if (Value) Value->UpdateBufferCount();
}

void TDataSource::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  UpdateState();
}

void TDataSource::Edit() {
  // Only a source in dsBrowse starts an edit, so a call during an edit or insert, or on a disabled
  // source, does nothing.
  if (FAutoEdit && FDataSet && FState == dsBrowse) FDataSet->Edit();
}

void TDataSource::Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == Classes::opRemove && AComponent == FDataSet) SetDataSet(nullptr);
}

void TDataSource::UpdateState() {
  TDataSetState state = FDataSet && FEnabled ? FDataSet->State() : dsInactive;
  // The links are told even when the source's own state stays the same, because each compares for
  // itself. They are up to date by the time OnStateChange runs.
  NotifyLinks(deUpdateState, 0);
  if (state == FState) return;
  FState = state;
  if (FOnStateChange) FOnStateChange(this);
}

void TDataSource::DataEvent(TDataEvent Event, std::intptr_t Info) {
  // State changes pass even while the source is disabled; all other events stop at the FEnabled
  // test below.
  if (Event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!FEnabled) return;
  // The handler runs before the links get the event and write their own data.
  if (Event == deUpdateRecord && FOnUpdateData) FOnUpdateData(this);
  NotifyLinks(Event, Info);
  switch (Event) {
    case deFieldChange:
    case deRecordChange:
      if (FOnDataChange) FOnDataChange(this, reinterpret_cast<TField*>(Info));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      // Info is no field here (for a scroll it is a distance), so the handler gets null.
      if (FOnDataChange) FOnDataChange(this, nullptr);
      break;
    default:
      break;
  }
}

void TDataSource::NotifyLinks(TDataEvent Event, std::intptr_t Info) {
  // A link may detach itself or another while handling the event; ForEachStill works on a copy and
  // skips those that have left.
  ForEachStill(FDataLinks, [&](TDataLink* l) { l->DataEvent(Event, Info); });
}

void TDataSource::AddDataLink(TDataLink* Link) { FDataLinks.push_back(Link); }

void TDataSource::RemoveDataLink(TDataLink* Link) { std::erase(FDataLinks, Link); }

const TypInfo::TClassInfo& TDataSource::StaticClassInfo() {
  using C = TDataSource;
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TDataSource", &Classes::TComponent::StaticClassInfo())
      .Property("AutoEdit", &C::AutoEdit, &C::SetAutoEdit).Default(true)
      .Property("DataSet", &C::DataSet, &C::SetDataSet)
      .Property("Enabled", &C::Enabled, &C::SetEnabled).Default(true)
      .Property("OnStateChange", &C::OnStateChange, &C::SetOnStateChange)
      .Property("OnDataChange", &C::OnDataChange, &C::SetOnDataChange)
      .Property("OnUpdateData", &C::OnUpdateData, &C::SetOnUpdateData);
  return info;
}

// ---- TDataLink

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() {
  // A destroyed link leaves its source; it hears nothing more itself.
  if (!FDataSource) return;
  // The dataset is read while the source is still set, and recounts its buffers only once this
  // link is off the list.
  TDataSet* dataSet = FDataSource->DataSet();
  FDataSource->RemoveDataLink(this);
  FDataSource = nullptr;
  if (dataSet) dataSet->UpdateBufferCount();
}

void TDataLink::SetDataSource(TDataSource* Value) {
  if (Value == FDataSource) return;
  // The old dataset has to be fetched before FDataSource changes, as it must recount its buffers
  // without this link.
  TDataSet* old = DataSet();
  if (FDataSource) FDataSource->RemoveDataLink(this);
  FDataSource = Value;
  if (Value) Value->AddDataLink(this);
  if (old) old->UpdateBufferCount();
  if (TDataSet* now = DataSet()) now->UpdateBufferCount();
  UpdateState();
}

void TDataLink::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  FReadOnly = Value;
  UpdateState();
}

void TDataLink::SetBufferCount(int Value) {
  // At least one row, or UpdateRange() would compute a lowest first row beyond the active one.
  Value = std::max(1, Value);
  if (Value == FBufferCount) return;
  FBufferCount = Value;
  if (TDataSet* d = DataSet()) d->UpdateBufferCount();
  if (FActive) UpdateRange(0);
}

int TDataLink::ActiveRecord() const {
  TDataSet* d = DataSet();
  // Row within this link's window: with the dataset's active buffer at 7 and FFirstRecord at 3,
  // the result is 4.
  return FActive && d ? d->FActiveRecord - FFirstRecord : 0;
}

void TDataLink::SetActiveRecord(int Value) {
  TDataSet* d = DataSet();
  // This moves the dataset's own active buffer, which its other links read too; a caller that only
  // wants to look at another row has to put the old value back.
  if (FActive && d) d->FActiveRecord = FFirstRecord + Value;
}

int TDataLink::RecordCount() const {
  TDataSet* d = DataSet();
  if (!FActive || !d) return 0;
  // With 10 buffers, a first row of 3 and a window of 5, 7 remain and the result is 5; with 3
  // buffers and a first row of 0 it is 3.
  return std::clamp(static_cast<int>(d->FBuffers.size()) - FFirstRecord, 0, FBufferCount);
}

bool TDataLink::Edit() {
  if (FDataSource && !FReadOnly) FDataSource->Edit();
  // FEditing is not set here but in UpdateState(), when the dataset's change of state comes back
  // through the source. A read-only link thus returns false even if the dataset is being edited.
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // While FUpdating is set, DataEvent() holds back RecordChanged(), so the link's own write does
  // not make it reload halfway.
  System::TRestore<bool> updating(FUpdating, true);
  UpdateData();
}

void TDataLink::UpdateState() {
  TDataSet* d = DataSet();
  bool active = FDataSource && FDataSource->Enabled() && d && d->Active();
  if (active != FActive) {
    FActive = active;
    if (active) {
      // The window is placed before ActiveChanged(), so that an override already finds valid rows.
      FFirstRecord = 0;
      UpdateRange(0);
    }
    ActiveChanged();
  }
  // FActive is tested first because d may be null on an inactive link.
  bool editing = FActive && !FReadOnly && IsEditing(d->State());
  if (editing != FEditing) {
    FEditing = editing;
    EditingChanged();
  }
}

int TDataLink::UpdateRange(int Shift) {
  TDataSet* d = DataSet();
  if (!d) return 0;
  int old = FFirstRecord;
  int size = static_cast<int>(d->FBuffers.size());
  int active = d->FActiveRecord;
  // The window must contain the active buffer and, where possible, not run past the last one. With
  // 10 buffers, a window of 5 and active at 7, the first row may lie from 3 to 5.
  int lowest = std::max(0, active - FBufferCount + 1);
  int highest = std::max(lowest, std::min(active, std::max(0, size - FBufferCount)));
  FFirstRecord = std::clamp(FFirstRecord - Shift, lowest, highest);
  // How far the rows move as this link sees them. In that example, with a first row of 3 and Shift
  // 1, the clamp holds it at 3 and the result is 1; with active at 6 it could follow to 2, and the
  // result would be 0.
  return FFirstRecord + Shift - old;
}

void TDataLink::DataEvent(TDataEvent Event, std::intptr_t Info) {
  if (Event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!FActive) return;
  switch (Event) {
    case deFieldChange:
    case deRecordChange:
      if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(Info));
      break;
    case deDataSetChange:
      UpdateRange(0);
      DataSetChanged();
      break;
    case deDataSetScroll:
      // Info is the dataset's shift; the link is told only what is left of it after its window has
      // followed.
      DataSetScrolled(UpdateRange(static_cast<int>(Info)));
      break;
    case deLayoutChange:
      UpdateRange(0);
      LayoutChanged();
      break;
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      // Info is the address of a field pointer here, not the field itself as in the change events.
      FocusControl(reinterpret_cast<TField**>(Info));
      break;
    default:
      break;
  }
}

void Initialization() {
  Classes::RegisterClasses({&TDataSource::StaticClassInfo(), &TStringField::StaticClassInfo(),
                            &TIntegerField::StaticClassInfo(), &TLargeintField::StaticClassInfo(),
                            &TFloatField::StaticClassInfo(), &TBooleanField::StaticClassInfo(),
                            &TDateTimeField::StaticClassInfo(), &TBlobField::StaticClassInfo(),
                            &TMemoField::StaticClassInfo(), &TGraphicField::StaticClassInfo()});
}

}  // namespace DB
