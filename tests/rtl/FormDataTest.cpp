/*
 * Checks the conversions among form text, bare binary data and binary data inside a resource, and
 * the values and lists of the model itself. MinimalText and MinimalData describe one form, and
 * MinimalHeader turns the data into a resource, so a conversion is checked against another
 * constant and bad input is made by altering a piece of one. Other tests build a TFormObject by
 * reading or by hand and look at its parts. The last one covers how copies of a model stay
 * independent.
 */
#include "FormData.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>
#include <tuple>

#include "FormBinary.h"
#include "FormTestBytes.h"

using namespace FormData;
using namespace FormTestBytes;

namespace {

// 200 is above 127, so Left takes the 16-bit type 03 with C8 00, while the two letters of Caption
// fit the short string type 06.
const std::string MinimalText = Lines({"object Form1: TForm1", "  Left = 200", "  Caption = 'Hi'", "end"});

// FF 0A 00 is the resource type by number, 10. Then come the class name in upper case with a
// closing zero, two flag bytes and a 32-bit size. The size 27h = 39 is 17 bytes of signature and
// names, 8 for Left, 12 for Caption and 2 end markers, so it must change along with MinimalData.
const std::string MinimalHeader = Bytes(R"(FF 0A 00 "TFORM1" 00 30 10 27 00 00 00)");
const std::string MinimalData = Bytes(R"(
  54 50 46 30 06 "TForm1" 05 "Form1"
  04 "Left" 03 C8 00
  07 "Caption" 06 02 "Hi"
  00 00)");

}  // namespace

TEST(FormData, ResourceFormBothWays) {
  EXPECT_EQ(Convert(ObjectTextToResource, MinimalText), MinimalHeader + MinimalData);
  EXPECT_EQ(Convert(ObjectTextToBinary, MinimalText), MinimalData);
  EXPECT_EQ(Convert(ObjectResourceToText, MinimalHeader + MinimalData), MinimalText);

  // Other flags and a resource named by number are still resources.
  EXPECT_EQ(Convert(ObjectResourceToText, Bytes(R"(FF 0A 00 "X" 00 00 00 27 00 00 00)") + MinimalData), MinimalText);
  // A name that begins with FF is a number in the next two bytes, here 1, and has no closing zero.
  EXPECT_EQ(Convert(ObjectResourceToText, Bytes("FF 0A 00 FF 01 00 30 10 27 00 00 00") + MinimalData), MinimalText);
}

// The writers add to what a memory stream holds, at its position, as any write does; an empty
// one is left at the end of what was written.
TEST(FormData, WritersWriteAtTheStreamsPosition) {
  std::size_t pos = 0;
  TFormObject root = FormBinary::Read(MinimalData, pos);
  using TWriter = void (*)(const TFormObject&, Classes::TStream&);
  for (auto [name, write, made] : {std::tuple<const char*, TWriter, std::string>{"text", WriteText, MinimalText},
                                   {"binary", WriteBinary, MinimalData},
                                   {"resource", WriteResource, MinimalHeader + MinimalData}}) {
    SCOPED_TRACE(name);
    Classes::TMemoryStream empty;
    write(root, empty);
    EXPECT_EQ(empty.DataString(), made);
    EXPECT_EQ(empty.Position(), empty.Size());
    Classes::TMemoryStream holding;
    holding.WriteBuffer(std::string("abcd"));
    // The bytes "cd" lie after the position and are overwritten, while "ab" must survive. Each
    // output is longer than two bytes, so it also sets the new end of the stream.
    holding.SetPosition(2);
    write(root, holding);
    EXPECT_EQ(holding.DataString(), "ab" + made);
    EXPECT_EQ(holding.Position(), holding.Size());
  }
}

TEST(FormData, ResourceNameCannotEndEarlyOrPassForANumber) {
  TFormObject root;
  // The explicit length keeps the x behind the zero byte. The header name drops both FF bytes,
  // which would announce a number, and the zero, which would end it early; the rest in upper case
  // is TFX. The form data keeps all six bytes, as the last comparison shows.
  root.ClassName = std::string("\xFF\xFFtf\0x", 6);
  Classes::TMemoryStream output;
  WriteResource(root, output);
  std::string data(output.DataString());
  EXPECT_EQ(data.substr(0, 7), Bytes(R"(FF 0A 00 "TFX" 00)"));
  Classes::TMemoryStream input = StreamOf(data);
  EXPECT_EQ(ReadResource(input), root);
}

