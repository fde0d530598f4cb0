// The design form and what the user does on it: placing a component of a registered class
// by clicking or dragging out its rectangle, selecting, moving and resizing it with the mouse
// or the keys, deleting it, naming it uniquely, and the form file it is saved to and opened
// from, with the events' handler names that the designer keeps for the form. Components are
// owned by the design form and are in design state: mouse and keys on them are the designer's.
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

class TFormDesigner;

// One of the eight black squares on the edges of the selected control; dragging it resizes
// the control from that side or corner.
class TGrabHandle : public Controls::TCustomControl {
public:
  TGrabHandle(TFormDesigner& Designer, int Position);
  int Position() const { return FPosition; }  // 0 top left, clockwise to 7 left
  void Paint() override;
  void MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) override;
  void MouseMove(Controls::TShiftState Shift, int X, int Y) override;
  void MouseUp(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) override;

private:
  TFormDesigner& FDesigner;
  int FPosition;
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
  // The form data that SaveToFile writes.
  FormData::TFormObject FormDataWithEvents();
  const std::string& FileName() const { return FFileName; }
  bool TextFormat() const { return FTextFormat; }
  void SetTextFormat(bool Value) { FTextFormat = Value; }
  // The form's own Visible as the form file keeps it: the design form is shown whatever it says.
  bool FormVisible() const { return FFormVisible; }
  void SetFormVisible(bool Value);
  bool Modified() const { return FModified; }
  void SetModified(bool Value);

  // The class that the next click on the form places; null for selecting.
  const TypInfo::TClassInfo* PlacingClass = nullptr;
  // The name the next component of the class gets: its name without the T and the first
  // number that no component of the form has (VerrAppExt1, VerrAppExt2 ...).
  std::string UniqueName(const TypInfo::TClassInfo& AClass) const;
  // Creates the component owned by the form, names and selects it; a control goes on the
  // form at the rectangle, or its own size at the rectangle's top left when that is empty.
  Classes::TComponent* Place(const TypInfo::TClassInfo& AClass, const Windows::TRect& Rect);
  Classes::TComponent* Selection() const { return FSelection; }
  // Null selects the form.
  void Select(Classes::TComponent* AComponent);
  // The form itself is not deleted.
  void DeleteSelection();
  Windows::TRect SelectionBounds() const;
  void SetSelectionBounds(const Windows::TRect& Rect);
  // Puts the grab handles around the selection again, after its bounds changed elsewhere.
  void UpdateHandles();
  // The selected component's name; raises for a name that is no identifier or is taken.
  void RenameSelection(const std::string& NewName);

  // Handler names of events, kept by the designer and written to the form file.
  std::string EventHandler(Classes::TComponent* AComponent, const std::string& Event) const;
  void SetEventHandler(Classes::TComponent* AComponent, const std::string& Event, const std::string& Handler);

  // What the palette shows for a class, for the icons of components that are no controls.
  std::function<const Graphics::TBitmap*(const TypInfo::TClassInfo&)> GlyphOf;
  std::function<void()> OnSelectionChanged;
  // After the selection's properties changed on the form (moved, resized).
  std::function<void()> OnSelectionMoved;
  std::function<void()> OnModifiedChanged;
  // After a click placed a component (the palette goes back to selecting).
  std::function<void(Classes::TComponent*)> OnPlaced;
  // Errors of the user's actions on the form, for a message box.
  std::function<void(const std::string&)> OnError;

  void Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) override;

  // The Qt side's entry: the user's input on the form or one of its components.
  bool DesignEvent(QObject* Watched, void* Event);

private:
  friend class TGrabHandle;
  void AttachForm(std::unique_ptr<Forms::TForm> Form);
  void DropParts();
  void Watch(Classes::TComponent* AComponent);
  void WatchWidget(QObject* Widget);
  void LayoutIcons();
  TComponentIcon* IconOf(Classes::TComponent* AComponent) const;
  Classes::TComponent* ComponentAt(Windows::TPoint FormPoint) const;
  Windows::TPoint FormPointOf(int GlobalX, int GlobalY) const;
  void KeyOnForm(int Key, bool Shift, bool Ctrl);
  void ReportError(const std::exception& E);

  std::unique_ptr<Forms::TForm> FForm;
  std::unique_ptr<QObject> FFilter;
  std::vector<TGrabHandle*> FHandles;  // owned by the designer
  std::vector<TComponentIcon*> FIcons; // owned by the designer
  Classes::TComponent* FSelection = nullptr;
  std::map<std::pair<Classes::TComponent*, std::string>, std::string> FEvents;
  std::string FFileName;
  std::string FRootClassName = "TForm";
  bool FTextFormat = true;
  bool FFormVisible = false;
  bool FModified = false;
  enum TMouseMode { mmNone, mmMove, mmPlace } FMouseMode = mmNone;
  Windows::TPoint FMouseStart{};
  Windows::TRect FStartBounds{};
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

}  // namespace FormDesigner
