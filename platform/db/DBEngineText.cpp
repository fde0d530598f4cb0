// Text between the system's code page (Windows-1252 or UTF-8) and the engines' UTF-8.
#include "DBEngine.h"

#include "CodePage.h"

namespace DBEngine {

using DB::EDatabaseError;

bool TryUtf8ToAnsi(std::string_view Utf8, std::string& Ansi) { return CodePage::TryUtf8ToText(Utf8, Ansi); }

bool TryAnsiToUtf8(std::string_view Ansi, std::string& Utf8) { return CodePage::TryTextToUtf8(Ansi, Utf8); }

std::string AnsiToUtf8(std::string_view Ansi, std::string_view What, std::string_view Tail) {
  std::string utf8;
  if (!TryAnsiToUtf8(Ansi, utf8))
    throw EDatabaseError(SysUtils::Format(
        CodePage::IsUtf8() ? "%s holds bytes that are no UTF-8%s" : "%s holds a byte that has no character in Windows-1252%s",
        {What, Tail}));
  return utf8;
}

}  // namespace DBEngine
