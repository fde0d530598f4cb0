// The design form and what the user does on it: placing a component of a registered class
// by clicking or dragging out its rectangle, into the form or a container on it; selecting
// one component or several (Shift+click, a rubber band), moving and resizing them with the
// mouse or the keys on a dot grid, aligning and sizing them alike, deleting, cutting,
// copying and pasting them as form file text; undoing and redoing every change; naming
// components uniquely; and the form file it is saved to and opened from, with the events'
// handler names that the designer keeps for the form. Components are owned by the design
// form and are in design state: mouse and keys on them are the designer's.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Classes.h"
#include "Controls.h"
#include "FormData.h"
#include "Forms.h"
#include "Graphics.h"

class QObject;

namespace FormDesigner {

// The inspector refused its pending typing, and said so: the command does nothing more.
class EEditRefused : public SysUtils::Exception {
public:
  using Exception::Exception;
};

class TFormDesigner;

// One of the eight black squares on the edges of the selected control, whose dragging
// resizes the control from that side or corner; or, while several are selected, a grey
// square at a corner of each, which only marks it.
class TGrabHandle : public Controls::TCustomControl {
public:
  TGrabHandle(TFormDesigner& Designer, int Position);
  int Position() const { return FPosition; }  // 0 top left, clockwise to 7 left
  void SetMarking(bool Value);
  bool Marking() const { return FMarking; }
  void Paint() override;
  void MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) override;
  void MouseMove(Controls::TShiftState Shift, int X, int Y) override;
  void MouseUp(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) override;

private:
  TFormDesigner& FDesigner;
  int FPosition;
  bool FMarking = false;
  bool FDragging = false;
  Windows::TPoint FStart{};
  Windows::TRect FStartBounds{};
};

// A component that is no control shows on the design form as its palette picture.
class TComponentIcon : public Controls::TCustomControl {
public:
  TComponentIcon(TFormDesigner& Designer, Classes::TComponent* AComponent, const Graphics::TBitmap* Glyph);
  Classes::TComponent* Component() const { return FComponent; }
  void SetSelected(bool Value);
  void Paint() override;
  // The icon's place is the component's: stored in the form file as its Left and Top.
  void SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) override;

private:
  Classes::TComponent* FComponent;
  std::unique_ptr<Graphics::TBitmap> FGlyph;
  bool FSelected = false;
};

// How several selected controls are lined up: by the first selected one.
enum TAlignKind { akLefts, akCentresH, akRights, akTops, akCentresV, akBottoms };
enum TSizeKind { szWidths, szHeights, szBoth };

class TFormDesigner : public Classes::TComponent {
public:
  TFormDesigner();
  ~TFormDesigner() override;

  // The form being designed; replaced by NewForm and LoadFromFile.
  Forms::TForm* Form() const { return FForm.get(); }
  // An empty form named Form1.
  void NewForm();
  // Reads a text or binary form file; on failure the old form stays as it was.
  void LoadFromFile(const std::string& FileName);
  // Writes the form file, as text or binary form data in its resource header. The old file
  // stays whole when writing fails.
  void SaveToFile(const std::string& FileName, bool AsText);
  // The form data that SaveToFile writes: the root's class named after the form (TForm1),
  // the components in the order they were made, the handler names of their events.
  FormData::TFormObject FormDataWithEvents();
  const std::string& FileName() const { return FFileName; }
  bool TextFormat() const { return FTextFormat; }
  void SetTextFormat(bool Value) { FTextFormat = Value; }
  // The form's own Visible as the form file keeps it: the design form is shown whatever it says.
  bool FormVisible() const { return FFormVisible; }
  void SetFormVisible(bool Value);
  // Whether the form differs from the form file it was last saved to or opened from: a
  // change that is undone down to that state is none.
  bool Modified() const { return FCurrent != FSaved; }
  // After any change of the form: one step to undo. A change that changed nothing is none.
  void Modify();
  // The changes between BeginUpdate and the last EndUpdate are one step.
  void BeginUpdate() { ++FUpdating; }
  void EndUpdate();

  // Undoing and redoing the steps, as many as were made.
  bool CanUndo() const { return FCurrent > 0; }
  bool CanRedo() const { return FCurrent + 1 < static_cast<int>(FStates.size()); }
  void Undo();
  void Redo();

  // The class that the next click on the form places; null for selecting.
  const TypInfo::TClassInfo* PlacingClass = nullptr;
  // The name the next component of the class gets: its name without the T and the first
  // number that no component of the form has (VerrAppExt1, VerrAppExt2 ...).
  std::string UniqueName(const TypInfo::TClassInfo& AClass) const;
  // Creates the component owned by the form, names and selects it. A control goes into the
  // container (panel, group box, page) at the rectangle's top left, on the rectangle, or at
  // its own size there when the rectangle is empty; its Caption or Text is its name.
  // Rect is in the form's client coordinates.
  Classes::TComponent* Place(const TypInfo::TClassInfo& AClass, const Windows::TRect& Rect);
  // The same into that container, the rectangle in its own coordinates.
  Classes::TComponent* PlaceIn(const TypInfo::TClassInfo& AClass, Controls::TWinControl* Container,
                               const Windows::TRect& Rect);

