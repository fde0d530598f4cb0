/*
 * Draws and runs two kinds of tabbed control: one keeps captions and a chosen index, the other a
 * list of pages and a pointer to the active one. Both lay out tabs by measuring captions, and
 * painting and mouse hits use the same rectangles, so they agree. FPages in the page control and
 * FPageControl in the sheet point at each other; InsertPage and RemovePage join and part them, and
 * ShowActivePage makes the pages' visibility follow FActivePage. Choosing a tab or page from code
 * raises no change events; the mouse and arrow keys raise them around the same setters.
 */
#include "ComCtrls.h"

#include <algorithm>

#include "ExtCtrls.h"
#include "Windows.h"

namespace ComCtrls {

namespace {

// A row of tabs from the left: the chosen one joins the area below, the others stand lower
// and darker.
void PaintTab(Graphics::TCanvas& Canvas, Windows::TRect R, const std::string& Caption, bool Chosen,
              Graphics::TColor Face) {
  // R is a copy, so lowering the top here leaves the caller's rectangle as it was.
  if (!Chosen) R.Top += 2;
  Canvas.Brush()->SetColor(Chosen ? Face : Graphics::clSilver);
  // The chosen tab is filled down to its last row, which wipes out the frame's top edge beneath
  // it; the others stop one row short and leave that edge standing.
  Canvas.FillRect(Windows::Rect(R.Left, R.Top, R.Right, R.Bottom - (Chosen ? 0 : 1)));
  Canvas.Pen()->SetColor(Graphics::clWhite);
  Canvas.MoveTo(R.Left, R.Bottom - 1);
  Canvas.LineTo(R.Left, R.Top);
  Canvas.LineTo(R.Right - 1, R.Top);
  Canvas.Pen()->SetColor(Graphics::clGray);
  Canvas.LineTo(R.Right - 1, R.Bottom - (Chosen ? 0 : 1));
  Canvas.Brush()->SetStyle(Graphics::bsClear);
  Windows::TRect text = Windows::Rect(R.Left + 8, R.Top, R.Right, R.Bottom);
  Windows::DrawText(Canvas.Handle(), Caption, text, Windows::DT_LEFT | Windows::DT_SINGLELINE | Windows::DT_VCENTER);
  // The next tab's FillRect uses this same brush, so the clear style must not outlast the caption.
  Canvas.Brush()->SetStyle(Graphics::bsSolid);
}

// The width of a tab: its caption without the access key's mark, and room around it.
int TabWidth(Graphics::TCanvas& Canvas, const std::string& Caption) {
  std::string shown;
  for (std::size_t i = 0; i < Caption.size(); ++i) {
    // The mark is skipped and the character after it kept: "&File" measures as "File" and "&&" as
    // "&". A lone mark at the end has nothing to skip to and is measured itself.
    if (Caption[i] == '&' && i + 1 < Caption.size()) ++i;
    shown += Caption[i];
  }
  // The 16 is the 8 pixels PaintTab leaves before the caption and as many after it.
  return Canvas.TextWidth(shown) + 16;
}

}  // namespace

// ---- TTabControl

const TypInfo::TClassInfo& TTabControl::StaticClassInfo() {
  // Built once, at the first call; a Default or Stored applies to the Property just before it.
  static const TypInfo::TClassInfo info =
      TypInfo::TPublish<TTabControl>("TTabControl", &Controls::TCustomControl::StaticClassInfo())
          .Property("Align", &TTabControl::Align, &TTabControl::SetAlign)
          .Default(Controls::alNone)
          .Property("Font", &TTabControl::Font, &TTabControl::SetFont)
          .Stored(&TTabControl::IsFontStored)
          .Property("ParentFont", &TTabControl::ParentFont, &TTabControl::SetParentFont)
          .Default(1)
          .Property("TabIndex", &TTabControl::TabIndex, &TTabControl::SetTabIndex)
          .Default(-1)
          .Property("TabOrder", &TTabControl::TabOrder, &TTabControl::SetTabOrder)
          .Default(-1)
          .Property("Tabs", &TTabControl::Tabs,
                    static_cast<void (TTabControl::*)(const Classes::TStrings*)>(&TTabControl::SetTabs))
          .Property("Visible", &TTabControl::Visible, &TTabControl::SetVisible)
          .Default(1)
          .Property("OnChange", &TTabControl::OnChange, &TTabControl::SetOnChange);
  return info;
}

TTabControl::TTabControl(Classes::TComponent* AOwner)
    : TCustomControl(AOwner), FTabs(std::make_unique<Classes::TStrings>()) {
  // Callers can change the list directly through Tabs(), so the index is kept in range from the
  // list's own event.
  FTabs->OnChange = System::MakeEvent<&TTabControl::TabsChanged>(this);
  FColor = Graphics::clBtnFace;
  FParentColor = false;
  SetBounds(0, 0, 289, 193);
}

// The event is unhooked first, so the list cannot call back into a control that is being
// destroyed.
TTabControl::~TTabControl() { FTabs->OnChange = {}; }

void TTabControl::TabsChanged(System::TObject*) {
  // With the last of three tabs chosen, dropping to two moves the index from 2 to 1; an emptied
  // list gives -1.
  if (FTabIndex >= FTabs->Count()) FTabIndex = FTabs->Count() - 1;
  if (FTabIndex < 0 && FTabs->Count() > 0 && !(ComponentState() & Classes::csLoading)) FTabIndex = 0;
  Invalidate();
}

int TTabControl::AddTab(std::string Caption) {
  int index = FTabs->Add(std::move(Caption));
  // The first tab is chosen here even while the form loads, when TabsChanged would leave the index
  // at -1.
  if (FTabIndex < 0) FTabIndex = 0;
  Invalidate();
  return index;
}

// Does not call OnChange; MouseDown does that for the user's choice. With three tabs, a value of 3
// means no tab is chosen.
void TTabControl::SetTabIndex(std::int32_t Value) {
  // While the form loads, the tabs may come after the index.
  if (Value < -1 || (Value >= FTabs->Count() && !(ComponentState() & Classes::csLoading))) Value = -1;
  if (Value == FTabIndex) return;
  FTabIndex = Value;
  Invalidate();
}

Windows::TRect TTabControl::TabRect(int Index) const {
  // TextWidth measures with the canvas's font, so the control's font must be in place before any
  // width is taken.
  Canvas()->SetFont(Font());
  int x = 2;
  for (int i = 0; i < FTabs->Count(); ++i) {
    int width = TabWidth(*Canvas(), (*FTabs)[i]);
    // Tabs follow one another from x = 2: with widths 40 and 50 the second one runs from 42 to 92.
    // An index that matches no tab falls through to the default rectangle.
    if (i == Index) return Windows::Bounds(x, 0, width, TabHeight);
    x += width;
  }
  return {};
}

int TTabControl::IndexOfTabAt(int X, int Y) const {
  for (int i = 0; i < FTabs->Count(); ++i) {
    Windows::TRect r = TabRect(i);
    // Right and bottom edges are left out, so the column where two tabs meet belongs to the
    // right-hand one alone.
    if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) return i;
  }
  return -1;
}

