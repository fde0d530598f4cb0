// TextQt: the one conversion between the layer's bytes, in either code page, and Qt's strings.
#include <gtest/gtest.h>

#include "CodePages.h"
#include "TextQt.h"

using CodePageTesting::TCodePageScope;

TEST(TextQtTest, BytesAndCharactersOfTheCodePageBothWays) {
  TCodePageScope windows1252(1252);
  struct TCase {
    const char* Name;
    std::string Bytes;
    QString Text;
  } cases[] = {
      {"ASCII", "Caption 1", QStringLiteral("Caption 1")},
      {"the code page's own characters", "\x80 \x93quoted\x94 \xE8\xFF", QString::fromUtf8("€ “quoted” èÿ")},
      {"a byte the code page leaves undefined", "\x81", QString(QChar(0x81))},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TextQt::ToQString(c.Bytes), c.Text);
    // An undefined byte reads as its control character, which no character maps back to.
    EXPECT_EQ(TextQt::FromQString(c.Text), c.Bytes == "\x81" ? "?" : c.Bytes);
  }
  // What the code page lacks, in the basic plane or beyond it, becomes one "?" each, or is
  // named where it must not be replaced.
  EXPECT_EQ(TextQt::FromQString(QString::fromUtf8("Ā ☺ 😀")), "? ? ?");
  std::string bytes;
  char32_t missing = 0;
  EXPECT_FALSE(TextQt::TryFromQString(QString::fromUtf8("Zoë 😀 ☺"), bytes, &missing));
  EXPECT_EQ(missing, U'\U0001F600');
}

TEST(TextQtTest, Utf8BytesAndCharactersBothWays) {
  TCodePageScope utf8(System::CP_UTF8);
  const QString any = QString::fromUtf8("Zoë – Łódź € 😀");
  EXPECT_EQ(TextQt::ToQString("Zo\xC3\xAB \xE2\x80\x93 \xC5\x81\xC3\xB3\x64\xC5\xBA \xE2\x82\xAC \xF0\x9F\x98\x80"), any);
  EXPECT_EQ(TextQt::FromQString(any), any.toStdString());
  std::string bytes;
  EXPECT_TRUE(TextQt::TryFromQString(any, bytes));
  EXPECT_EQ(bytes, any.toStdString());
  // Bytes that are no UTF-8 show as the replacement character, one each; a lone surrogate
  // has no UTF-8.
  EXPECT_EQ(TextQt::ToQString("a\xE9\xFF" "b\xC3"), QString::fromUtf8("a��b�"));
  char32_t missing = 0;
  EXPECT_FALSE(TextQt::TryFromQString(QString(QChar(0xD800)), bytes, &missing));
  EXPECT_EQ(missing, char32_t{0xD800});
}