TEST(FormData, ResourceReadingStopsAfterTheResource) {
  Classes::TMemoryStream input = StreamOf(MinimalHeader + MinimalData + "next resource");
  EXPECT_EQ(ReadResource(input).ClassName, "TForm1");
  // The header is 16 bytes and the form data 39, so a following resource would start at 55.
  EXPECT_EQ(input.Position(), static_cast<std::int64_t>(MinimalHeader.size() + MinimalData.size()));
}

// Until the signature has been read, a stream that ends early is no form resource and gives
// EInvalidImage, not a read error. This holds for a name without its closing zero and for a header
// with nothing behind it. Type 11 and a type given by name are refused although form data follows.
TEST(FormData, DataWithoutAHeaderOrSignatureIsRefused) {
  struct Case {
    const char* name;
    std::string data;
  } cases[] = {
      {"empty", ""},
      {"text", MinimalText},
      {"bare form data", MinimalData},
      {"marker only", "\xFF"},
      {"named type", Bytes(R"(FF "RCDATA" 00)") + MinimalData},
      {"type 11", Bytes(R"(FF 0B 00 "TFORM1" 00 30 10 27 00 00 00)") + MinimalData},
      {"name without end", Bytes(R"(FF 0A 00 "TFORM1")")},
      {"no flags and size", Bytes(R"(FF 0A 00 "TFORM1" 00 30 10 27)")},
      {"no signature", MinimalHeader + "TPF1" + MinimalData.substr(4)},
      {"nothing after the header", MinimalHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Convert(ObjectResourceToText, c.data);
      ADD_FAILURE() << "accepted";
    } catch (const Classes::EInvalidImage& e) {
      EXPECT_EQ(e.Message(), "Invalid stream format");
    }
  }
}

TEST(FormData, ResourceSizeMustMatchTheFormData) {
  try {
    // The size says 40 and the added x makes 40 bytes available, so the error must come from where
    // the form ends, at 39, and not from a missing byte.
    Convert(ObjectResourceToText, Bytes(R"(FF 0A 00 "TFORM1" 00 30 10 28 00 00 00)") + MinimalData + "x");
    ADD_FAILURE() << "accepted";
  } catch (const Classes::EReadError& e) {
    EXPECT_EQ(e.Message(), "Resource size 40 does not match the form data size 39");
  }
  // Here the size is 26h = 38, one too small.
  EXPECT_THROW(Convert(ObjectResourceToText, Bytes(R"(FF 0A 00 "TFORM1" 00 30 10 26 00 00 00)") + MinimalData),
               Classes::EReadError);
  // The signature is present, so data cut at 30 of its 39 bytes is a read error.
  EXPECT_THROW(Convert(ObjectResourceToText, MinimalHeader + MinimalData.substr(0, 30)), Classes::EReadError);
}

TEST(FormData, ReadsFromAPipe) {
  // A pipe can neither seek nor tell its size, so the conversion has to read forward and accept
  // fewer bytes than it asked for.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string data = MinimalHeader + MinimalData;
  // Writing in a second thread means the test does not depend on the pipe's buffer holding all the
  // data. Closing the write end lets the reader see the end.
  std::thread writer([&] {
    // In pieces, as a pipe delivers them.
    for (char c : data) ASSERT_EQ(::write(fds[1], &c, 1), 1);
    ::close(fds[1]);
  });
  Classes::THandleStream input(fds[0]);
  Classes::TMemoryStream output;
  ObjectResourceToText(input, output);
  // The thread uses fds and data by reference and must finish before they go out of scope.
  writer.join();
  ::close(fds[0]);
  EXPECT_EQ(output.DataString(), MinimalText);
}

TEST(FormData, DetectFormKind) {
  // A resource starts with FF and binary data with TPF0. Text has no mark of its own, and empty
  // data counts as text.
  EXPECT_EQ(DetectFormKind(MinimalHeader), fkResource);
  EXPECT_EQ(DetectFormKind(MinimalData), fkBinary);
  EXPECT_EQ(DetectFormKind(MinimalText), fkText);
  EXPECT_EQ(DetectFormKind(""), fkText);
}

