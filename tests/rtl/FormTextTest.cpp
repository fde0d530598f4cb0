/*
 * Checks the text form of form data from both sides: text is parsed into a TFormObject tree and
 * compared with values built by hand, and trees are written and compared with exact lines. Small
 * helpers wrap the memory streams, so that each test works on plain strings. Round trips tie the
 * two sides together, either through the tree or through the binary format. The remaining tests
 * cover text delivered in pieces and the exact message and line number of syntax errors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FormData.h"
#include "FormFloat.h"
#include "FormTestBytes.h"
#include "FormText.h"

using namespace FormData;
using namespace FormTestBytes;

namespace {

// Syntax errors leave this helper as exceptions; ParseError relies on that to get at the message.
TFormObject Parse(std::string_view Text) {
  Classes::TMemoryStream input = StreamOf(Text);
  return ReadText(input);
}

std::string Write(const TFormObject& Root) {
  Classes::TMemoryStream output;
  WriteText(Root, output);
  return std::string(output.DataString());
}

// The value of the one property P of a form whose text gives P = Value.
TFormValue ValueOf(std::string_view Value) {
  TFormObject root = Parse("object Form1: TForm1\n  P = " + std::string(Value) + "\nend\n");
  EXPECT_EQ(root.Properties.size(), 1u);
  // The size check above does not stop the test, so an empty property list must not be indexed.
  // The default value is returned instead and the caller's comparison goes on.
  return root.Properties.empty() ? TFormValue{} : root.Properties[0].Value;
}

// Text to binary to text, as the conversions do it.
std::string Pass(std::string_view Text) {
  // The inner call runs first and makes the binary; the outer one turns that binary back into
  // text. The result is therefore in the writer's own layout, whatever layout came in.
  return Convert(ObjectBinaryToText, Convert(ObjectTextToBinary, Text));
}

std::string ParseError(std::string_view Text) {
  try {
    Parse(Text);
  } catch (const Classes::EParserError& e) {
    // Only parser errors are turned into a string. An exception of another type passes through and
    // fails the test.
    return e.Message();
  }
  // Stands for no error at all, so wrongly accepted text shows up as a mismatch with the expected
  // message.
  return "accepted";
}

}  // namespace

TEST(FormText, BothLayoutsReadTheSame) {
  // The classic converter's layout: doubled apostrophes, closing brackets on lines of their
  // own, trailing spaces after '<', long floats, positions without a space, LF line ends.
  const char* classic =
      "inherited Dlg: TDlg\n"
      "  Tag = -1\n"
      "  Anchors = [akLeft, akTop]\n"
      "  Lines.Strings = (\n"
      "    'a'\n"
      "    1\n"
      "  )\n"
      "  Cols = <  \n"
      "    item\n"
      "      W = 5\n"
      "    end>\n"
      "  Data = {\n"
      "    01FF\n"
      "  }\n"
      "  Zoom =  1.50000000000000000000E+0000\n"
      "  OnShow = DoShow\n"
      "  object Btn: TButton[2]\n"
      "    Hint = 'It''s'#13#10\n"
      "  end\n"
      "end\n";
  TFormObject root = Parse(classic);
  // DialogText says the same in the writer's layout, so equal trees prove that the differences in
  // layout carry no meaning.
  EXPECT_EQ(root, Parse(DialogText));
  // Writing brings the classic layout into the writer's: 'It''s' becomes 'It'#39's', the long
  // float becomes 1.5, and TButton[2] gains a space before its bracket.
  EXPECT_EQ(Write(root), DialogText);

  EXPECT_EQ(root.Flags, ffInherited);
  ASSERT_EQ(root.Children.size(), 1u);
  // A position in brackets is recorded twice, as the flag ffChildPos and as the value 2 in
  // Position. Both are needed for the tree to compare equal.
  EXPECT_EQ(root.Children[0].Flags, ffChildPos);
  EXPECT_EQ(root.Children[0].Position, IntegerValue(2));
  EXPECT_EQ(root.Properties[2].Value, ListValue({StringValue("a"), IntegerValue(1)}));
}

TEST(FormText, KeywordsAndNames) {
  // Keywords are matched in any case. With no colon on the first line, its single identifier is
  // the class and the name stays empty. The final End closes the form without a line end after it.
  TFormObject root = Parse(
      "OBJECT TForm1\r\n"
      "  Font.Name = 'Arial'\r\n"
      "  Object = 1\r\n"  // a property may be named like a keyword
      "  End = 2\r\n"
      "  Inline Frame1 : TFrame1 [ 3 ]\r\n"
      "  END\r\n"
      "End");
  EXPECT_EQ(root.ClassName, "TForm1");
  EXPECT_EQ(root.Name, "");
  ASSERT_EQ(root.Properties.size(), 3u);
  EXPECT_EQ(root.Properties[0].Name, "Font.Name");
  EXPECT_EQ(root.Properties[1].Name, "Object");
  EXPECT_EQ(root.Properties[2].Name, "End");
  ASSERT_EQ(root.Children.size(), 1u);
  // The two prefixes are independent bits: inline comes from the keyword and ffChildPos from the [
  // 3 ], so one object can carry both.
  EXPECT_EQ(root.Children[0].Flags, ffInline | ffChildPos);
  EXPECT_EQ(root.Children[0].Name, "Frame1");
}

// A string stays 8-bit while its codes fit a byte: #233 gives the byte E9, #256 makes the whole
// string wide. Bytes already read are widened by value, so E9 before #20013 becomes U+00E9. Codes
// beyond 16 bits are stored as a surrogate pair, and #55357#56832 (D83D DE00) gives the same
// string as #128512.
TEST(FormText, StringsKeepTheirBytesAndWidenOnlyForWideCodes) {
  struct Case {
    const char* text;
    TFormValue value;
  } cases[] = {
      {"'abc'", StringValue("abc")},
      {"''", StringValue("")},
      {"'It''s'", StringValue("It's")},
      {"'It'#39's'", StringValue("It's")},
      {"#$41#66'c'", StringValue("ABc")},
      {"'a' +\n    'b' + #13", StringValue("ab\r")},
      {"'caf'#233", StringValue("caf\xE9")},
      {"'caf\xE9'", StringValue("caf\xE9")},
      {"#0", StringValue(std::string(1, '\0'))},
      {"#256", WideStringValue(u"\u0100")},
      {"'\xE9'#20013", WideStringValue(u"\u00E9\u4E2D")},
      {"#128512", WideStringValue(u"\U0001F600")},
      {"#55357#56832", WideStringValue(u"\U0001F600")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ValueOf(c.text), c.value);
  }
  // The type follows the length: 255 is the most that the one-byte length of vaString can hold, so
  // one character more needs vaLString.
  EXPECT_EQ(ValueOf("'" + std::string(255, 'x') + "'").Type, vaString);
  EXPECT_EQ(ValueOf("'" + std::string(256, 'x') + "'").Type, vaLString);
}

TEST(FormText, NumbersTakeTheirTypes) {
  // Builds the expected value with FormFloat's own decimal conversion instead of a C++ double,
  // which could not hold 1E-5 to extended precision. The infinities are made the same way, from
  // exponents too large for the type.
  auto extended = [](const char* text) {
    FormFloat::TDecimal decimal;
    FormFloat::ParseDecimal(text, decimal);
    TFormValue value;
    value.Type = vaExtended;
    value.Extended = FormFloat::DecimalToExtended(decimal);
    return value;
  };
  // A number without suffix or fraction is an integer, and a decimal point or exponent makes it
  // extended. The suffixes s, c and d, in either case, choose single, currency and date. Currency
  // is held in ten-thousandths, so 25000c is 250000000 and -0.0001C is -1.
  struct Case {
    const char* text;
    TFormValue value;
  } cases[] = {
      {"127", IntegerValue(127)},
      {"-128", IntegerValue(-128)},
      {"128", IntegerValue(128)},
      {"-32769", IntegerValue(-32769)},
      {"2147483648", IntegerValue(2147483648LL)},
      {"-9223372036854775808", IntegerValue(INT64_MIN)},
      {"$FF", IntegerValue(255)},
      {"-$10", IntegerValue(-16)},
      {"$7FFFFFFFFFFFFFFF", IntegerValue(INT64_MAX)},
      {"1.5", extended("1.5")},
      {"1E-5", extended("1E-5")},
      {" 1.50000000000000000000E+0000", extended("1.5")},
      {"+Inf", extended("1E99999")},
      {"-Inf", extended("-1E99999")},
      {"+Infs", SingleValue(std::numeric_limits<float>::infinity())},
      {"-InfD", DateValue(-std::numeric_limits<double>::infinity())},
      {"1.5s", SingleValue(1.5f)},
      {"25000c", CurrencyValue(250000000)},
      {"-0.0001C", CurrencyValue(-1)},
      {"37774d", DateValue(37774)},
      {"37774.9583333333d", DateValue(37774.9583333333)},
      {"Null", NullValue()},
      {"nil", NilValue()},
      {"TRUE", BooleanValue(true)},
      {"false", BooleanValue(false)},
      {"alClient", IdentValue("alClient")},
      {"Form1.Button1Click", IdentValue("Form1.Button1Click")},
      {"(Null)", ListValue({IdentValue("Null")})},  // a list cannot hold a null
      {"[ ]", SetValue({})},
      {"[a,b , c]", SetValue({"a", "b", "c"})},
      {"{ 0 1 f F }", BinaryValue("\x01\xFF")},
      {"<item [-2] end>", CollectionValue({TFormItem{IntegerValue(-2), {}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ValueOf(c.text), c.value);
  }
}

TEST(FormText, WriterLayout) {
  TFormObject root;
  root.ClassName = "TForm1";
  root.Name = "Form1";
  std::string longText(70, 'x');
  // Index 66 lies past the 64 characters of the first piece, so the second piece holds two x, the
  // apostrophe as #39, and the last three x.
  longText[66] = '\'';
  root.Properties = {
      {"Text", StringValue(longText)},
      {"Items", ListValue({StringValue("short"), StringValue(std::string(65, 'y')), ListValue({})})},
      {"Cols", CollectionValue({TFormItem{std::nullopt, {{"Items", ListValue({IntegerValue(1)})}}}, TFormItem{}})},
      {"Empty", CollectionValue({})},
      {"Bin", BinaryValue("")},
      {"Whole", ExtendedValue(2)},
      {"Half", SingleValue(0.5f)},
      {"Money", CurrencyValue(-15000)},
      {"Day", DateValue(29221.5)},
      {"Nothing", NullValue()},
  };
  // Strings are cut after 64 characters and joined with +, so 65 y leave a single y on the second
  // line. Closing brackets stay on the line of the last element. A whole extended value is written
  // as 2.0, since a bare 2 would read back as an integer, and the suffixes keep the other number
  // types apart.
  EXPECT_EQ(Write(root), Lines({
                             "object Form1: TForm1",
                             "  Text = ",
                             "    '" + std::string(64, 'x') + "' +",
                             "    'xx'#39'xxx'",
                             "  Items = (",
                             "    'short'",
                             "    ",
                             "      '" + std::string(64, 'y') + "' +",
                             "      'y'",
                             "    ())",
                             "  Cols = <",
                             "    item",
                             "      Items = (",
                             "        1)",
                             "    end",
                             "    item",
                             "    end>",
                             "  Empty = <>",
                             "  Bin = {}",
                             "  Whole = 2.0",
                             "  Half = 0.5s",
                             "  Money = -1.5c",
                             "  Day = 29221.5d",
                             "  Nothing = Null",
                             "end",
                         }));
  // The layout may break lines and split strings but must lose nothing, including the item with no
  // properties and the empty list inside a list.
  EXPECT_EQ(Parse(Write(root)), root);
}

// As the designer writes binary data: fewer than 32 bytes on the property's line, more in
// lines of 32 bytes below it.
TEST(FormText, ShortBinaryStaysOnThePropertysLine) {
  std::string bytes31, bytes32, hex31, hex32;
  // The first 31 bytes go to the shorter pair of strings and only the last one, for i = 31, to the
  // longer pair.
  for (int i = 0; i < 32; ++i) {
    (i < 31 ? bytes31 : bytes32) += static_cast<char>(i * 9);
    static constexpr char digits[] = "0123456789ABCDEF";
    // The product exceeds a byte near the end, so the high digit is masked too. For i = 31 it is
    // 279, or 117 in hex; the masks leave 17, which matches the byte the cast keeps.
    std::string pair{digits[(i * 9 >> 4) & 15], digits[i * 9 & 15]};
    (i < 31 ? hex31 : hex32) += pair;
  }
  // Until here the longer strings hold just the last byte and its digits. Putting the first 31 in
  // front completes them, for the bytes and the hex text alike.
  bytes32 = bytes31 + bytes32;
  hex32 = hex31 + hex32;
  TFormObject root;
  root.ClassName = "TA";
  root.Name = "A";
  root.Properties = {
      {"One", BinaryValue("\x07")},
      {"Short", BinaryValue(bytes31)},
      {"Full", BinaryValue(bytes32)},
      {"Longer", BinaryValue(bytes32 + "\xFF")},
  };
  std::string text = Write(root);
  // The limit is checked from both sides: 31 bytes stay on the line of the property, 32 move below
  // it, and a 33rd starts a line of its own.
  EXPECT_EQ(text, Lines({
                      "object A: TA",
                      "  One = {07}",
                      "  Short = {" + hex31 + "}",
                      "  Full = {",
                      "    " + hex32 + "}",
                      "  Longer = {",
                      "    " + hex32,
                      "    FF}",
                      "end",
                  }));
  EXPECT_EQ(Parse(text), root);
}

// The text made in pieces (to a stream that is not an empty memory stream) and the text made
// as it is read, a few bytes at a time, are the whole text.
TEST(FormText, TextInPiecesAndAsItIsReadIsTheWholeText) {
  // The small tree at the front mixes what a piecewise writer has to resume correctly: nested
  // children, an object with nothing in it, a list, a child position, and 40 bytes of binary that
  // wrap after 32.
  TFormObject root = Parse(Lines({
      "object Form1: TForm1",
      "  Caption = 'Form & more'",
      "  Items = (",
      "    1",
      "    'two')",
      "  object Panel1: TPanel",
      "    Data = {" + std::string(80, 'A') + "}",
      "    object Button1: TButton",
      "      Left = 3",
      "    end",
      "    object Empty: TPanel",
      "    end",
      "  end",
      "  inherited Label1: TLabel [2]",
      "  end",
      "end",
  }));
  // Enough children that the pieces of a mebibyte take several.
  for (int i = 0; i < 20000; ++i) {
    TFormObject& child = root.Children.emplace_back();
    child.ClassName = "TButton";
    // Numbering starts at 2 because Button1 is already taken inside Panel1.
    child.Name = "Button" + std::to_string(i + 2);
    child.Properties = {{"Caption", StringValue(std::string(60, 'c'))}};
  }
  std::string whole = FormText::Write(root);
  // Guards the test itself: with a shorter text, the writer might finish in one or two pieces and
  // the joins between them would go unchecked.
  ASSERT_GT(whole.size(), std::size_t{2} << 20);

  Classes::TMemoryStream pieces;
  pieces.WriteBuffer("x", 1);
  WriteText(root, pieces);
  // The byte written beforehand is still at the front of the stream and is skipped before
  // comparing.
  EXPECT_EQ(pieces.DataString().substr(1), whole);

  // Sizes 1 and 7 make reads end in the middle of names, numbers and line ends, while 4 MiB asks
  // for more than the whole text holds.
  for (std::int64_t chunk : {1, 7, 4096, 1 << 22}) {
    SCOPED_TRACE(chunk);
    // A new stream is needed for each size, as one that has been read cannot be rewound.
    FormText::TTextStream stream(root);
    std::string read;
    std::string block(static_cast<std::size_t>(chunk), '\0');
    // A read may return less than was asked for, so only the bytes reported are appended; the rest
    // of the block still holds older data. Zero ends the loop.
    for (std::int64_t got; (got = stream.Read(block.data(), chunk)) > 0;) read.append(block, 0, static_cast<std::size_t>(got));
    EXPECT_EQ(read.size(), whole.size());
    // Compared as a plain condition, because EXPECT_EQ would print both texts, over two mebibytes
    // each, on a mismatch.
    EXPECT_TRUE(read == whole);
    EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(whole.size()));
    // Reading on at the end gives zero again instead of an error, and seeking is refused with -1
    // even to the beginning.
    EXPECT_EQ(stream.Read(block.data(), chunk), 0);
    EXPECT_EQ(stream.Seek(0, Classes::soBeginning), -1);
  }
}

TEST(FormText, SecondPassChangesNothing) {
  // Values that the first pass rewrites: long floats, ties, out-of-range floats, a null
  // in a list, 8-bit strings with high bytes, codes beyond the BMP, hex and 18 decimals.
  // The rewritten text must still mean the same binary.
  const char* texts[] = {
      "1.000000000000000000",
      "0.30000000000000000001",
      "123456789012345.5",
      "1E99999",
      "-1E-99999",
      "3.6E-4951",
      "1.18973149535723E4932",
      "36526.939192129629d",
      "0.1s",
      "1E50s",
      "1E400d",
      "1.23456c",
      "(Null 'a' +Inf)",
      "'\xE9t\xE9'",
      "#128512'x'",
      "$FF",
      "<item [1] P = 'x' end item end>",
  };
  for (const char* value : texts) {
    SCOPED_TRACE(value);
    std::string text = std::string("object A: TA\n  P = ") + value + "\nend\n";
    std::string first = Pass(text);
    // The first pass may change the text, for instance by shortening a long float, but its result
    // must be stable: a second pass gives the very same bytes.
    EXPECT_EQ(Pass(first), first);
    // Stable text alone could still have lost something in the first pass, so the rewritten text
    // must also give the same binary as the original.
    EXPECT_EQ(Convert(ObjectTextToBinary, first), Convert(ObjectTextToBinary, text));
  }
}

// The line is where the parser noticed the problem. Text that ends too early after a final line
// end is reported on the line after it, and CR LF counts as one line end. Bad numbers are quoted
// with the letter that spoiled them, so +Infinity is reported as +Infi.
TEST(FormText, SyntaxErrorsNameTheirLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "'object', 'inherited' or 'inline' expected on line 1"},
      {"\n\nform A: TA\nend", "'object', 'inherited' or 'inline' expected on line 3"},
      {"TPF0\x06", "'object', 'inherited' or 'inline' expected on line 1"},
      {"object A: TA\n  X 1\nend", "'=' expected but '1' found on line 2"},
      {"object A: TA\n  X = 'abc\nend", "Unterminated string on line 2"},
      {"object A: TA\n  X = 9223372036854775808\nend", "Integer out of range on line 2"},
      {"object A: TA\n  X = {0F1}\nend", "Invalid binary data: odd number of hexadecimal digits on line 2"},
      {"object A: TA\n  X = {\n 0G}\nend", "Invalid binary data: 'G' is not a hexadecimal digit on line 3"},
      {"object A: TA\n  X = <\n   thing\n  >\nend", "'item' or '>' expected but 'thing' found on line 3"},
      {"object A: TA\n  X = [a b]\nend", "',' or ']' expected but 'b' found on line 2"},
      {"object A: TA\n  X = #1114112\nend", "Character code out of range on line 2"},
      {"object A: TA\n  X = 1.5x\nend", "Invalid number 1.5x on line 2"},
      {"object A: TA\n  X = 1e999999c\nend", "Currency value out of range on line 2"},
      {"object A: TA\n  X = -Infc\nend", "Currency value out of range on line 2"},
      {"object A: TA\n  X = +Infinity\nend", "Invalid number +Infi on line 2"},
      {"object A: TA\n  X = )\nend", "Property value expected but ')' found on line 2"},
      {"object A: TA\n  X = (1\n", "')' expected but end of text found on line 3"},
      {"object A: TA [99999999999]\nend", "Child position out of range on line 1"},
      {"object A: TA\n  X = 1\n", "'end' expected but end of text found on line 3"},
      {"object A: TA\nend\nobject B: TB\nend\n", "Text after the end of the form on line 3"},
      {"object A: TA\n  X = 1\r\n  \x01", "Property name expected but #1 found on line 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseError(c.text), c.message);
  }
  // One character over the limit of 255, here in an identifier used as a value.
  EXPECT_EQ(ParseError("object A: TA\n  X = " + std::string(256, 'n') + "\nend"), "Name longer than 255 characters on line 2");
  std::string deep = "object A: TA\n  X = " + std::string(200, '(') + std::string(200, ')') + "\nend";
  EXPECT_EQ(ParseError(deep), "Form nested too deeply on line 2");
  std::string objects;
  for (int i = 0; i < 200; ++i) objects += "object A: TA\n";
  EXPECT_EQ(ParseError(objects), "Form nested too deeply on line 102");
}