  // The selection: null or the form for none; the first selected leads the others.
  Classes::TComponent* Selection() const { return FSelection.empty() ? nullptr : FSelection.front(); }
  const std::vector<Classes::TComponent*>& SelectionList() const { return FSelection; }
  bool IsSelected(Classes::TComponent* AComponent) const;
  // Selects only this one; null selects the form.
  void Select(Classes::TComponent* AComponent);
  // Adds a component to the selection, or takes it out again.
  void ToggleSelected(Classes::TComponent* AComponent);
  void SelectAll();
  // The next or previous component of the form in the order they were made (Tab).
  void SelectNext(bool Forward);
  // The container of the selection, or the form (Escape).
  void SelectParent();
  // The form itself is not deleted.
  void DeleteSelection();
  Windows::TRect SelectionBounds() const;
  void SetSelectionBounds(const Windows::TRect& Rect);
  // Moves the selected controls and icons by so many pixels, or grows them (Shift+arrows).
  void MoveSelection(int DX, int DY);
  void ResizeSelection(int DW, int DH);
  void AlignSelection(TAlignKind Kind);
  void SizeSelection(TSizeKind Kind);
  // The control's place in the form's client coordinates.
  Windows::TRect FormRectOf(const Controls::TControl& Control) const;
  // Puts the grab handles around the selection again, after its bounds changed elsewhere.
  void UpdateHandles();
  // The selected component's name; raises for a name that is no identifier or is taken.
  void RenameSelection(const std::string& NewName);
  void Rename(Classes::TComponent* AComponent, const std::string& NewName);
  // A menu item still named after its place (N1) takes its name from its caption (Open1),
  // as the classic menu designers name them.
  void NameAfterCaption(Classes::TComponent* AComponent);
  // A component that the designer did not place itself (an item of the menu editor's).
  void Added(Classes::TComponent* AComponent);
  // A new page of the selected page control (or of the page control of the selected page).
  Classes::TComponent* NewPage();

  // The selection as form file text, the way the clipboard holds it; Paste puts such text
  // into the selected container (non-visual components into the form), names made unique
  // and references among the pasted components kept. Raises for text that is no form text.
  std::string CopySelection();
  void Paste(const std::string& Text);

  // The dot grid: controls snap to it as they are placed, moved and resized.
  int GridSize() const { return FGridSize; }
  bool SnapToGrid() const { return FSnapToGrid; }
  void SetSnapToGrid(bool Value) { FSnapToGrid = Value; }
  bool ShowGrid() const { return FShowGrid; }
  void SetShowGrid(bool Value);

  // What the inspector shows instead of the selection: an item of a collection property
  // (a grid's Columns[2]); cleared by the next selection.
  void InspectItem(Classes::TComponent* AComponent, const std::string& Property, int Index);
  Classes::TPersistent* InspectedItem() const;
  // "DBGrid1.Columns[2]", or "" while the selection is inspected.
  std::string InspectedItemName() const;
  // The collection of a component's published property, or null.
  static Classes::TCollection* CollectionOf(Classes::TComponent& AComponent, const std::string& Property);

  // Handler names of events, kept by the designer and written to the form file.
  std::string EventHandler(Classes::TComponent* AComponent, const std::string& Event) const;
  void SetEventHandler(Classes::TComponent* AComponent, const std::string& Event, const std::string& Handler);
  // The name the classic designers give a new handler: Button1Click, FormCreate.
  std::string DefaultHandlerName(Classes::TComponent* AComponent, const std::string& Event) const;
  // The form and its components, in the order they were made, for the component list.
  std::vector<Classes::TComponent*> AllComponents() const;

  // What the palette shows for a class, for the icons of components that are no controls.
  std::function<const Graphics::TBitmap*(const TypInfo::TClassInfo&)> GlyphOf;
  // Before anything changes the form or the selection: the inspector's typing is applied
  // (true) or refused with its message (false, and nothing happens).
  std::function<bool()> OnFlushEdits;
  std::function<void()> OnSelectionChanged;
  // After the selection's properties changed on the form (moved, resized).
  std::function<void()> OnSelectionMoved;
  std::function<void()> OnModifiedChanged;
  // After each step: the form changed.
  std::function<void()> OnChanged;
  // After the form was made again from form data (undo, redo, paste): pointers to its
  // components are stale.
  std::function<void()> OnFormRebuilt;
  // Before what the inspector may show goes (a component freed, a collection item deleted):
  // whatever holds pointers to their properties lets go of them now.
  std::function<void()> OnTargetsGone;
  // After a click placed a component (the palette goes back to selecting).
  std::function<void(Classes::TComponent*)> OnPlaced;
  // A double click on a component: its editor (menus, columns) or its default event.
  std::function<void(Classes::TComponent*)> OnEditComponent;
  // A key on the form that the designer's commands may take (their shortcuts).
  std::function<bool(std::uint16_t Key, Controls::TShiftState Shift)> OnShortCut;
  // Errors of the user's actions on the form, for a message box.
  std::function<void(const std::string&)> OnError;

