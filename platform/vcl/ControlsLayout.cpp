// Controls: where a control goes. Every SetBounds keeps within the size constraints; the
// anchors keep a control's distances to its parent's sides as the parent is resized; the
// aligned children fill the parent's client area side by side.
#include <algorithm>

#include "Controls.h"

namespace Controls {

// ---- TSizeConstraints

const TypInfo::TClassInfo& TSizeConstraints::StaticClassInfo() {
  using V = TSizeConstraints;
  static const TypInfo::TClassInfo info = TypInfo::TPublish<V>("TSizeConstraints", &Classes::TPersistent::StaticClassInfo())
      .Property("MaxHeight", &V::MaxHeight, &V::SetMaxHeight).Default(0)
      .Property("MaxWidth", &V::MaxWidth, &V::SetMaxWidth).Default(0)
      .Property("MinHeight", &V::MinHeight, &V::SetMinHeight).Default(0)
      .Property("MinWidth", &V::MinWidth, &V::SetMinWidth).Default(0);
  return info;
}

void TSizeConstraints::Constrain(std::int32_t& Width, std::int32_t& Height) const {
  if (FMaxWidth > 0 && Width > FMaxWidth) Width = FMaxWidth;
  if (FMaxHeight > 0 && Height > FMaxHeight) Height = FMaxHeight;
  if (FMinWidth > 0 && Width < FMinWidth) Width = FMinWidth;
  if (FMinHeight > 0 && Height < FMinHeight) Height = FMinHeight;
}

void TSizeConstraints::Change(std::int32_t& Place, std::int32_t Value) {
  // A size is never negative: a negative limit is no limit.
  Value = std::max(Value, 0);
  if (Value == Place) return;
  Place = Value;
  // The control takes the new limits at once.
  FControl->SetBounds(FControl->Left(), FControl->Top(), FControl->Width(), FControl->Height());
}

void TSizeConstraints::Assign(const Classes::TPersistent* Source) {
  if (auto* other = dynamic_cast<const TSizeConstraints*>(Source)) {
    FMaxHeight = other->FMaxHeight;
    FMaxWidth = other->FMaxWidth;
    FMinHeight = other->FMinHeight;
    FMinWidth = other->FMinWidth;
    FControl->SetBounds(FControl->Left(), FControl->Top(), FControl->Width(), FControl->Height());
    return;
  }
  TPersistent::Assign(Source);
}

void TControl::SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) {
  if (FConstraints) FConstraints->Constrain(AWidth, AHeight);
  // A place given by anyone but the anchors is the one the anchors keep from now on.
  System::TScopeExit remember([this] {
    if (!FAnchoring) RememberAnchorPlace();
  });
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  Changed(chBounds);
  // An aligned control that changed its own size makes its siblings move.
  if (FParent && FAlign != alNone && !FParent->FAligning) FParent->Realign();
}

void TControl::SetAnchors(TAnchors Value) {
  if (Value == FAnchors) return;
  FAnchors = Value;
  RememberAnchorPlace();
}

void TControl::RememberAnchorPlace() {
  FAnchorPlace = BoundsRect();
  FAnchorParentWidth = FParent ? FParent->Width() : 0;
  FAnchorParentHeight = FParent ? FParent->Height() : 0;
}

void TControl::ApplyAnchors() {
  if (!FParent || FAlign != alNone || FAnchors == TAnchors{akLeft, akTop}) return;
  // From the place the control was given, so that growing and shrinking again comes back to
  // it to the pixel.
  std::int64_t left = FAnchorPlace.Left, top = FAnchorPlace.Top;
  std::int64_t width = FAnchorPlace.Width(), height = FAnchorPlace.Height();
  std::int64_t dx = std::int64_t{FParent->Width()} - FAnchorParentWidth;
  std::int64_t dy = std::int64_t{FParent->Height()} - FAnchorParentHeight;
  auto follow = [](bool Near, bool Far, std::int64_t Delta, std::int64_t& Pos, std::int64_t& Size) {
    if (Far && Near)
      Size = std::max<std::int64_t>(Size + Delta, 0);
    else if (Far)
      Pos += Delta;
    else if (!Near)
      Pos += Delta / 2;
  };
  follow(FAnchors.Contains(akLeft), FAnchors.Contains(akRight), dx, left, width);
  follow(FAnchors.Contains(akTop), FAnchors.Contains(akBottom), dy, top, height);
  auto clamp = [](std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };
  System::TRestore<bool> anchoring(FAnchoring, true);
  SetBounds(clamp(left), clamp(top), clamp(width), clamp(height));
}

void TControl::SetAlign(TAlign Value) {
  if (Value == FAlign) return;
  FAlign = Value;
  if (FParent) FParent->Realign();
}

void TWinControl::SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) {
  std::int32_t oldWidth = Width(), oldHeight = Height();
  TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (Width() == oldWidth && Height() == oldHeight) return;
  Realign();
  // A copy: a child's resizing may change the children.
  std::vector<TControl*> controls = FControls;
  for (TControl* c : controls) c->ApplyAnchors();
}

void TWinControl::Realign() {
  if (FAligning) return;
  System::TRestore<bool> aligning(FAligning, true);
  Windows::TRect rect = ClientRect();
  AlignControls(nullptr, rect);
}

void TWinControl::AlignControls(TControl*, Windows::TRect& Rect) {
  auto aligned = [&](TAlign Align) {
    std::vector<TControl*> list;
    for (TControl* c : FControls)
      if (c->Visible() && c->Align() == Align) list.push_back(c);
    std::stable_sort(list.begin(), list.end(), [Align](TControl* a, TControl* b) {
      switch (Align) {
        case alTop: return a->Top() < b->Top();
        case alBottom: return a->Top() + a->Height() > b->Top() + b->Height();
        case alLeft: return a->Left() < b->Left();
        case alRight: return a->Left() + a->Width() > b->Left() + b->Width();
        default: return false;
      }
    });
    return list;
  };
  for (TControl* c : aligned(alTop)) {
    c->SetBounds(Rect.Left, Rect.Top, Rect.Width(), c->Height());
    Rect.Top += c->Height();
  }
  for (TControl* c : aligned(alBottom)) {
    c->SetBounds(Rect.Left, Rect.Bottom - c->Height(), Rect.Width(), c->Height());
    Rect.Bottom -= c->Height();
  }
  for (TControl* c : aligned(alLeft)) {
    c->SetBounds(Rect.Left, Rect.Top, c->Width(), Rect.Height());
    Rect.Left += c->Width();
  }
  for (TControl* c : aligned(alRight)) {
    c->SetBounds(Rect.Right - c->Width(), Rect.Top, c->Width(), Rect.Height());
    Rect.Right -= c->Width();
  }
  for (TControl* c : aligned(alClient)) c->SetBounds(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
}

}  // namespace Controls
