// Private to the component library and the programs on Qt: the Qt side of forms.
#pragma once

#include <QWidget>

#include "Forms.h"

namespace Forms {

// A form's window: tells the form of closing, minimising, showing, hiding and files dropped,
// and of its menu bar's items coming and going.
class TForm::TFormWidget : public QWidget {
public:
  explicit TFormWidget(TForm& Form) : FForm(Form) {}
  TForm& Form() const { return FForm; }
  bool eventFilter(QObject* Watched, QEvent* Event) override;

protected:
  void closeEvent(QCloseEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

private:
  TForm& FForm;
};

}  // namespace Forms