void TTabControl::Paint() {
  Graphics::TCanvas& canvas = *Canvas();
  canvas.SetFont(Font());
  Windows::TRect client = ClientRect();
  canvas.Brush()->SetColor(Color());
  canvas.FillRect(client);
  ExtCtrls::DrawBevel(canvas, Windows::Rect(0, TabHeight - 1, client.Right, client.Bottom), true);
  // The tabs must come after the frame, as the chosen one paints over the frame's top edge, which
  // lies in the last row of the tabs.
  for (int i = 0; i < FTabs->Count(); ++i) PaintTab(canvas, TabRect(i), (*FTabs)[i], i == FTabIndex, Color());
}

void TTabControl::MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) {
  if (Button == Controls::mbLeft) {
    int index = IndexOfTabAt(X, Y);
    if (index >= 0 && index != FTabIndex) {
      SetTabIndex(index);
      // The index is already set when the handler runs, so it can read the new TabIndex. A click
      // on the chosen tab does not get here.
      if (FOnChange) FOnChange(this);
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

// ---- TTabSheet

const TypInfo::TClassInfo& TTabSheet::StaticClassInfo() {
  using C = TTabSheet;
  // The page control gives a page its place and its showing: the form file keeps neither.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TTabSheet", &Controls::TCustomControl::StaticClassInfo())
        .Property("Left", &C::Left, &C::SetLeft).Stored(false)
        .Property("Top", &C::Top, &C::SetTop).Stored(false)
        .Property("Width", &C::Width, &C::SetWidth).Stored(false)
        .Property("Height", &C::Height, &C::SetHeight).Stored(false)
        .Property("Caption", &C::Caption, &C::SetCaption)
        .Property("DragMode", &C::DragMode, &C::SetDragMode).Default(Controls::dmManual)
        .Property("Enabled", &C::Enabled, &C::SetEnabled).Default(true)
        .Property("Font", &C::Font, &C::SetFont).Stored(&C::IsFontStored)
        .Property("PageIndex", &C::PageIndex, &C::SetPageIndex).Stored(false)
        .Property("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true)
        .Property("ParentShowHint", &C::ParentShowHint, &C::SetParentShowHint).Default(true)
        .Property("PopupMenu", &C::PopupMenu, &C::SetPopupMenu)
        .Property("ShowHint", &C::ShowHint, &C::SetShowHint).Stored(&C::IsShowHintStored)
        .Property("TabVisible", &C::TabVisible, &C::SetTabVisible).Default(true)
        .Property("OnDragDrop", &C::OnDragDrop, &C::SetOnDragDrop)
        .Property("OnDragOver", &C::OnDragOver, &C::SetOnDragOver)
        .Property("OnEndDrag", &C::OnEndDrag, &C::SetOnEndDrag)
        .Property("OnEnter", &C::OnEnter, &C::SetOnEnter)
        .Property("OnExit", &C::OnExit, &C::SetOnExit)
        .Property("OnMouseDown", &C::OnMouseDown, &C::SetOnMouseDown)
        .Property("OnMouseMove", &C::OnMouseMove, &C::SetOnMouseMove)
        .Property("OnMouseUp", &C::OnMouseUp, &C::SetOnMouseUp)
        .Property("OnStartDrag", &C::OnStartDrag, &C::SetOnStartDrag);
  return info;
}

TTabSheet::TTabSheet(Classes::TComponent* AOwner) : TCustomControl(AOwner) {
  FColor = Graphics::clBtnFace;
  // A page starts hidden; only its page control shows it, once it is active.
  SetVisible(false);
}

// Takes the page out of its control's list, which would otherwise keep a dangling pointer.
TTabSheet::~TTabSheet() { SetPageControl(nullptr); }

void TTabSheet::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  if (FPageControl) FPageControl->Invalidate();
}

// Leaves the old control before joining the new one, so a page is never in two lists. RemovePage
// and InsertPage set FPageControl themselves; null only detaches.
void TTabSheet::SetPageControl(TPageControl* Value) {
  if (Value == FPageControl) return;
  if (FPageControl) FPageControl->RemovePage(this);
  if (Value) Value->InsertPage(this);
}

Classes::TComponent* TTabSheet::GetParentComponent() const { return FPageControl; }

void TTabSheet::SetParentComponent(Classes::TComponent* Value) {
  // A parent that is not a page control, or is null, is ignored and the page stays where it was.
  if (auto* pages = dynamic_cast<TPageControl*>(Value)) SetPageControl(pages);
}

std::int32_t TTabSheet::PageIndex() const {
  if (!FPageControl) return -1;
  auto& pages = FPageControl->FPages;
  // A page with FPageControl set is in that control's list, so the search finds it.
  return static_cast<std::int32_t>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(std::int32_t Value) {
  if (!FPageControl) return;
  auto& pages = FPageControl->FPages;
  std::erase(pages, this);
  // The limit is taken after the page has been erased. With pages A, B, C, moving A to 5 leaves B,
  // C, limits the place to 2 and gives B, C, A.
  pages.insert(pages.begin() + std::clamp<std::ptrdiff_t>(Value, 0, static_cast<std::ptrdiff_t>(pages.size())), this);
  FPageControl->Invalidate();
}

void TTabSheet::SetTabVisible(bool Value) {
  if (Value == FTabVisible) return;
  // The flag must change before FindNextPage runs: its search ends at the starting page, and would
  // return this one if it still counted as visible. With no other visible tab, no page is active.
  FTabVisible = Value;
  if (!FPageControl) return;
  if (!Value && FPageControl->FActivePage == this) FPageControl->SetActivePage(FPageControl->FindNextPage(this, true));
  FPageControl->Invalidate();
}

// Counts visible tabs only, unlike PageIndex: with A, B, C and B's tab hidden, C has page index 2
// but tab index 1.
int TTabSheet::TabIndex() const {
  if (!FPageControl || !FTabVisible) return -1;
  std::vector<TTabSheet*> tabs = FPageControl->VisibleTabs();
  return static_cast<int>(std::find(tabs.begin(), tabs.end(), this) - tabs.begin());
}

void TTabSheet::Paint() {
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(ClientRect());
}

// ---- TPageControl

const TypInfo::TClassInfo& TPageControl::StaticClassInfo() {
  using C = TPageControl;
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TPageControl", &Controls::TCustomControl::StaticClassInfo())
        .Property("ActivePage", &C::ActivePage, &C::SetActivePage)
        .Property("Align", &C::Align, &C::SetAlign).Default(Controls::alNone)
        .Property("DragCursor", &C::DragCursor, &C::SetDragCursor).Default(Controls::crDrag)
            .Idents(&Controls::CursorToIdent, &Controls::IdentToCursor)
        .Property("DragMode", &C::DragMode, &C::SetDragMode).Default(Controls::dmManual)
        .Property("Enabled", &C::Enabled, &C::SetEnabled).Default(true)
        .Property("Font", &C::Font, &C::SetFont).Stored(&C::IsFontStored)
        .Property("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true)
        .Property("ParentShowHint", &C::ParentShowHint, &C::SetParentShowHint).Default(true)
        .Property("PopupMenu", &C::PopupMenu, &C::SetPopupMenu)
        .Property("ShowHint", &C::ShowHint, &C::SetShowHint).Stored(&C::IsShowHintStored)
        .Property("TabOrder", &C::TabOrder, &C::SetTabOrder).Default(-1)
        .Property("TabStop", &C::TabStop, &C::SetTabStop).Default(true)
        .Property("Visible", &C::Visible, &C::SetVisible).Default(true)
        .Property("OnChange", &C::OnChange, &C::SetOnChange)
        .Property("OnChanging", &C::OnChanging, &C::SetOnChanging)
        .Property("OnDragDrop", &C::OnDragDrop, &C::SetOnDragDrop)
        .Property("OnDragOver", &C::OnDragOver, &C::SetOnDragOver)
        .Property("OnEndDrag", &C::OnEndDrag, &C::SetOnEndDrag)
        .Property("OnEnter", &C::OnEnter, &C::SetOnEnter)
        .Property("OnExit", &C::OnExit, &C::SetOnExit)
        .Property("OnMouseDown", &C::OnMouseDown, &C::SetOnMouseDown)
        .Property("OnMouseMove", &C::OnMouseMove, &C::SetOnMouseMove)
        .Property("OnMouseUp", &C::OnMouseUp, &C::SetOnMouseUp)
        .Property("OnStartDrag", &C::OnStartDrag, &C::SetOnStartDrag);
  return info;
}

TPageControl::TPageControl(Classes::TComponent* AOwner) : TCustomControl(AOwner) {
  FColor = Graphics::clBtnFace;
  SetTabStop(true);
  SetBounds(0, 0, 289, 193);
}

// Cutting the links first makes each sheet's destructor find no page control, so it does not call
// RemovePage on a control already being torn down.
TPageControl::~TPageControl() {
  // The pages go with the control's children; they no longer belong to it by then.
  for (TTabSheet* page : FPages) page->FPageControl = nullptr;
  FPages.clear();
  FActivePage = nullptr;
}

void TPageControl::InsertPage(TTabSheet* Page) {
  FPages.push_back(Page);
  // The link must be set before SetActivePage, which refuses a page that belongs to another
  // control.
  Page->FPageControl = this;
  Page->SetParent(this);
  // While loading, no page is made active by default, which leaves the choice to the ActivePage
  // property.
  if (!FActivePage && Page->TabVisible() && !(ComponentState() & Classes::csLoading))
    SetActivePage(Page);
  else
    Page->SetVisible(Page == FActivePage);
  Realign();
  Invalidate();
}

void TPageControl::RemovePage(TTabSheet* Page) {
  // The successor is looked up while the page is still in the list, since its place is the
  // starting point. Removing active C from A, B, C wraps round to A. If it is the only visible
  // page, the search returns the page itself, which becomes null below.
  TTabSheet* next = FActivePage == Page ? FindNextPage(Page, true) : FActivePage;
  std::erase(FPages, Page);
  Page->FPageControl = nullptr;
  if (Page->Parent() == this) Page->SetParent(nullptr);
  // Cleared so that SetActivePage does not return early when the active page stays the same, and
  // visibility and layout are still redone.
  FActivePage = nullptr;
  SetActivePage(next == Page ? nullptr : next);
  Invalidate();
}

std::vector<TTabSheet*> TPageControl::VisibleTabs() const {
  std::vector<TTabSheet*> tabs;
  for (TTabSheet* page : FPages)
    if (page->TabVisible()) tabs.push_back(page);
  return tabs;
}

void TPageControl::SetActivePage(TTabSheet* Value) {
  // Null passes this test and means no active page, which hides them all.
  if (Value && Value->FPageControl != this) return;
  if (Value == FActivePage) return;
  FActivePage = Value;
  ShowActivePage();
}

void TPageControl::ShowActivePage() {
  for (TTabSheet* page : FPages) page->SetVisible(page == FActivePage);
  Realign();
  Invalidate();
}

std::int32_t TPageControl::ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(std::int32_t Value) {
  // The range check comes first because Pages throws for an index outside the list.
  SetActivePage(Value >= 0 && Value < PageCount() ? Pages(Value) : nullptr);
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* CurPage, bool GoForward) const {
  if (FPages.empty()) return nullptr;
  auto count = static_cast<std::ptrdiff_t>(FPages.size());
  std::ptrdiff_t start = std::find(FPages.begin(), FPages.end(), CurPage) - FPages.begin();
  // A null or unknown page starts the search just outside the row: forward begins at the last page
  // so the first step lands on 0, backward begins at 0 so it lands on the last.
  if (start == count) start = GoForward ? count - 1 : 0;
  for (std::ptrdiff_t step = 1; step <= count; ++step) {
    // The remainder of a negative number is negative in C++, hence the second wrap: one step back
    // from 0 among three pages gives -1, then 2. The last step comes back to the starting page.
    std::ptrdiff_t i = ((start + (GoForward ? step : -step)) % count + count) % count;
    if (FPages[static_cast<std::size_t>(i)]->TabVisible()) return FPages[static_cast<std::size_t>(i)];
  }
  return nullptr;
}

void TPageControl::SelectNextPage(bool GoForward) {
  TTabSheet* next = FindNextPage(FActivePage, GoForward);
  // The search may return the active page itself; the test keeps OnChanging from being asked about
  // a change that is none.
  if (next && next != FActivePage && CanChange()) {
    SetActivePage(next);
    Change();
  }
}

// TabIndex counts visible tabs, as in VisibleTabs, and is not a place in FPages.
Windows::TRect TPageControl::TabRect(int TabIndex) const {
  Canvas()->SetFont(Font());
  int x = 2;
  std::vector<TTabSheet*> tabs = VisibleTabs();
  for (int i = 0; i < static_cast<int>(tabs.size()); ++i) {
    int width = TabWidth(*Canvas(), tabs[static_cast<std::size_t>(i)]->Caption());
    if (i == TabIndex) return Windows::Bounds(x, 0, width, TabHeight);
    x += width;
  }
  return {};
}

int TPageControl::IndexOfTabAt(int X, int Y) const {
  int count = static_cast<int>(VisibleTabs().size());
  for (int i = 0; i < count; ++i) {
    Windows::TRect r = TabRect(i);
    if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) return i;
  }
  return -1;
}

TTabSheet* TPageControl::PageOfTab(int TabIndex) const {
  std::vector<TTabSheet*> tabs = VisibleTabs();
  // The -1 that IndexOfTabAt gives for a miss becomes null here, so MouseDown can pass it straight
  // on.
  return TabIndex >= 0 && TabIndex < static_cast<int>(tabs.size()) ? tabs[static_cast<std::size_t>(TabIndex)] : nullptr;
}

Windows::TRect TPageControl::PageRect() const {
  Windows::TRect client = TControl::ClientRect();
  // A client area of 289 by 193 gives a page from (2, 21) to (287, 191). The lower limits keep the
  // width and height from going negative in a very small control.
  return Windows::Rect(2, TabHeight + 1, std::max(client.Right - 2, 2), std::max(client.Bottom - 2, TabHeight + 1));
}

void TPageControl::AlignControls(Controls::TControl* AControl, Windows::TRect& Rect) {
  Windows::TRect page = PageRect();
  // Hidden pages are placed too, so each already has its size when it becomes active.
  for (TTabSheet* p : FPages) p->SetBounds(page.Left, page.Top, page.Width(), page.Height());
  // The inherited alignment gets only the page area, which keeps other aligned children off the
  // tabs.
  Rect = page;
  TCustomControl::AlignControls(AControl, Rect);
}

void TPageControl::Paint() {
  Graphics::TCanvas& canvas = *Canvas();
  canvas.SetFont(Font());
  Windows::TRect client = ClientRect();
  canvas.Brush()->SetColor(Color());
  canvas.FillRect(client);
  ExtCtrls::DrawBevel(canvas, Windows::Rect(0, TabHeight - 1, client.Right, client.Bottom), true);
  std::vector<TTabSheet*> tabs = VisibleTabs();
  for (int i = 0; i < static_cast<int>(tabs.size()); ++i)
    PaintTab(canvas, TabRect(i), tabs[static_cast<std::size_t>(i)]->Caption(), tabs[static_cast<std::size_t>(i)] == FActivePage,
             Color());
}

bool TPageControl::CanChange() {
  // Starts as true, so a missing handler, or one that leaves it alone, permits the change.
  bool allow = true;
  if (FOnChanging) FOnChanging(this, allow);
  return allow;
}

void TPageControl::Change() {
  if (FOnChange) FOnChange(this);
}

void TPageControl::MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) {
  if (Button == Controls::mbLeft) {
    TTabSheet* page = PageOfTab(IndexOfTabAt(X, Y));
    // OnChanging is asked while the old page is still active, and OnChange follows once the new
    // one is shown.
    if (page && page != FActivePage && CanChange()) {
      SetActivePage(page);
      Change();
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TPageControl::KeyDown(std::uint16_t& Key, Controls::TShiftState Shift) {
  // Key is a reference, so the inherited handler goes first and may alter it before the arrows are
  // looked at.
  TCustomControl::KeyDown(Key, Shift);
  if (Key == Windows::VK_LEFT || Key == Windows::VK_RIGHT) {
    SelectNextPage(Key == Windows::VK_RIGHT);
    // The arrow counts as used even when the page did not change.
    Key = 0;
  }
}

// The first loop walks a copy of FPages, so Proc may change the list meanwhile. Only components
// owned by Root are passed on.
void TPageControl::GetChildren(const std::function<void(Classes::TComponent*)>& Proc, Classes::TComponent* Root) {
  // The pages in their order, then anything else the control holds.
  for (TTabSheet* page : std::vector<TTabSheet*>(FPages))
    if (page->Owner() == Root) Proc(page);
  // Sheets are skipped here because the first loop has already passed them.
  for (int i = 0; i < ControlCount(); ++i)
    if (Controls(i)->Owner() == Root && !dynamic_cast<TTabSheet*>(Controls(i))) Proc(Controls(i));
}

void TPageControl::Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  // Keeps FActivePage from pointing at a removed component; taking it out of FPages is left to
  // RemovePage.
  if (Operation == Classes::opRemove && AComponent == FActivePage) FActivePage = nullptr;
}

void Initialization() {
  Classes::RegisterClasses(
      {&TTabControl::StaticClassInfo(), &TPageControl::StaticClassInfo(), &TTabSheet::StaticClassInfo()});
}

}  // namespace ComCtrls
