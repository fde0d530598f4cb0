// CodePage: the system's text in either code page, and in the encodings around it.
#include <gtest/gtest.h>

#include "CodePage.h"
#include "CodePages.h"
#include "SysUtils.h"

using CodePageTesting::TCodePageScope;

namespace {
// A u8 literal holds char8_t, which does not convert to std::string, so the bytes are
// reinterpreted as char. The length comes from the view, so a zero byte inside would not cut the
// result short.
std::string Bytes(std::u8string_view Utf8) { return std::string(reinterpret_cast<const char*>(Utf8.data()), Utf8.size()); }
}  // namespace

TEST(CodePageTest, EngineTextBothWaysInEitherCodePage) {
  struct TCase {
    const char* Name;
    int Page;
    std::string Utf8;
    // False means the conversion must fail as a whole instead of dropping or replacing a
    // character. Text is then never compared.
    bool Held;
    std::string Text;  // where held
  } cases[] = {
      {"1252: its own characters", 1252, Bytes(u8"Björn € – ÿ"), true, "Bj\xF6rn \x80 \x96 \xFF"},
      {"1252: a character it lacks", 1252, Bytes(u8"Stanisław"), false, ""},
      {"1252: invalid UTF-8", 1252, "Bj\xF6rn", false, ""},
      {"UTF-8: any character", System::CP_UTF8, Bytes(u8"Stanisław 😀"), true, Bytes(u8"Stanisław 😀")},
      {"UTF-8: invalid UTF-8", System::CP_UTF8, "Bj\xF6rn", false, ""},
      {"UTF-8: an overlong form", System::CP_UTF8, "\xC0\xAF", false, ""},
      {"UTF-8: a surrogate", System::CP_UTF8, "\xED\xA0\x80", false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The page is set anew for each row, because the same bytes count differently: F6 is the ö of
    // 1252 but invalid in UTF-8.
    TCodePageScope page(c.Page);
    std::string text, back;
    ASSERT_EQ(CodePage::TryUtf8ToText(c.Utf8, text), c.Held);
    if (!c.Held) continue;
    EXPECT_EQ(text, c.Text);
    ASSERT_TRUE(CodePage::TryTextToUtf8(text, back));
    EXPECT_EQ(back, c.Utf8);
  }
  // A byte of the code page that is no character has no UTF-8.
  TCodePageScope windows1252(1252);
  std::string utf8;
  EXPECT_FALSE(CodePage::TryTextToUtf8("a\x81", utf8));
}

TEST(CodePageTest, WideTextAndWhatTheCodePageLacks) {
  // The sample mixes what 1252 has (ë and the dash) with what it lacks (Ł, ź), and ends in a
  // character that takes two UTF-16 units.
  const std::u16string zoe = u"Zoë – Łódź 😀";
  {
    TCodePageScope utf8(System::CP_UTF8);
    std::string text;
    ASSERT_TRUE(CodePage::TryWideToText(zoe, text));
    EXPECT_EQ(text, Bytes(u8"Zoë – Łódź 😀"));
    EXPECT_EQ(CodePage::TextToWide(text), zoe);
    // Bytes that are no UTF-8 read as U+FFFD, one each.
    EXPECT_EQ(CodePage::TextToWide("a\xE9z\xF0\x9F"), u"a\uFFFDz\uFFFD\uFFFD");
    char32_t missing = 0;
    // D800 is half of a surrogate pair with nothing after it. It has no UTF-8 form, so the
    // conversion fails and reports the lone unit itself.
    EXPECT_FALSE(CodePage::TryWideToText(u"a\xD800", text, &missing));
    EXPECT_EQ(missing, char32_t{0xD800});
  }
  TCodePageScope windows1252(1252);
  std::string text;
  char32_t missing = 0;
  EXPECT_FALSE(CodePage::TryWideToText(zoe, text, &missing));
  // The first character that does not fit is reported: ë and the dash pass, Ł stops the conversion
  // before ź and the emoji are reached.
  EXPECT_EQ(missing, U'Ł');
  EXPECT_EQ(CodePage::CharacterName(missing), "U+0141");
  EXPECT_EQ(CodePage::CharacterName(U'😀'), "U+1F600");
  ASSERT_TRUE(CodePage::TryWideToText(u"Zoë – €", text));
  EXPECT_EQ(text, "Zo\xEB \x96 \x80");
  // Unlike TryTextToUtf8, this conversion cannot refuse: the undefined byte 81 becomes U+0081,
  // while 80 becomes the euro sign.
  EXPECT_EQ(CodePage::TextToWide("\x81\x80"), u"\x81€");
  // What an engine holds, shown whatever the code page: any bytes as UTF-8.
  EXPECT_EQ(CodePage::Utf8ToWide(Bytes(u8"Stanisław") + "\xF6"), u"Stanisław\uFFFD");
  EXPECT_EQ(CodePage::WideToUtf8(u"Łódź 😀"), Bytes(u8"Łódź 😀"));
  // Ł, ź and the stray byte F6 each turn into one question mark, while ó survives as F3. The d is
  // written as 64 because a plain d would be read as another digit of the hex escape before it.
  EXPECT_EQ(CodePage::Utf8ToDisplayText(Bytes(u8"Zoë Łódź") + "\xF6"), "Zo\xEB ?\xF3\x64??");
}

// Form files' 8-bit strings are Windows-1252 whatever the code page: every byte goes there
// and back, the five undefined ones too.
TEST(CodePageTest, FormFilesEightBitStringsGoBothWays) {
  std::string all;
  // Byte 0 is left out, so the string holds the 255 values from 1 to 255.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  for (int page : {1252, int{System::CP_UTF8}}) {
    SCOPED_TRACE(page);
    TCodePageScope scope(page);
    std::string text = CodePage::AnsiToText(all), ansi;
    ASSERT_TRUE(CodePage::TryTextToAnsi(text, ansi));
    EXPECT_EQ(ansi, all);
  }
  TCodePageScope utf8(System::CP_UTF8);
  EXPECT_EQ(CodePage::AnsiToText("Zo\xEB \x96"), Bytes(u8"Zoë –"));
  std::string ansi;
  EXPECT_FALSE(CodePage::TryTextToAnsi(Bytes(u8"Łódź"), ansi));
  // EB is ë in Windows-1252, but the input here is text in the current code page, UTF-8, where a
  // lone EB is invalid.
  EXPECT_FALSE(CodePage::TryTextToAnsi("\xEB", ansi));
}