// The values sit on both sides of the 8, 16 and 32-bit limits: 127 is vaInt8 and 128 is vaInt16.
// INT64_MIN has no positive counterpart, so a choice made on the negated value would overflow.
TEST(FormData, ValueMakersChooseTheSmallestType) {
  struct Case {
    std::int64_t value;
    TValueType type;
  } cases[] = {
      {-128, vaInt8},          {127, vaInt8},          {128, vaInt16},       {-129, vaInt16},
      {32767, vaInt16},        {32768, vaInt32},       {-32769, vaInt32},    {2147483647, vaInt32},
      {2147483648LL, vaInt64}, {-2147483649LL, vaInt64}, {INT64_MIN, vaInt64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(IntegerValue(c.value).Type, c.type);
    EXPECT_EQ(IntegerValue(c.value).Integer, c.value);
  }
  // 255 is the most a one-byte length can hold; one character more needs vaLString.
  EXPECT_EQ(StringValue(std::string(255, 'x')).Type, vaString);
  EXPECT_EQ(StringValue(std::string(256, 'x')).Type, vaLString);
  EXPECT_EQ(ValueAsDouble(ExtendedValue(0.1)), 0.1);
  // Currency counts ten-thousandths: 15000 / 10000 = 1.5.
  EXPECT_EQ(ValueAsDouble(CurrencyValue(15000)), 1.5);
  EXPECT_EQ(ValueAsDouble(IntegerValue(-3)), -3.0);
  // A string is not parsed, even when it spells a number.
  EXPECT_THROW(ValueAsDouble(StringValue("1")), SysUtils::EConvertError);
  EXPECT_TRUE(IsIntegerValue(IntegerValue(1LL << 40)));
  EXPECT_TRUE(IsStringValue(UTF8StringValue("x")));
  EXPECT_FALSE(IsStringValue(IdentValue("x")));
}

TEST(FormData, FindPropertyIgnoresCase) {
  Classes::TMemoryStream input = StreamOf(MinimalText);
  TFormObject root = ReadText(input);
  ASSERT_TRUE(FindProperty(root, "caption"));
  EXPECT_EQ(FindProperty(root, "caption")->Value, StringValue("Hi"));
  EXPECT_FALSE(FindProperty(root, "Top"));
}

// Copies of a model share its bytes: changing one never changes another, and what is read
// out of a model keeps its own parts after the model is gone.
TEST(FormData, CopiesShareBytesButNotChanges) {
  TFormValues list{IntegerValue(1), StringValue("two")};
  TFormValues copy = list;
  copy.push_back(NilValue());
  EXPECT_EQ(list, (TFormValues{IntegerValue(1), StringValue("two")}));
  EXPECT_EQ(copy.size(), 3u);
  EXPECT_EQ(copy[2], NilValue());

  // Declared outside the block so that the stream and root are gone by the time it is compared and
  // changed.
  TFormValue nested;
  {
    Classes::TMemoryStream input = StreamOf(Lines({"object A: TA", "  L = (", "    (", "      1", "      'x'))", "end"}));
    TFormObject root = ReadText(input);
    nested = root.Properties.front().Value.List.front();
  }
  EXPECT_EQ(nested, ListValue({IntegerValue(1), StringValue("x")}));
  nested.List.push_back(BooleanValue(true));
  EXPECT_EQ(nested.List.size(), 3u);

  // An element built in place joins the list when the list is read; the last one can be
  // taken out to change.
  TFormObject form;
  // The name is set through the returned reference after the element was added, so the list cannot
  // settle the element's content during the call.
  form.Children.emplace_back().Name = "A";
  form.Children.emplace_back().Name = "B";
  form.Children.back().Properties.push_back({"Tag", IntegerValue(2)});
  EXPECT_EQ(form.Children.size(), 2u);
  form.Children.back().ClassName = "TB";
  EXPECT_EQ(form.Children[1].ClassName, "TB");
  EXPECT_EQ(form.Children[1].Properties.front().Value, IntegerValue(2));
  EXPECT_EQ(form.Children[0].Name, "A");
  // Changes through an index have to reach the list as well. The const reference below then reads
  // them back without access for changing.
  form.Children[0].Properties.push_back({"Left", IntegerValue(7)});
  form.Children[1].Properties[0].Value = IntegerValue(3);
  const TFormObject& read = form;
  EXPECT_EQ(read.Children[0].Properties.front(), (TFormProperty{"Left", IntegerValue(7)}));
  EXPECT_EQ(read.Children[1].Properties.front(), (TFormProperty{"Tag", IntegerValue(3)}));
  EXPECT_EQ(read.Children.size(), 2u);

  // Read back from the binary form, a prefix is the one the writer makes: the same model.
  TFormObject root;
  root.ClassName = "T";
  TFormObject child;
  child.ClassName = "TC";
  root.Children.push_back(child);
  std::size_t pos = 0;
  // F0 is a prefix with no flag set. The model does not keep it, so the child equals one built
  // without a prefix.
  std::string withBarePrefix = "TPF0" + Bytes(R"(01 "T" 00 00 F0 02 "TC" 00 00 00 00)");
  EXPECT_EQ(FormBinary::Read(withBarePrefix, pos), root);
}
