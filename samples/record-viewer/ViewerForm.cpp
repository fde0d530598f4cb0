/*
 * Draws a row of four record buttons and handles the keys of the form around them. Clicks and keys
 * act straight on the dataset, and its notifications bring the display up to date: the buttons
 * hear of changes through their own data link, the form through handlers that get the data source
 * as Sender. The buttons store no position: painting and clicking both ask CanMove, so a button
 * drawn grey also ignores the mouse.
 */
#include "ViewerForm.h"

#include "CodePage.h"
#include "Windows.h"

using namespace Windows;

// Repaints the buttons whenever the data source's dataset moves, changes or opens.
class TRecordButtons::TLink : public DB::TDataLink {
public:
  explicit TLink(TRecordButtons& Buttons) : FButtons(Buttons) {}

protected:
  // Invalidate only asks for a repaint; Paint then reads the dataset's position anew, so nothing
  // has to be passed on here.
  void ActiveChanged() override { FButtons.Invalidate(); }
  void RecordChanged(DB::TField*) override { FButtons.Invalidate(); }

private:
  TRecordButtons& FButtons;
};

namespace {
// The order is the button index that CanMove and the switch in MouseDown also use; all three must
// change together.
constexpr const char* Captions[] = {"First", "Prior", "Next", "Last"};
}

const TypInfo::TClassInfo& TRecordButtons::StaticClassInfo() {
  using B = TRecordButtons;
  static const TypInfo::TClassInfo info = TypInfo::TPublish<B>("TRecordButtons", &Controls::TCustomControl::StaticClassInfo())
      .Property("Align", &B::Align, &B::SetAlign).Default(Controls::alNone)
      .Property("DataSource", &B::DataSource, &B::SetDataSource)
      .Property("TabOrder", &B::TabOrder, &B::SetTabOrder).Default(-1);
  return info;
}

// The link exists from the start and is kept until the destructor, which is why the other methods
// use it without a null test.
TRecordButtons::TRecordButtons(Classes::TComponent* AOwner) : TCustomControl(AOwner), FLink(std::make_unique<TLink>(*this)) {
  SetBounds(0, 0, 240, 28);
}

// Defined here because the header only declares TLink, and deleting it needs the whole class.
TRecordButtons::~TRecordButtons() { FLink.reset(); }

DB::TDataSource* TRecordButtons::DataSource() const { return FLink->DataSource(); }

void TRecordButtons::SetDataSource(DB::TDataSource* Value) { FLink->SetDataSource(Value); }

bool TRecordButtons::CanMove(int Button) const {
  DB::TDataSet* data = FLink->Active() ? FLink->DataSet() : nullptr;
  if (!data) return false;
  // Buttons 0 and 1 go backwards, 2 and 3 forwards. With Bof true and Eof false, First and Prior
  // are grey while Next and Last work.
  return Button < 2 ? !data->Bof() : !data->Eof();
}

