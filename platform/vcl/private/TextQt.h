// Private to the component library and the programs on Qt: text between the layer's bytes
// in the system's code page (Windows-1252 or UTF-8) and Qt's Unicode strings, for everything
// that a window, a menu or the tray shows; and the refusal of what the code page lacks.
#pragma once

#include <string>
#include <string_view>

#include <QPoint>
#include <QString>
#include <QValidator>

class QWidget;

namespace TextQt {

// Bytes that are no character of the code page read as CodePage::NextChar reads them.
QString ToQString(std::string_view Bytes);
QString WideToQString(std::u16string_view Wide);
// A character that the code page lacks becomes "?".
std::string FromQString(const QString& Text);
// False where the code page lacks a character of Text: Missing then holds the first.
bool TryFromQString(const QString& Text, std::string& Bytes, char32_t* Missing = nullptr);

// Says that a character was not taken because the code page lacks it: a beep, and a tip
// at Widget's text cursor that names the character, once the key is released.
void RefuseCharacter(QWidget* Widget, char32_t Missing);
// The same with the tip at At, in Widget's coordinates.
void RefuseCharacter(QWidget* Widget, QPoint At, char32_t Missing);
// The tip's text.
QString RefusalText(char32_t Missing);

// A line edit's text that the code page can hold: an edit (typed, pasted, from an input
// method) that would bring in a character it lacks is refused as a whole, and said so at the
// edit's cursor.
class TCodePageValidator : public QValidator {
public:
  using QValidator::QValidator;
  State validate(QString& Input, int& Position) const override;
};

}  // namespace TextQt
