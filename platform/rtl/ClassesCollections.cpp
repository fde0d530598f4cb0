// Unit Classes: collections and their items.
#include <algorithm>

#include "Classes.h"

namespace Classes {

const TypInfo::TClassInfo& TCollectionItem::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TCollectionItem>("TCollectionItem", &TPersistent::StaticClassInfo());
  return info;
}

// The collection hears of the new item once it is whole: from Add, or from its maker.
TCollectionItem::TCollectionItem(TCollection* Collection) {
  // Passes a half-built item to InsertItem, which only stores the pointer and sets the item's back
  // link and FID; nothing is told of a change here.
  if (Collection) Collection->InsertItem(this);
}

TCollectionItem::~TCollectionItem() {
  if (FCollection) FCollection->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* Value) {
  if (Value == FCollection) return;
  // RemoveItem reports the change to the old collection itself, but InsertItem stays silent, so
  // the new one needs the explicit Changed below. The item also gets a new FID from the new
  // collection's counter.
  if (FCollection) FCollection->RemoveItem(this);
  if (Value) {
    Value->InsertItem(this);
    Value->Changed();
  }
}

int TCollectionItem::Index() const {
  if (!FCollection) return -1;
  auto& items = FCollection->FItems;
  return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int Value) {
  int current = Index();
  if (current < 0) return;
  auto& items = FCollection->FItems;
  // Out-of-range targets land on the first or last place. The target is the place after the move:
  // in A, B, C, D, moving A to 2 erases it, leaving B, C, D, and inserts it before D, giving B, C,
  // A, D.
  Value = std::clamp(Value, 0, static_cast<int>(items.size()) - 1);
  if (Value == current) return;
  items.erase(items.begin() + current);
  items.insert(items.begin() + Value, this);
  FCollection->Changed();
}

void TCollectionItem::Changed(bool AllItems) {
  if (!FCollection) return;
  if (AllItems)
    FCollection->Changed();
  else
    FCollection->ItemChanged(this);
}

const TypInfo::TClassInfo& TCollection::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TCollection>("TCollection", &TPersistent::StaticClassInfo());
  return info;
}

TCollection::TCollection(TItemFactory ItemFactory) : FItemFactory(ItemFactory) {}

TCollection::~TCollection() {
  // The items go without telling a collection that is half gone.
  FDestroying = true;
  // Holds back Changed and ItemChanged for the whole teardown, while FDestroying stops the report
  // in RemoveItem. The loop ends because each item's destructor takes it out of FItems.
  ++FUpdateCount;
  while (!FItems.empty()) delete FItems.back();
}

TCollectionItem* TCollection::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(SysUtils::Format("List index out of bounds (%d)", {Index}));
  return FItems[static_cast<std::size_t>(Index)];
}

TCollectionItem* TCollection::Add() {
  // The item puts itself at the end through its constructor.
  TCollectionItem* item = FItemFactory(this);
  // InsertItem reports nothing, so the announcement is made here, after the factory has returned
  // the finished item.
  Changed();
  return item;
}

// Items throws EListError on a bad index before anything is freed; the item's destructor then
// unlinks it and reports the change.
void TCollection::Delete(int Index) { delete Items(Index); }

void TCollection::Clear() {
  if (FItems.empty()) return;
  BeginUpdate();
  // Runs on an exception too, so the count raised by BeginUpdate is given back and the many
  // removals end in one Changed.
  System::TScopeExit end([this] { EndUpdate(); });
  while (!FItems.empty()) delete FItems.back();
}

void TCollection::BeginUpdate() { ++FUpdateCount; }

void TCollection::EndUpdate() {
  // Only the outermost EndUpdate reports, and it does so whether or not anything changed. A
  // surplus call with the count at zero is ignored.
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TCollection::Assign(const TPersistent* Source) {
  auto* source = dynamic_cast<const TCollection*>(Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  BeginUpdate();
  System::TScopeExit end([this] { EndUpdate(); });
  Clear();
  for (TCollectionItem* item : source->FItems) Add()->Assign(item);
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Changed() {
  // A null item tells Update that the collection as a whole changed; ItemChanged passes the one
  // item instead.
  if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::ItemChanged(TCollectionItem* Item) {
  if (FUpdateCount == 0) Update(Item);
}

void TCollection::InsertItem(TCollectionItem* Item) {
  FItems.push_back(Item);
  Item->FCollection = this;
  Item->FID = FNextID++;
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  std::erase(FItems, Item);
  Item->FCollection = nullptr;
  if (!FDestroying) Changed();
}

}  // namespace Classes