TEST(CodePageTest, WhatAProgramPrintsIsInTheTerminalsEncoding) {
  struct TCase {
    const char* Name;
    int Page;
    std::string Charset;
    std::string Text;
    std::string Printed;
  } cases[] = {
      {"1252 on UTF-8", 1252, "", "Bj\xF6rn \x80", Bytes(u8"Björn €")},
      {"an undefined byte", 1252, "", "a\x81z", "a\\x81z"},
      {"UTF-8 on UTF-8", System::CP_UTF8, "", Bytes(u8"Stanisław"), Bytes(u8"Stanisław")},
      {"bytes that are no UTF-8", System::CP_UTF8, "", "Bj\xF6rn", "Bj\\xF6rn"},
      {"UTF-8 on Latin-2", System::CP_UTF8, "ISO-8859-2", Bytes(u8"Łódź ☺"), "\xA3\xF3\x64\xBC ?"},
      {"1252 on Latin-1", 1252, "ISO-8859-1", "Bj\xF6rn", "Bj\xF6rn"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCodePageScope page(c.Page);
    // Two kinds of loss look different: a byte that is no character is printed as a visible escape
    // of four characters, such as \x81, while a real character the charset lacks, such as the
    // smiley in Latin-2, becomes a question mark.
    EXPECT_EQ(CodePage::TextToCharset(c.Text, c.Charset), c.Printed);
  }
}

TEST(CodePageTest, TheCodePageOptionOfPrograms) {
  TCodePageScope keep(1252);
  // The extra s makes this a different option, so it is refused and the page must stay as it was.
  EXPECT_FALSE(CodePage::ReadCodePageOption("--codepages=utf-8"));
  EXPECT_EQ(System::DefaultSystemCodePage(), 1252);
  EXPECT_TRUE(CodePage::ReadCodePageOption("--codepage=UTF-8"));
  EXPECT_EQ(System::DefaultSystemCodePage(), System::CP_UTF8);
  EXPECT_TRUE(CodePage::ReadCodePageOption("--codepage=1252"));
  EXPECT_EQ(System::DefaultSystemCodePage(), 1252);
  // The name is right but the value is not supported. A refused value must leave the page of the
  // last accepted option in force.
  EXPECT_FALSE(CodePage::ReadCodePageOption("--codepage=koi8-r"));
  EXPECT_EQ(System::DefaultSystemCodePage(), 1252);
}
