/*
 * Checks run-time helpers mostly at the edges of their ranges: overflow-checked arithmetic,
 * formatting, comparison without regard to case, splitting of file names, Windows-1252 conversion
 * and little-endian access. The tests share no data of their own, but text comparison depends on
 * the process-wide code page, which one test switches to UTF-8 for its own duration.
 */
#include "CodePages.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

using namespace SysUtils;

TEST(SysUtils, CheckedArithmeticRaisesIntegerOverflow) {
  EXPECT_EQ(CheckedAdd(INT32_MAX - 1, 1), INT32_MAX);
  EXPECT_EQ(CheckedSub(INT32_MIN + 1, 1), INT32_MIN);
  // 214748364 * 10 is 2147483640, 7 below the maximum; raising the first factor by one gives
  // 2147483650, which must raise.
  EXPECT_EQ(CheckedMul(214748364, 10), 2147483640);
  try {
    CheckedAdd(INT32_MAX, 1);
    FAIL();
  } catch (const EIntOverflow& e) {
    EXPECT_EQ(e.Message(), "Integer overflow");
  }
  EXPECT_THROW(CheckedSub(INT32_MIN, 1), EIntOverflow);
  EXPECT_THROW(CheckedMul(214748365, 10), EIntOverflow);
  // Widening to 64 bits before adding keeps the addition itself valid, so what raises is the range
  // check.
  EXPECT_THROW(CheckedInt32(std::int64_t{INT32_MAX} + 1), EIntOverflow);
}

TEST(SysUtils, FormatFillsDirectives) {
  EXPECT_EQ(Format("%s on line %d", {"Line too long", 1}), "Line too long on line 1");
  EXPECT_EQ(Format("<A NAME=%s><H3>%s</H3></A>", {"U.PAS", "U.PAS"}), "<A NAME=U.PAS><H3>U.PAS</H3></A>");
  // The doubled percent sign takes no argument, so the three values go to %d, %x and %u; read as
  // 32 unsigned bits, -1 is 4294967295.
  EXPECT_EQ(Format("%d%%, %x, %u", {-12, 255, -1}), "-12%, FF, 4294967295");
  // The lowest 64-bit value has no positive counterpart, so a conversion that simply negated it
  // would overflow.
  EXPECT_EQ(Format("%d", {INT64_MIN}), "-9223372036854775808");
  EXPECT_THROW(Format("%d", {"text"}), EConvertError);
  EXPECT_THROW(Format("%s %s", {"one"}), EConvertError);
}

TEST(SysUtils, CaseAndComparison) {
  EXPECT_EQ(UpperCase("unit1.pas \xE8"), "UNIT1.PAS \xE8");
  EXPECT_EQ(CompareText("BEGIN", "begin"), 0);
  EXPECT_LT(CompareText("begin", "beginning"), 0);
  // CompareText folds ASCII letters alone, so this pair stays different; AnsiCompareText also
  // pairs 0xC9 with 0xE9.
  EXPECT_NE(CompareText("\xC9t\xE9", "\xE9t\xE9"), 0);
  EXPECT_EQ(AnsiCompareText("\xC9t\xE9", "\xE9T\xC9"), 0);
  EXPECT_NE(AnsiCompareText("\xD7", "\xF7"), 0);  // the multiplication and division signs are no pair
}

TEST(SysUtils, AnsiCompareTextInUtf8FoldsTheLettersOfUtf8) {
  // The scope puts the earlier code page back when the test ends, so tests that run later are not
  // affected.
  CodePageTesting::TCodePageScope utf8(System::CP_UTF8);
  auto u8 = [](std::u8string_view S) { return std::string(reinterpret_cast<const char*>(S.data()), S.size()); };
  EXPECT_EQ(AnsiCompareText(u8(u8"ÉTÉ Łódź ŸΣЖЁ"), u8(u8"été łÓDŹ ÿσжё")), 0);
  // The first letters fold to the same one, so "a" against "b" decides.
  EXPECT_LT(AnsiCompareText(u8(u8"Ła"), u8(u8"łb")), 0);
  EXPECT_GT(AnsiCompareText(u8(u8"ab"), u8(u8"A")), 0);
  // Bytes on their own are no letters: compared as themselves, below every character.
  EXPECT_NE(AnsiCompareText("\xC9", "\xE9"), 0);
  EXPECT_LT(AnsiCompareText("\xFF", "a"), 0);
}

