/*
 * Checks how binary form data turns into text and how the object model reads and writes it. Byte
 * strings spelled as hex and quoted text go through Convert for the text, and through Rewritten,
 * which reads them into a TFormObject and writes that out again, so a mistake shows as a changed
 * byte. OneProperty wraps a single value in a small form. The later tests cut, damage or overfill
 * the data and look at the exception type and the offset in its message. The tests share constants
 * but no changing state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "FormData.h"
#include "FormTestBytes.h"

using namespace FormData;
using namespace FormTestBytes;

namespace {

// Every kind of value, both prefixes and a child position.
const std::string DialogData = Bytes(R"(
  54 50 46 30
  F1 04 "TDlg" 03 "Dlg"
  03 "Tag" 02 FF
  07 "Anchors" 0B 06 "akLeft" 05 "akTop" 00
  0D "Lines.Strings" 01 06 01 "a" 02 01 00
  04 "Cols" 0E 01 01 "W" 02 05 00 00
  04 "Data" 0A 02 00 00 00 01 FF
  04 "Zoom" 05 00 00 00 00 00 00 00 C0 FF 3F
  06 "OnShow" 07 06 "DoShow"
  00
  F2 02 02 07 "TButton" 03 "Btn"
  04 "Hint" 06 06 "It" 27 "s" 0D 0A
  00 00
  00)");

// Wide and UTF-8 strings, a nested empty list and collection, a 16-bit child position.
const std::string WideData = Bytes(R"(
  54 50 46 30 06 "TForm1" 05 "Form1"
  01 "W" 12 03 00 00 00 E9 00 2D 4E 27 00
  01 "U" 14 05 00 00 00 C3 A9 E4 B8 AD
  01 "E" 05 CD CC CC CC CC CC CC CC FB 3F
  01 "L" 01 01 00 0E 00 00
  00
  F3 03 2C 01 05 "TEdit" 02 "Ed" 00 00
  00)");

// W and U start with the same characters. Type 12 counts three UTF-16 units, E9 00, 2D 4E and 27
// 00; type 14 counts five UTF-8 bytes, C3 A9 and E4 B8 AD. Both give 233 and 20013, which the text
// spells by number. The child's prefix F3 joins the inherited and position bits, and 03 2C 01 is
// the 16-bit position 300.
const std::string WideText = Lines({
    "object Form1: TForm1",
    "  W = #233#20013#39",
    "  U = #233#20013",
    "  E = 0.1",
    "  L = (",
    "    ()",
    "    <>)",
    "  inherited Ed: TEdit [300]",
    "  end",
    "end",
});

// The signature and names take 4 + 7 + 6 bytes and the property name 2, so the type byte of Value
// is at offset 19. The closing zeros end the properties and the empty list of children.
std::string OneProperty(std::string_view Value) {
  return Bytes(R"(54 50 46 30 06 "TForm1" 05 "Form1" 01 "P" )") + Bytes(Value) + Bytes("00 00");
}

std::string Repeated(std::string_view Piece, int Count) {
  std::string result;
  for (int i = 0; i < Count; ++i) result += Piece;
  return result;
}

// Goes through the model and not through text, so it also catches a loss that the text cannot
// show, such as the inline bit of a child that is both inherited and inline.
std::string Rewritten(const std::string& Data) {
  Classes::TMemoryStream input = StreamOf(Data), output;
  WriteBinary(ReadBinary(input), output);
  return std::string(output.DataString());
}

}  // namespace

TEST(FormBinary, FormsBecomeTextAndBytesComeBackUnchanged) {
  EXPECT_EQ(Convert(ObjectBinaryToText, DialogData), DialogText);
  EXPECT_EQ(Convert(ObjectBinaryToText, WideData), WideText);
  EXPECT_EQ(Rewritten(DialogData), DialogData);
  EXPECT_EQ(Rewritten(WideData), WideData);
}

// The suffixes s, c and d mark single, currency and date in the text. A double of type 15 has none
// and gets the digits of an extended. Currency 80 B2 E6 0E is 250000000 ten-thousandths, so
// 25000c. The extended C8 05 40 has exponent 4005h - 3FFFh = 6 and mantissa 1.5625, and 1.5625 *
// 64 = 100.
TEST(FormBinary, EveryValueType) {
  struct Case {
    const char* name;
    const char* bytes;
    // What follows "P = ", with CR LF between lines and nested lines indented as under a property
    // of the root. In the item order case, 02 03 and 03 E8 03 are integers ahead of the item's
    // start byte 01, giving [3] and [1000].
    const char* text;
  } cases[] = {
      {"null", "00", "Null"},
      {"int16", "03 D4 FE", "-300"},
      {"int32", "04 00 00 01 00", "65536"},
      {"int64", "13 00 00 00 00 01 00 00 00", "4294967296"},
      {"int64 lowest", "13 00 00 00 00 00 00 00 80", "-9223372036854775808"},
      {"whole extended", "05 00 00 00 00 00 00 00 C8 05 40", "100.0"},
      {"single", "0F 00 00 C0 3F", "1.5s"},
      {"single infinity", "0F 00 00 80 7F", "+Infs"},
      {"date before all time", "11 00 00 00 00 00 00 F0 FF", "-Infd"},
      {"currency", "10 80 B2 E6 0E 00 00 00 00", "25000c"},
      {"date", "11 00 00 00 00 40 89 DC 40", "29221d"},
      {"date and time", "11 2D A7 DC 0D DE D5 E1 40", "36526.93919212963d"},
      {"double", "15 9A 99 99 99 99 99 B9 3F", "0.10000000000000000555"},
      {"lstring", "0C 03 00 00 00 \"abc\"", "'abc'"},
      {"nil", "0D", "nil"},
      {"false", "08", "False"},
      {"true", "09", "True"},
      {"ident", "07 03 \"Foo\"", "Foo"},
      {"empty set", "0B 00", "[]"},
      {"empty binary", "0A 00 00 00 00", "{}"},
      {"empty list", "01 00", "()"},
      {"empty string", "06 00", "''"},
      {"controls and apostrophe", "06 05 61 27 00 7F 80", "'a'#39#0#127#128"},
      {"wstring surrogates", "12 02 00 00 00 3D D8 00 DE", "#55357#56832"},
      {"utf8 outside the BMP", "14 04 00 00 00 F0 9F 98 80", "#55357#56832"},
      {"utf8 with stray bytes", "14 04 00 00 00 FF 41 C3 28", "#255'A'#195'('"},
      {"nested list", "01 01 06 01 \"x\" 00 00", "(\r\n    (\r\n      'x'))"},
      {"item order values", "0E 02 03 01 01 \"W\" 02 05 00 03 E8 03 01 00 00",
       "<\r\n    item [3]\r\n      W = 5\r\n    end\r\n    item [1000]\r\n    end>"},
      {"collection in a list", "01 0E 01 00 00 00", "(\r\n    <\r\n      item\r\n      end>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = OneProperty(c.bytes);
    EXPECT_EQ(Convert(ObjectBinaryToText, data), Lines({"object Form1: TForm1", std::string("  P = ") + c.text, "end"}));
    // Checks the type code too: types 06 and 0C both give quoted text, so the text alone would not
    // tell them apart.
    EXPECT_EQ(Rewritten(data), data);
  }
}

// The result is compared byte by byte, so the text must carry the type as well as the value: s
// brings back type 0F, d brings back 11, and no suffix gives 05.
TEST(FormBinary, FloatsComeBackFromTheTextUnchanged) {
  struct Case {
    const char* name;
    const char* bytes;
  } cases[] = {
      // Values that fifteen digits do not carry back.
      {"a double's 0.1, widened", "05 00 D0 CC CC CC CC CC CC FB 3F"},
      {"a third, to 64 bits", "05 AB AA AA AA AA AA AA AA FD 3F"},
      {"the largest extended", "05 FF FF FF FF FF FF FF FF FE 7F"},
      {"the smallest denormal", "05 01 00 00 00 00 00 00 00 00 00"},
      {"a date at 23:00", "11 AB AA AA AA DE 71 E2 40"},
      {"a single's 0.1", "0F CD CC CC 3D"},
      // Infinities keep their type.
      {"single infinity", "0F 00 00 80 FF"},
      {"date infinity", "11 00 00 00 00 00 00 F0 7F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = OneProperty(c.bytes);
    EXPECT_EQ(Convert(ObjectTextToBinary, Convert(ObjectBinaryToText, data)), data);
  }
}

// As the designer writes it: less than a line of data stays on the property's line.
TEST(FormBinary, BinaryDataTakesLinesOf32Bytes) {
  // The lengths 21, 20 and 1F are 33, 32 and 31 bytes. Of 33, one full line is followed by 01 and
  // the brace; 32 fill a line of their own; 31 stay behind the opening brace.
  std::string data = OneProperty("0A 21 00 00 00" + Repeated("AB ", 32) + "01");
  EXPECT_EQ(Convert(ObjectBinaryToText, data),
            Lines({"object Form1: TForm1", "  P = {", "    " + Repeated("AB", 32), "    01}", "end"}));
  data = OneProperty("0A 20 00 00 00" + Repeated("AB ", 32));
  EXPECT_EQ(Convert(ObjectBinaryToText, data),
            Lines({"object Form1: TForm1", "  P = {", "    " + Repeated("AB", 32) + "}", "end"}));
  data = OneProperty("0A 1F 00 00 00" + Repeated("AB ", 31));
  EXPECT_EQ(Convert(ObjectBinaryToText, data), Lines({"object Form1: TForm1", "  P = {" + Repeated("AB", 31) + "}", "end"}));
}

// In the prefix byte, 1 stands for inherited, 2 for a position that follows and 4 for inline. F6
// is thus inline with a position. F5 is inherited and inline, where the text says inherited alone.
// Without a name the colon goes too.
TEST(FormBinary, PrefixesAndNames) {
  struct Case {
    const char* name;
    const char* bytes;
    const char* line;
  } cases[] = {
      {"inline", "F4 06 \"TFrame\" 02 \"F1\"", "inline F1: TFrame"},
      {"inline with position", "F6 02 01 06 \"TFrame\" 02 \"F1\"", "inline F1: TFrame [1]"},
      {"inherited and inline", "F5 06 \"TFrame\" 02 \"F1\"", "inherited F1: TFrame"},
      {"no name", "06 \"TFrame\" 00", "object TFrame"},
      {"negative position", "F2 02 FF 06 \"TFrame\" 00", "object TFrame [-1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = "TPF0" + Bytes(c.bytes) + Bytes("00 00");
    EXPECT_EQ(Convert(ObjectBinaryToText, data), Lines({c.line, "end"}));
    EXPECT_EQ(Rewritten(data), data);
  }
}

TEST(FormBinary, ReadingStopsAfterTheRootObject) {
  Classes::TMemoryStream input = StreamOf(WideData + "trailing");
  TFormObject root = ReadBinary(input);
  EXPECT_EQ(root.Children.size(), 1u);
  // The position must be where the next reader would begin, so nothing of the trailing bytes may
  // be consumed.
  EXPECT_EQ(input.Position(), static_cast<std::int64_t>(WideData.size()));
}

TEST(FormBinary, DataWithoutTheSignatureIsNoForm) {
  for (std::string data : {std::string(), std::string("TPF"), std::string("TPF1") + DialogData.substr(4), WideText}) {
    SCOPED_TRACE(data);
    try {
      Convert(ObjectBinaryToText, data);
      // Without this, data read with no exception would pass unnoticed. It does not leave the
      // test, so the remaining inputs still run.
      ADD_FAILURE() << "accepted";
    } catch (const Classes::EInvalidImage& e) {
      EXPECT_EQ(e.Message(), "Invalid stream format");
    }
  }
}

TEST(FormBinary, EveryCutOfTheDataEndsEarly) {
  // Starts at 4 because shorter data lacks the signature and fails as EInvalidImage. Each cut
  // loses at least the last end marker, so reading runs out exactly at length.
  for (std::size_t length = 4; length < DialogData.size(); ++length) {
    SCOPED_TRACE(length);
    try {
      Convert(ObjectBinaryToText, DialogData.substr(0, length));
      ADD_FAILURE() << "accepted";
    } catch (const Classes::EReadError& e) {
      EXPECT_EQ(e.Message(), "Stream read error at offset " + std::to_string(length));
    }
  }
}

// A bad byte is reported at its own offset: 0E is at 19 and the wrong item byte 06 at 20. A length
// past the end is reported where the data stops: 19 + 1 type byte + 4 length bytes + 1 data byte +
// 2 closing zeros = 27. Lengths such as 80000000h must not pass for negative ones. For the lists,
// 19 + 100 = 119 is the place of the 101st list byte.
TEST(FormBinary, DamagedDataGetsAClearMessage) {
  struct Case {
    const char* name;
    std::string data;
    const char* message;
  } cases[] = {
      {"unknown type", OneProperty("16"), "Unknown value type 22 at offset 19"},
      {"type 255", OneProperty("FF"), "Unknown value type 255 at offset 19"},
      {"binary longer than the data", OneProperty("0A FF FF FF 7F 00"), "Stream read error at offset 27"},
      {"lstring longer than the data", OneProperty("0C 00 00 00 80"), "Stream read error at offset 26"},
      {"wstring longer than the data", OneProperty("12 FF FF FF FF 41 00"), "Stream read error at offset 28"},
      {"collection item", OneProperty("0E 06"), "Invalid collection item at offset 20"},
      {"child position", "TPF0" + Bytes("F2 06 01 \"x\" 01 \"T\" 00 00 00"), "Invalid child position at offset 5"},
      {"lists nested too deeply", OneProperty(Repeated("01 ", 200)), "Form data nested too deeply at offset 119"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Convert(ObjectBinaryToText, c.data);
      ADD_FAILURE() << "accepted";
    } catch (const Classes::EReadError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }

  // Objects have a depth limit as well. The 200 zeros close every object properly, so the depth is
  // what fails here, not a missing end.
  std::string nested = "TPF0" + Repeated(Bytes("01 \"T\" 00 00"), 200) + std::string(200, '\0');
  EXPECT_THROW(Convert(ObjectBinaryToText, nested), Classes::EReadError);
}

TEST(FormBinary, WriterRefusesWhatTheFormatCannotHold) {
  auto write = [](const TFormObject& root) {
    Classes::TMemoryStream output;
    WriteBinary(root, output);
    return std::string(output.DataString());
  };
  TFormObject root;
  root.ClassName = "TForm1";

  // The model holds only what the binary form can say: it refuses the rest as it is built.
  TFormObject broken = root;
  // A null is the byte 00, which also ends a list, so the items after it would be lost.
  EXPECT_THROW(ListValue({IntegerValue(1), NullValue()}), Classes::EWriteError);
  // A name has a one-byte length, so 255 is the limit.
  EXPECT_THROW(broken.Properties.push_back({std::string(256, 'N'), NilValue()}), Classes::EWriteError);
  // A zero length marks the end of the properties, and likewise of a set.
  EXPECT_THROW(broken.Properties.push_back({"", NilValue()}), Classes::EWriteError);
  EXPECT_THROW(SetValue({"a", ""}), Classes::EWriteError);
  TFormValue wide = IntegerValue(300);
  wide.Type = vaInt8;
  EXPECT_THROW(broken.Properties.push_back({"I", wide}), Classes::EWriteError);
  // A refused push_back must leave the list as it was.
  EXPECT_EQ(broken, root);
  // Assigning the class name is not refused, so its length is checked when the form is written.
  broken.ClassName = std::string(256, 'C');
  EXPECT_THROW(write(broken), Classes::EWriteError);

  // A child without a class name would end the list of children: it takes a prefix.
  TFormObject parent = root;
  // With no class name the child's first byte would be 00, the end marker. Reading drops the
  // prefix again, so both models compare equal.
  parent.Children.emplace_back().Name = "X";
  Classes::TMemoryStream input = StreamOf(write(parent));
  EXPECT_EQ(ReadBinary(input), parent);
}