void TRecordButtons::Paint() {
  Graphics::TCanvas& canvas = *Canvas();
  canvas.SetFont(Font());
  int width = ClientWidth() / 4;
  for (int i = 0; i < 4; ++i) {
    // The last button takes the pixels that the division leaves over: at a width of 242 three
    // buttons get 60 and the last runs from 180 to 242.
    TRect r = Rect(i * width, 0, i == 3 ? ClientWidth() : (i + 1) * width, ClientHeight());
    canvas.Brush()->SetColor(Graphics::clBtnFace);
    canvas.FillRect(r);
    // A raised edge: light above and left, dark below and right.
    canvas.Pen()->SetColor(Graphics::clWhite);
    canvas.MoveTo(r.Left, r.Bottom - 1);
    canvas.LineTo(r.Left, r.Top);
    canvas.LineTo(r.Right - 1, r.Top);
    canvas.Pen()->SetColor(Graphics::clGray);
    // Goes on from the top right corner where the white line ended, so the order of these calls
    // matters.
    canvas.LineTo(r.Right - 1, r.Bottom - 1);
    canvas.LineTo(r.Left, r.Bottom - 1);
    canvas.Font()->SetColor(CanMove(i) ? Graphics::clBtnText : Graphics::clGray);
    DrawText(canvas.Handle(), Captions[i], r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
}

void TRecordButtons::MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  // At least 1, so that a control under 4 pixels wide doesn't divide by zero.
  int width = std::max(ClientWidth() / 4, 1);
  // Clamped to match the wider last button: at a width of 242, X = 241 gives 241 / 60 = 4, which
  // becomes 3.
  int i = std::min(X / width, 3);
  // Once CanMove has said yes, the link is active and has a dataset, so the code below needs no
  // null test.
  if (Button != Controls::mbLeft || !CanMove(i)) return;
  DB::TDataSet* data = FLink->DataSet();
  switch (i) {
    case 0: data->First(); break;
    case 1: data->Prior(); break;
    case 2: data->Next(); break;
    default: data->Last(); break;
  }
}

const TypInfo::TClassInfo& TViewerForm::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TViewerForm>("TViewerForm", &Forms::TForm::StaticClassInfo())
      .Method<&TViewerForm::ViewKeyDown>("ViewKeyDown")
      .Method<&TViewerForm::PeopleDataChange>("PeopleDataChange")
      .Method<&TViewerForm::PeopleStateChange>("PeopleStateChange");
  return info;
}

TViewerForm::TViewerForm(Classes::TComponent* AOwner) : TForm(AOwner) {}

void TViewerForm::ViewKeyDown(System::TObject*, std::uint16_t& Key, Controls::TShiftState Shift) {
  auto* source = static_cast<DB::TDataSource*>(FindComponent("PeopleSource"));
  DB::TDataSet* data = source ? source->DataSet() : nullptr;
  if (!data) return;
  bool ctrl = Shift.Contains(Controls::ssCtrl);
  switch (Key) {
    case VK_F5:
      // The one key here that acts on a closed dataset; the moves below check Active first.
      data->SetActive(!data->Active());
      break;
    case VK_ESCAPE:
      Close();
      break;
    case VK_NEXT:
      if (data->Active()) data->Next();
      break;
    case VK_PRIOR:
      if (data->Active()) data->Prior();
      break;
    case VK_HOME:
    case VK_END:
      // Without Ctrl the key stays as it was, for the focused control to use.
      if (!ctrl) return;
      if (data->Active()) Key == VK_HOME ? data->First() : data->Last();
      break;
    default:
      return;
  }
  Key = 0;
}

namespace {
// A name that the engine holds as it is (beyond the code page) is shown as well as the code
// page can.
std::string NameOf(DB::TDataSet* Data) {
  DB::TField* name = Data->FindField("name");
  // Without such a field the name is empty, and the caption is just the part after it.
  if (!name) return std::string();
  return name->IsRawValue() ? CodePage::Utf8ToDisplayText(name->AsString()) : name->AsString();
}
}  // namespace

void TViewerForm::PeopleDataChange(System::TObject* Sender, DB::TField*) {
  DB::TDataSet* data = static_cast<DB::TDataSource*>(Sender)->DataSet();
  // When the dataset is closed the caption is left to PeopleStateChange.
  if (!data || !data->Active()) return;
  SetCaption(NameOf(data) + " - Record viewer");
  if (Log) Log("record: " + NameOf(data));
}

void TViewerForm::PeopleStateChange(System::TObject* Sender) {
  DB::TDataSet* data = static_cast<DB::TDataSource*>(Sender)->DataSet();
  if (!data) return;
  if (data->Active()) {
    SetCaption(NameOf(data) + " - Record viewer");
    if (Log) Log("opened: " + NameOf(data));
  } else {
    SetCaption("Closed - Record viewer");
    if (Log) Log("closed");
  }
}

namespace ViewerForm {
void Initialization() {
  // The buttons are registered along with the form, so that a form file can create them by class
  // name.
  Classes::RegisterClasses({&TViewerForm::StaticClassInfo(), &TRecordButtons::StaticClassInfo()});
}
}  // namespace ViewerForm
