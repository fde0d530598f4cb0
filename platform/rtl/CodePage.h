// The system's text between its code page (System::DefaultSystemCodePage: Windows-1252 or
// UTF-8) and the encodings around it: UTF-8 as engines and terminals hold text, UTF-16 as
// form files' wide strings and Qt hold it, Windows-1252 as form files' 8-bit strings hold
// it. Knows nothing of Qt.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace CodePage {

// Whether the system's text is UTF-8 (else Windows-1252).
bool IsUtf8();
// "Windows-1252" or "UTF-8", for messages.
std::string_view Name();

// The character of Text at At, moving At past it. Valid is false for a byte that is no
// character of the code page: one of the five that Windows-1252 leaves undefined (read as
// the C1 control of the same value) or a byte that starts no UTF-8 sequence (read as
// U+FFFD, one byte at a time).
char32_t NextChar(std::string_view Text, std::size_t& At, bool& Valid);
// The code page's bytes for a character; false where it has none (Windows-1252 lacks most
// characters, and no code page holds a lone surrogate or a character beyond U+10FFFF).
bool AppendChar(std::string& Text, char32_t Char);
// Whether every byte of Text belongs to a character of the code page (none on its own, as above).
bool IsValidText(std::string_view Text);
// How many characters Text holds (a byte that is none counting as one).
std::size_t CharacterCount(std::string_view Text);
// How many bytes of Text's start, at most Limit, end at the end of a character: a record of
// a fixed size (a tray tip) cut there cuts no character in two.
std::size_t WholeCharacters(std::string_view Text, std::size_t Limit);

// Text to UTF-16 and back. TryWideToText is false where the code page lacks a character,
// which Missing then holds (the first of them), and leaves Text incomplete.
std::u16string TextToWide(std::string_view Text);
bool TryWideToText(std::u16string_view Wide, std::string& Text, char32_t* Missing = nullptr);

// UTF-8 (an engine's text, a terminal's) to the code page and back; false where there is no
// lossless counterpart: a character the code page lacks, invalid UTF-8, a byte of the code
// page that is no character.
bool TryUtf8ToText(std::string_view Utf8, std::string& Text);
bool TryTextToUtf8(std::string_view Text, std::string& Utf8);
// Any bytes read as UTF-8, each byte that starts no sequence as U+FFFD: text that an engine
// holds, shown for what it is whatever the code page.
std::u16string Utf8ToWide(std::string_view Utf8);
std::string WideToUtf8(std::u16string_view Wide);
// The same in the code page, for showing only (a caption, a log line): "?" for what it lacks.
std::string Utf8ToDisplayText(std::string_view Utf8);

// The 8-bit strings of form files, which are Windows-1252 in either code page: every byte
// reads as a character (the five undefined ones as their C1 controls), and back.
std::string AnsiToText(std::string_view Ansi);
bool TryTextToAnsi(std::string_view Text, std::string& Ansi);

// "U+0141", for a message that must name a character the code page lacks.
std::string CharacterName(char32_t Char);

// What a program prints (on a terminal, into a pipe or its log) in the encoding of the
// user's locale, UTF-8 where it names none or only ASCII: a byte that is no character
// prints as \xNN, a character the locale's encoding lacks as "?".
std::string TextToConsole(std::string_view Text);
// The same for the character set named as iconv names it ("ISO-8859-2"); empty for UTF-8.
std::string TextToCharset(std::string_view Text, const std::string& Charset);

// Reads a program's argument "--codepage=utf-8" (or utf8, 65001) or "--codepage=1252" (or
// windows-1252, cp1252) and sets the code page: true. False for another argument or another
// code page, which the program's usage then names.
bool ReadCodePageOption(std::string_view Argument);

}  // namespace CodePage
