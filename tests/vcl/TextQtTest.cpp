// TextQt: the one code page between the layer's bytes and Qt's strings.
#include <gtest/gtest.h>

#include "TextQt.h"

TEST(TextQtTest, BytesAndCharactersOfTheCodePageBothWays) {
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
  // What the code page lacks, in the basic plane or beyond it, becomes one "?" each.
  EXPECT_EQ(TextQt::FromQString(QString::fromUtf8("Ā ☺ 😀")), "? ? ?");
}
