#include "TextQt.h"

#include <QApplication>
#include <QBasicTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QToolTip>

#include "CodePage.h"
#include "GraphicsQt.h"

namespace TextQt {

QString ToQString(std::string_view Bytes) { return WideToQString(CodePage::TextToWide(Bytes)); }

QString WideToQString(std::u16string_view Wide) {
  return QString::fromUtf16(Wide.data(), static_cast<qsizetype>(Wide.size()));
}

namespace {
std::u16string_view WideOf(const QString& Text) {
  return {reinterpret_cast<const char16_t*>(Text.utf16()), static_cast<std::size_t>(Text.size())};
}
}  // namespace

std::string FromQString(const QString& Text) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(Text.size()));
  for (char32_t c : Text.toUcs4())
    if (!CodePage::AppendChar(bytes, c)) bytes += '?';
  return bytes;
}

bool TryFromQString(const QString& Text, std::string& Bytes, char32_t* Missing) {
  return CodePage::TryWideToText(WideOf(Text), Bytes, Missing);
}

QString RefusalText(char32_t Missing) {
  QString shown = Missing >= 0xD800 && Missing <= 0xDFFF ? QString() : QString::fromUcs4(&Missing, 1);
  return QStringLiteral("\u201C%1\u201D (%2) cannot be typed here: %3 has no such character")
      .arg(shown, QString::fromStdString(CodePage::CharacterName(Missing)),
           QString::fromLatin1(CodePage::Name().data(), static_cast<qsizetype>(CodePage::Name().size())));
}

void RefuseCharacter(QWidget* Widget, char32_t Missing) {
  QRect cursor = Widget ? Widget->inputMethodQuery(Qt::ImCursorRectangle).toRect() : QRect();
  RefuseCharacter(Widget, cursor.isValid() ? cursor.bottomLeft() : QPoint(0, Widget ? Widget->height() : 0), Missing);
}

namespace {
// The tip of a refusal. A tip goes when a key is released, so it is shown once the key that
// brought the character is up (or after a moment, for a paste or an input method's text):
// else the user would see it flash.
class TRefusalTip : public QObject {
public:
  static TRefusalTip& Instance() {
    static auto* tip = new TRefusalTip;  // lives as long as the application's objects
    return *tip;
  }
  void Arm(QWidget* Widget, QPoint GlobalAt, char32_t Missing) {
    FWidget = Widget;
    FAt = GlobalAt;
    FText = RefusalText(Missing);
    if (!FArmed) qApp->installEventFilter(this);
    FArmed = true;
    FTimer.start(300, this);
  }
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(Event)->isAutoRepeat())
      QTimer::singleShot(0, this, [this] { Show(); });
    return false;
  }

protected:
  void timerEvent(QTimerEvent*) override { Show(); }

private:
  void Show() {
    FTimer.stop();
    if (FArmed) qApp->removeEventFilter(this);
    if (!FArmed || !FWidget) {
      FArmed = false;
      return;
    }
    FArmed = false;
    // In the desktop's colours for tips, whatever a hint in another colour left behind.
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, Graphics::ColorToQColor(Graphics::clInfoBk));
    palette.setColor(QPalette::ToolTipText, Graphics::ColorToQColor(Graphics::clInfoText));
    QToolTip::setPalette(palette);
    QToolTip::showText(FAt, FText, FWidget);
  }

  QPointer<QWidget> FWidget;
  QPoint FAt;
  QString FText;
  QBasicTimer FTimer;
  bool FArmed = false;
};
}  // namespace

void RefuseCharacter(QWidget* Widget, QPoint At, char32_t Missing) {
  QApplication::beep();
  if (Widget) TRefusalTip::Instance().Arm(Widget, Widget->mapToGlobal(At), Missing);
}

QValidator::State TCodePageValidator::validate(QString& Input, int&) const {
  std::string bytes;
  char32_t missing = 0;
  if (TryFromQString(Input, bytes, &missing)) return Acceptable;
  RefuseCharacter(qobject_cast<QWidget*>(parent()), missing);
  return Invalid;
}

}  // namespace TextQt