// Both slash and backslash end the folder part, and a dot before the last of them starts no
// extension.
TEST(SysUtils, FileNameParts) {
  struct Case {
    const char* path;
    const char* name;
    const char* ext;
  } cases[] = {
      {"C:\\src\\unit1.pas", "unit1.pas", ".pas"},
      {"C:\\a.b\\file", "file", ""},
      {"/home/u/a.b/file", "file", ""},
      {"dir/form.DFM", "form.DFM", ".DFM"},
      {"name.", "name.", "."},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtractFileName(c.path), c.name);
    EXPECT_EQ(ExtractFileExt(c.path), c.ext);
  }
  EXPECT_EQ(ExtractFilePath("/tmp/x.pas"), "/tmp/");
}

TEST(SysUtils, Windows1252CodePage) {
  struct Case {
    unsigned char byte;
    char32_t unicode;
  } cases[] = {{'A', U'A'}, {0x80, U'\u20AC'}, {0x92, U'\u2019'}, {0x9F, U'\u0178'}, {0xA0, U'\u00A0'},
               {0xE8, U'\u00E8'}, {0xFF, U'\u00FF'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(AnsiCharToUnicode(c.byte), c.unicode);
    EXPECT_EQ(UnicodeToAnsiChar(c.unicode), c.byte);
  }
  // The undefined bytes read as controls, and nothing maps back to them.
  EXPECT_EQ(AnsiCharToUnicode(0x81), U'\u0081');
  EXPECT_EQ(UnicodeToAnsiChar(U'\u0081'), -1);
  EXPECT_EQ(UnicodeToAnsiChar(U'\u0100'), -1);
  EXPECT_EQ(UnicodeToAnsiChar(U'\U0001F600'), -1);
}

TEST(SysUtils, LittleEndianNumbersAreReadOnlyInsideTheirBytes) {
  // The length is given because the data holds a zero byte, where a plain C string would end.
  const std::string_view data("\x01\x02\x03\x04\x05\x06\x07\x08\x00\xFF", 10);
  EXPECT_EQ(GetLE16(data, 0), 0x0201u);
  EXPECT_EQ(GetLE32(data, 6), 0xFF000807u);  // the last four bytes
  EXPECT_EQ(GetLE64(data, 0), 0x0807060504030201u);
  // One byte short, past the end, and an offset that would wrap around.
  EXPECT_THROW(GetLE32(data, 7), ERangeError);
  EXPECT_THROW(GetLE16(data, 11), ERangeError);
  // SIZE_MAX - 2 + 8 wraps around to 5, which would pass a check that compares offset plus size
  // with the length 10.
  EXPECT_THROW(GetLE64(data, SIZE_MAX - 2), ERangeError);

  TLittleEndianReader reader(data);
  EXPECT_EQ(reader.Read8(), 1u);
  EXPECT_EQ(reader.Read16(), 0x0302u);
  // Reading starts at offset 3; the zero at offset 8 ends the text and is consumed without being
  // part of it, so one byte remains.
  EXPECT_EQ(reader.ReadUntilZero(), "\x04\x05\x06\x07\x08");
  EXPECT_EQ(reader.Remaining(), 1u);
  // A failed read leaves the reader where it was.
  EXPECT_THROW(reader.Read16(), ERangeError);
  EXPECT_THROW(reader.ReadUntilZero(), ERangeError);
  EXPECT_EQ(reader.Position(), 9u);
  EXPECT_EQ(reader.ReadBytes(1), "\xFF");
  EXPECT_THROW(reader.Read8(), ERangeError);

  std::string out;
  PutLE16(out, 0xBEEF);
  PutLE32(out, 0x01020304);
  EXPECT_EQ(out, std::string("\xEF\xBE\x04\x03\x02\x01", 6));
}