  void Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) override;

  // The Qt side's entry: the user's input on the form or one of its components.
  bool DesignEvent(QObject* Watched, void* Event);
  // Whether the inspector's typing is applied, as OnFlushEdits says.
  bool FlushEdits();
  // A collection item of a form's component is about to be deleted (see OnTargetsGone).
  void TargetsGoing();

private:
  friend class TGrabHandle;
  struct TState {
    std::string Form;
    std::vector<std::string> Selection;
  };
  void AttachForm(std::unique_ptr<Forms::TForm> Form);
  void DropParts();
  void Watch(Classes::TComponent* AComponent);
  void WatchWidget(QObject* Widget);
  void LayoutIcons();
  void RaiseParts();
  TComponentIcon* IconOf(Classes::TComponent* AComponent) const;
  Classes::TComponent* ComponentAt(Windows::TPoint FormPoint) const;
  Classes::TComponent* ComponentIn(Controls::TWinControl& Parent, Windows::TPoint Point) const;
  Controls::TWinControl* ContainerAt(Windows::TPoint FormPoint, Windows::TPoint& Inside) const;
  Windows::TPoint FormPointOf(int GlobalX, int GlobalY) const;
  Windows::TPoint FormOrigin(const Controls::TWinControl& Container) const;
  int Snap(int Value) const;
  void KeyOnForm(std::uint16_t Key, Controls::TShiftState Shift);
  void ReportError(const std::exception& E);
  void SelectionDone();
  void ShowBand(const Windows::TRect& Rect);
  void HideBand();
  void SelectInBand(Controls::TWinControl* Container, const Windows::TRect& FormRect);
  // The state of the form as form file text, with the selection's names.
  TState Snapshot();
  // Makes the form again from form data, the same window, and selects those names.
  void Rebuild(const FormData::TFormObject& Data, const std::vector<std::string>& SelectNames);
  // The same, or the form as it was when the data fails to read.
  void RebuildOrRestore(const FormData::TFormObject& Data, const std::vector<std::string>& SelectNames);
  void StartHistory();
  void SetFormData(const FormData::TFormObject& Data);
  std::vector<Classes::TComponent*> TopSelection() const;

  std::unique_ptr<Forms::TForm> FForm;
  std::unique_ptr<QObject> FFilter;
  std::vector<TGrabHandle*> FHandles;  // owned by the designer
  std::vector<TGrabHandle*> FMarks;    // owned by the designer
  std::vector<TComponentIcon*> FIcons; // owned by the designer
  std::vector<Controls::TCustomControl*> FBand;  // owned by the designer: the rubber band's four sides
  std::vector<Classes::TComponent*> FSelection;
  std::map<std::pair<Classes::TComponent*, std::string>, std::string> FEvents;
  std::string FFileName;
  bool FTextFormat = true;
  bool FFormVisible = false;
  std::vector<TState> FStates;
  int FCurrent = 0;
  int FSaved = 0;
  bool FRebuilding = false;
  int FUpdating = 0;
  bool FModifyPending = false;
  bool FFlushing = false;
  int FGridSize = 8;
  bool FSnapToGrid = true;
  bool FShowGrid = true;
  std::string FInspectedComponent;
  std::string FInspectedProperty;
  int FInspectedIndex = -1;
  enum TMouseMode { mmNone, mmMove, mmPlace, mmBand } FMouseMode = mmNone;
  Windows::TPoint FMouseStart{};
  std::vector<std::pair<Classes::TComponent*, Windows::TRect>> FStartBounds;
  Controls::TWinControl* FBandContainer = nullptr;
  bool FMoved = false;
};

// Event properties named in form data, taken out: the data the form reader can read into a
// form without handler methods, and the handler names by component name ("" for the root)
// and event.
struct TStrippedForm {
  FormData::TFormObject Data;
  std::vector<std::pair<std::pair<std::string, std::string>, std::string>> Events;
};
TStrippedForm StripEvents(const FormData::TFormObject& Data, const TypInfo::TClassInfo& RootClass);

// Whether components are placed into a control of this class (a panel, a group box, a page).
bool IsContainer(const Classes::TComponent* AComponent);

}  // namespace FormDesigner
