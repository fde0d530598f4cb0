// Private to the component library and the programs on Qt: text between the layer's
// Windows-1252 bytes and Qt's Unicode strings, for everything that a window, a menu or the
// tray shows.
#pragma once

#include <string>
#include <string_view>

#include <QString>

namespace TextQt {

QString ToQString(std::string_view Bytes);
// A character that the code page lacks becomes "?".
std::string FromQString(const QString& Text);

}  // namespace TextQt
