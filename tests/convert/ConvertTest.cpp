/*
 * Runs Pascal and form sources through the code walker and its HTML renderers and compares the
 * result with exact text. The helpers put a source in a memory stream, build a parser over it and
 * an output stream, set the parser up, call ConvertSource and hand back the output's bytes. A
 * renderer that marks its hooks with brackets shows the walk itself, and the later tests look at
 * finished pages, first plain and then with page options. Several tests have no fixed answer but
 * compare two routes to the same page, such as the renderer's own walk and that of its base.
 * Settings go on a parser before ConvertSource runs, and VERR_TEST_DATA has to name the folder
 * that holds crlf.pas.
 */
#include "Convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Classes.h"
#include "SysUtils.h"

using namespace Convert;

namespace {

// Writing leaves the position behind the last byte, so it goes back to 0; a parser given the
// stream as it was would find no source left.
Classes::TMemoryStream StreamOf(std::string_view Source) {
  Classes::TMemoryStream stream;
  stream.WriteBuffer(Source);
  stream.SetPosition(0);
  return stream;
}

// Marks every hook with a bracket of its own, so that the walker's work shows.
class TMarkingParser : public TCodeParser {
public:
  using TCodeParser::TCodeParser;

protected:
  // The opening marks differ by kind, so a token sent to the wrong hook changes the text: the
  // source "begin" walks to ^[kbegin]$, while a plain name stays bare.
  void BeginString() override { FText += "<s"; }
  void EndString() override { FText += ">"; }
  void BeginKeyword() override { FText += "[k"; }
  void EndKeyword() override { FText += "]"; }
  void BeginComment() override { FText += "{c"; }
  void EndComment() override { FText += "}"; }
  // The two document marks show that both hooks run even when there is no token at all: empty
  // input gives ^$.
  void BeginDocument() override { FText += "^"; }
  void EndDocument() override { FText += "$"; }
};

// Counts the writes it gets and takes only a part of each when asked to.
class TCountingStream : public Classes::TMemoryStream {
public:
  int Writes = 0;
  bool Short = false;
  // With Short set, half of the bytes reach the base and its result goes back to the caller, which
  // can tell from the count that the write fell short. A count of 3 becomes 1 by integer division.
  std::int64_t Write(const void* Buffer, std::int64_t Count) override {
    ++Writes;
    return TMemoryStream::Write(Buffer, Short ? Count / 2 : Count);
  }
};

// Keywords picks the list that words are looked up in: 0 is the Pascal list and 1 the form list,
// and SetKeywords throws for 2. The output is copied into a string because the stream ends with
// this function.
std::string Walk(std::string_view Source, std::uint8_t Keywords = 0) {
  Classes::TMemoryStream input = StreamOf(Source);
  Classes::TMemoryStream output;
  TMarkingParser parser(input, output);
  parser.SetKeywords(Keywords);
  parser.ConvertSource();
  return std::string(output.DataString());
}

// The defaults describe a full page with the usual notice, so that a test names just what it
// varies. Styled further down has the same defaults, which lets the two be compared call for call.
std::string Html(std::string_view Source, std::string_view FileName = "unit1.pas", bool FullPage = true,
                 std::string_view Notice = "Copyright 1997 ...", std::uint8_t Keywords = 0) {
  Classes::TMemoryStream input = StreamOf(Source);
  Classes::TMemoryStream output;
  THtmlParser parser(input, output);
  parser.FFullPage = FullPage;
  parser.FFileName = FileName;
  parser.FNotice = Notice;
  parser.SetKeywords(Keywords);
  parser.ConvertSource();
  return std::string(output.DataString());
}

// The code block of a fragment: what lies between <PRE> CR LF and </PRE>.
std::string Code(std::string_view Source, std::uint8_t Keywords = 0) {
  // A fragment with an empty notice keeps the text around the block short.
  std::string page = Html(Source, "x.pas", false, "", Keywords);
  // The opening tag with its CR LF is 7 bytes long. The end is searched from the back, so the
  // block reaches to the last closing tag of the page.
  std::size_t start = page.find("<PRE>\r\n") + 7;
  return page.substr(start, page.rfind("</PRE>") - start);
}

// Name goes into the trace of a failure, so a broken row can be told from its neighbours. Strings
// made from plain literals stop at a zero byte, so a row cannot hold one.
struct TCase {
  const char* Name;
  std::string Source;
  std::string Expected;
};

}  // namespace

TEST(Convert, KeywordLists) {
  EXPECT_EQ(PascalKeywords.Count(), 93);
  EXPECT_EQ(PascalKeywords[0], "absolute");
  EXPECT_EQ(PascalKeywords[92], "xor");
  // Strictly ascending order proves two things at once: the list is sorted, and no entry is in it
  // twice.
  for (int i = 1; i < PascalKeywords.Count(); ++i) EXPECT_LT(PascalKeywords[i - 1], PascalKeywords[i]);
  // An assertion that ends the test, because the next two lines index the list. This list is not
  // in alphabetical order, as "object" stands before "end".
  ASSERT_EQ(FormKeywords.Count(), 2);
  EXPECT_EQ(FormKeywords[0], "object");
  EXPECT_EQ(FormKeywords[1], "end");
}

// The index gives the answer of the list's own IndexOf, for every kind of word.
TEST(Convert, KeywordIndexAgreesWithTheList) {
  // Mostly near misses: words cut short, made longer or one byte off. Some catch case folding that
  // merely sets bit 0x20 in each byte: 0x11 would become '1' and make "x\x11" match the entry
  // "x1", and '_' would become 0x7F and make "a_b" match "a\x7Fb". The last word has an explicit
  // length of 4, so that its zero byte counts and it differs from "end". The literal with 0x7F is
  // split because the b would otherwise be read as a hexadecimal digit.
  std::vector<std::string> words = {"", "a", "_", "beginning", "ends", "en", "Xor", "endx", "initializations",
                                    "dispinterfaces", "OBJECT", "x1", "\xC9ND", "begin_", "procedure1",
                                    "X1", "x\x11", "a_b", "A_B", "a\x7F" "b", "%nd", "@ND", std::string("end\0", 4)};
  for (const std::string& keyword : PascalKeywords) {
    words.push_back(keyword);
    words.push_back(SysUtils::UpperCase(keyword));
    std::string mixed = keyword;
    // Taking 32 off makes a small letter a capital, as 'b' (98) becomes 'B' (66). That holds for
    // the whole list, since it is sorted from "absolute" to "xor" and so each entry starts with a
    // small letter.
    mixed[0] = static_cast<char>(mixed[0] - 32);
    words.push_back(mixed);
    words.push_back(keyword.substr(0, keyword.size() - 1));
    words.push_back(keyword + "s");
  }
  // Entries in capitals and twice over, entries with bytes other than letters, a crowded
  // table, and more entries than the table takes.
  Classes::TStringList capitals, others, crowded, many;
  for (const char* entry : {"Begin", "begin", "XOR", "a"}) capitals.Add(entry);
  for (const char* entry : {"Begin", "a_b", "x1"}) others.Add(entry);
  // The second letter decides the list: a to f gives 26 * 6 = 156 entries for crowded, g to t
  // gives 26 * 14 = 364 for many.
  for (char c1 = 'a'; c1 <= 'z'; ++c1)
    for (char c2 = 'a'; c2 <= 't'; ++c2) (c2 <= 'f' ? crowded : many).Add(std::string{c1, c2});
  // Words that are in the two generated lists, in small and capital letters, as the words above
  // hardly touch them: "Ff" belongs to crowded, "ZL" and "zm" to many.
  words.insert(words.end(), {"ab", "Ff", "fg", "ZL", "zm"});
  for (const Classes::TStringList* list :
       std::initializer_list<const Classes::TStringList*>{&PascalKeywords, &FormKeywords, &capitals, &others, &crowded, &many}) {
    TKeywordIndex index(*list);
    for (const std::string& word : words) {
      SCOPED_TRACE(word);
      EXPECT_EQ(index.Contains(word), list->IndexOf(word) >= 0);
      // ContainsPadded gets a view of the word alone, with 16 more bytes behind it that belong to
      // the same string. They are filled with letters, so an answer that took them into account
      // would differ from the list's. The string has to outlive the call because the view points
      // into it.
      std::string padded = word + std::string(16, 'q');
      EXPECT_EQ(index.ContainsPadded(std::string_view(padded.data(), word.size())), list->IndexOf(word) >= 0);
    }
  }
  Classes::TStringList accented;
  accented.Add("\xE9t\xE9");
  // Case folding reaches beyond ASCII: 0xC9 and 0xE9 are the capital and small form of one letter
  // in Windows-1252.
  EXPECT_TRUE(TKeywordIndex(accented).Contains("\xC9T\xC9"));
}

TEST(Convert, Layout) {
  const TCase cases[] = {
      {"empty input", "", "^$"},
      {"first token on line 5 at offset 10", "\r\n\r\n\r\n\r\n  x", "^\r\n\r\n\r\n\r\n  x$"},
      {"a tab is one space", "a\tb", "^a b$"},
      {"blanks at the end of a line go", "a   \r\n b  \r\n", "^a\r\n b$"},
      {"bare line feeds keep their columns", "a\n  b\n\n    c\n      d", "^a\r\n  b\r\n\r\n    c\r\n      d$"},
      {"trailing blanks before a line feed", "a  \n  b", "^a\r\n  b$"},
      {"literals of several runs keep the column", "x:='a'#13'b'  +#1#2 ;", "^x:=<s'a'#13'b'>  +<s#1#2> ;$"},
      {"after a multi-line comment", "{ a\r\n  b } c\r\n  d", "^{c{ a\r\n  b }} c\r\n  d$"},
      {"a comment over lines with LF", "x { a\n b\n} y\n  z", "^x {c{ a\n b\n}} y\r\n  z$"},
      {"a line comment ends at a line feed", "// 'a\n  b", "^{c// 'a}\r\n  b$"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Walk(c.Source), c.Expected);
  }
}

// The layout that counts two bytes for each line break and guesses a literal's length from
// its value; on CR LF sources written plainly it agrees with the true source offsets.
std::string WalkCountingLineBreaksAsTwoBytes(std::string_view Source) {
  // The parser is used for its tokens alone; the second stream is there because the constructor
  // asks for one, and nothing is converted into it.
  Classes::TMemoryStream input = StreamOf(Source), none;
  TMarkingParser parser(input, none);
  std::string out = "^";
  // The line counts from 1 as CurrentLine does. The position is a source offset from 0, the place
  // up to which the text is thought to be accounted for.
  std::int32_t outLine = 1, outPos = 0;
  for (; parser.TokenKind() != NewParse::tokEnd; parser.ReadNextToken()) {
    // Line breaks come before blanks: each one moves the assumed offset on by 2, and what then
    // still lacks to the token's true offset is filled with blanks.
    for (; parser.CurrentLine() > outLine; ++outLine, outPos += 2) out += "\r\n";
    for (; parser.TokenOffset() > outPos; ++outPos) out += ' ';
    std::string text = parser.TokenText();
    switch (parser.TokenKind()) {
      case NewParse::tokIdentifier:
        out += Convert::PascalKeywords.IndexOf(text) >= 0 ? "[k" + text + "]" : text;
        break;
      case NewParse::tokString:
        // A value of one control byte is written as its decimal code. The length of the value adds
        // 1 below, so this adds the rest: #9 takes 1 + 1 = 2 bytes of source, #13 takes 2 + 1 = 3.
        if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 32) {
          out += "<s#" + std::to_string(static_cast<unsigned char>(text[0])) + ">";
          outPos += text[0] < 10 ? 1 : 2;
        } else {
          out += "<s" + parser.FormatString(text) + ">";
          // Adds what the source holds beyond the value: a second quote for each quote, the sign
          // and digits of a code, and then 2 for the outer quotes. 'It''s' comes to 1 + 2 + 4 = 7,
          // its true length. 'a'#13'b' comes to 2 + 2 + 3 = 7 although it takes 9, which is why
          // this layout is a guess.
          for (char c : text) outPos += c == '\'' ? 1 : (static_cast<unsigned char>(c) < 32 ? (c < 10 ? 1 : 2) : 0);
          outPos += 2;
        }
        break;
      case NewParse::tokComment:
        out += "{c" + text + "}";
        break;
      default:
        out += text;
    }
    // Counts the token's own text for each kind, so the cases above add just the difference
    // between the source and the value.
    outPos += static_cast<std::int32_t>(text.size());
  }
  return out + "$";
}

TEST(Convert, PlainCrLfSourcesKeepTheirLayout) {
  std::ifstream file(VERR_TEST_DATA "/crlf.pas", std::ios::binary);
  std::string source((std::istreambuf_iterator<char>(file)), {});
  // The comparison holds for CR LF sources, so a fixture whose line ends were turned into bare
  // line feeds stops the test here. So does a file that could not be opened, as it reads as an
  // empty string.
  ASSERT_NE(source.find("\r\n"), std::string::npos);
  EXPECT_EQ(Walk(source), WalkCountingLineBreaksAsTwoBytes(source));
  // With bare line feeds the two part ways: only the true offsets keep the columns.
  std::string lf = "begin\n  x;\n    y;\nend";
  EXPECT_EQ(Walk(lf), "^[kbegin]\r\n  x;\r\n    y;\r\n[kend]$");
  // The first word ends at offset 5 and the break is taken for 2 bytes, which gives 7. The x is
  // really at offset 8, so the counting layout writes one blank where the source has two.
  EXPECT_NE(Walk(lf), WalkCountingLineBreaksAsTwoBytes(lf));
}

TEST(Convert, TokenClasses) {
  // Literals are rebuilt from their value, not copied: bytes below 32 become decimal codes and the
  // rest goes between quotes. That is why #200 turns into the byte 0xC8 and joins the quoted run
  // before it.
  const TCase cases[] = {
      {"keywords keep their case", "BEGIN Begin end", "^[kBEGIN] [kBegin] [kend]$"},
      {"words that only start like keywords", "beginning ends", "^beginning ends$"},
      {"numbers go out as written", "$FF 1..10 -", "^$FF 1..10 -$"},
      {"single characters", "a:=b;", "^a:=b;$"},
      {"one control byte as a code", "#13 #9 #0", "^<s#13> <s#9> <s#0>$"},
      {"literals re-encoded", "'It''s' '' 'a'#13'b' #13'b' #13#10 'a'#9'b'",
       "^<s'It''s'> <s''> <s'a'#13'b'> <s#13'b'> <s#13#10> <s'a'#9'b'>$"},
      {"high bytes are printable", "'\xE9t\xE9'#200", "^<s'\xE9t\xE9\xC8'>$"},
      {"a control byte between printable ones", "'ab'#31'c'", "^<s'ab'#31'c'>$"},
      {"comments", "{ x } // y", "^{c{ x }} {c// y}$"},
      // Only a literal that holds a code in hexadecimal goes out as written, escaped.
      {"hex codes as written", "#$0D #$D800 'x'#$41'y' #13", "^<s#$0D> <s#$D800> <s'x'#$41'y'> <s#13>$"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Walk(c.Source), c.Expected);
  }
}

// A renderer's own formatting replaces each default.
TEST(Convert, FormattingHooks) {
  class TOwnFormats : public TMarkingParser {
  public:
    using TMarkingParser::TMarkingParser;
    // The return type is a view, so the replacement has to outlive the call; a string literal
    // does. Other characters go on to the base, which the comma in the expected text shows.
    std::string_view FormatChar(std::uint8_t C) override { return C == ';' ? "SEMI" : TMarkingParser::FormatChar(C); }
    std::string FormatString(std::string_view Value) override { return "S" + std::to_string(Value.size()); }
    std::string FormatComment(std::string_view) override { return "C"; }
  };
  Classes::TMemoryStream input = StreamOf("a ; 'qq' {c} #13 ,");
  Classes::TMemoryStream output;
  TOwnFormats(input, output).ConvertSource();
  // The #13 keeps its usual form although FormatString is replaced, so a lone control byte does
  // not pass through that hook. S2 is the length of the value qq, without its quotes.
  EXPECT_EQ(output.DataString(), "^a SEMI <sS2> {cC} <s#13> ,$");
}

TEST(Convert, KeywordSets) {
  // "inherited" tells the lists apart, as it is in the Pascal list and not in the form list, while
  // "object" and "end" are in both. Words match in any case and are written as they stand.
  EXPECT_EQ(Walk("object inherited End", 0), "^[kobject] [kinherited] [kEnd]$");
  EXPECT_EQ(Walk("Object inherited End", 1), "^[kObject] inherited [kEnd]$");
  Classes::TMemoryStream input = StreamOf("");
  Classes::TMemoryStream output;
  TMarkingParser parser(input, output);
  try {
    parser.SetKeywords(2);
    // FAIL leaves the test by returning, not by throwing SysUtils::Exception, so the handler below
    // cannot hide it. The unknown number is refused by SetKeywords itself, before any conversion
    // starts.
    FAIL();
  } catch (const SysUtils::Exception& e) {
    EXPECT_EQ(e.Message(), "Undefined keywords type");
  }
}

TEST(Convert, WritesOnceAndOnlyOnSuccess) {
  {
    Classes::TMemoryStream input = StreamOf("a b c");
    TCountingStream output;
    TMarkingParser(input, output).ConvertSource();
    // Without a piece size the whole text is collected first and handed over in a single write.
    EXPECT_EQ(output.Writes, 1);
    EXPECT_EQ(output.DataString(), "^a b c$");
  }
  {
    Classes::TMemoryStream input = StreamOf("a\r\nb := 'open\r\n");
    TCountingStream output;
    TMarkingParser parser(input, output);
    try {
      parser.ConvertSource();
      FAIL();
    } catch (const Classes::EParserError& e) {
      EXPECT_EQ(e.Message(), "Invalid string constant on line 2");
    }
    // The open literal is on the second line, after tokens that had already been converted, and
    // still nothing has reached the stream.
    EXPECT_EQ(output.Writes, 0);
  }
  {
    Classes::TMemoryStream input = StreamOf("a");
    TCountingStream output;
    // The converted text is ^a$, 3 bytes, of which the stream takes 1. Such a short write has to
    // end in an exception, not in a page that was cut off unnoticed.
    output.Short = true;
    TMarkingParser parser(input, output);
    try {
      parser.ConvertSource();
      FAIL();
    } catch (const Classes::EWriteError& e) {
      EXPECT_EQ(e.Message(), "Stream write error");
    }
  }
}

// A large text goes through the growing output buffer whole.
TEST(Convert, LargeOutput) {
  std::string source;
  // Each line is 32 bytes long, which makes a source of 1.6 million bytes and a far larger page,
  // since keywords, comments and reserved characters all grow.
  for (int i = 0; i < 50000; ++i) source += "begin x := '<&>'; { \"c\" } end;\r\n";
  std::string code = Code(source);
  std::string line = "<B>begin</B> x := '&lt;&amp;&gt;'; <FONT COLOR=\"#000080\"><I>{ &quot;c&quot; }</I></FONT> <B>end</B>;";
  std::string expected;
  // The line break goes in front of each line but the first. The source's last CR LF has no token
  // after it and so is not in the page.
  for (int i = 0; i < 50000; ++i) expected += (i ? "\r\n" : "") + line;
  EXPECT_EQ(code, expected);
}

TEST(HtmlParser, WholePage) {
  // The title keeps the name as given, while anchor and heading have it in capitals. The accented
  // letter is the single byte 0xE8 in the head and an entity in the foot, so the comparison has to
  // be by bytes.
  EXPECT_EQ(Html("begin end.", "unit1.pas"),
            "<HTML><HEAD>\r\n"
            "<TITLE>File: unit1.pas</TITLE>\r\n"
            "<META NAME=\"GENERATOR\" CONTENT=\"Codeprism[Tomas Verr\xE8]\">\r\n"
            "</HEAD>\r\n"
            "<BODY BGCOLOR=\"#FFFFFF\">\r\n"
            "<A NAME=UNIT1.PAS><H3>UNIT1.PAS</H3></A>\r\n"
            "\r\n"
            "<PRE>\r\n"
            "<B>begin</B> <B>end</B>.</PRE><HR><CENTER><I>Generated by Codeprism, a tool by Tomas Verr&egrave;.<P>\r\n"
            "Copyright 1997 ...</CENTER></I>\r\n"
            "</BODY> </HTML>");
}

TEST(HtmlParser, FragmentAndEmptySource) {
  // The folder is cut off the name after a backslash here and after a slash below. A fragment has
  // neither head nor foot; a rule closes it instead, and the notice is left out.
  EXPECT_EQ(Html("x", "C:\\src\\form2.dfm", false),
            "<A NAME=FORM2.DFM><H3>FORM2.DFM</H3></A>\r\n\r\n<PRE>\r\nx</PRE>\r\n<HR>\r\n\r\n");
  // A source without tokens still gets its code block, with the line break after the opening tag
  // that Code relies on.
  std::string page = Html("", "dir/a.pas", true, "N");
  EXPECT_EQ(page, THtmlParser::PageHead("a.pas") + THtmlParser::FileAnchor("a.pas") + "<PRE>\r\n</PRE>" +
                      THtmlParser::PageTail("N"));
  EXPECT_NE(page.find("<TITLE>File: a.pas</TITLE>"), std::string::npos);
}

TEST(HtmlParser, Escaping) {
  const TCase cases[] = {
      {"comment", "{ a < b & \"c\"\r\n  > }", "<FONT COLOR=\"#000080\"><I>{ a &lt; b &amp; &quot;c&quot;\r\n  &gt; }</I></FONT>"},
      {"literal", "'a<b'", "'a&lt;b'"},
      {"operators", "a<=b", "a&lt;=b"},
      {"apostrophes and high bytes stay", "// it's \xE9", "<FONT COLOR=\"#000080\"><I>// it's \xE9</I></FONT>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Code(c.Source), c.Expected);
  }
}

// Long comments and literals, with the reserved characters at every position of a 16-byte
// step, at the very start and at the very end, and right after the token.
TEST(HtmlParser, EscapingLongText) {
  // A plain escape that goes byte by byte, as a measure for the renderer's result that shares no
  // code with it.
  auto escape = [](std::string_view Text) {
    std::string out;
    for (char c : Text) {
      switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
      }
    }
    return out;
  };
  std::string text;
  // A reserved character comes at each 17th byte, one more than a step of 16, so its place within
  // the step moves on by one each time. The 18 of them in 300 bytes cover all 16 places, and as 17
  // leaves 1 when divided by 4, the four characters take turns.
  for (int i = 0; i < 300; ++i) text += i % 17 == 0 ? "<&>\""[i % 4] : static_cast<char>('a' + i % 26);
  // None of these texts holds an apostrophe or a closing brace, which would end the literal or the
  // comment early. The 40 ampersands fill whole steps, and the 33 letters put a reserved character
  // just past two of them.
  for (const std::string& inner : {text, "<" + text + ">", std::string(40, '&'), std::string(33, 'x') + "\""}) {
    SCOPED_TRACE(inner);
    std::string comment = "{" + inner + "}";
    // The two characters right behind the comment are tokens of their own and have to be escaped
    // again after the closing tags.
    EXPECT_EQ(Code(comment + "<>"), "<FONT COLOR=\"#000080\"><I>" + escape(comment) + "</I></FONT>&lt;&gt;");
    EXPECT_EQ(Code("'" + inner + "'"), "'" + escape(inner) + "'");
  }
}

TEST(HtmlParser, HexCodesAsWrittenAndEscaped) {
  // A literal with a hexadecimal code keeps its source spelling, so #$3C stays as it is and does
  // not become the < it stands for. The < between quotes is still escaped, and so are the single
  // characters after the literal.
  EXPECT_EQ(Code("s := '<'#$3C\"&\";"), "s := '&lt;'#$3C&quot;&amp;&quot;;");
}

TEST(HtmlParser, NoticeIsMarkup) {
  // The notice goes into the page without escaping, down to the bare < at its end, so whoever sets
  // FNotice has to supply finished HTML.
  std::string page = Html("", "a.pas", true, "<A HREF=\"x\">&copy; me</A> < 2");
  EXPECT_NE(page.find("\r\n<A HREF=\"x\">&copy; me</A> < 2</CENTER></I>\r\n"), std::string::npos);
}

// A file name is outside input: it cannot add markup to the page.
TEST(HtmlParser, FileNameIsEscaped) {
  std::string page = Html("", "dir\\<b>&\"x\".pas");
  EXPECT_NE(page.find("<TITLE>File: &lt;b&gt;&amp;&quot;x&quot;.pas</TITLE>"), std::string::npos);
  // Capitals are made before escaping: the letter b becomes B, but the entities keep their small
  // letters. The anchor stays unquoted because a quote inside the name is already an entity.
  EXPECT_NE(page.find("<A NAME=&lt;B&gt;&amp;&quot;X&quot;.PAS><H3>&lt;B&gt;&amp;&quot;X&quot;.PAS</H3></A>"),
            std::string::npos);
  // The tags that the renderer writes itself are in capitals, so a <b> in small letters could come
  // from the file name alone.
  EXPECT_EQ(page.find("<b>"), std::string::npos);
}

// The anchor's value is quoted exactly where a byte could end it unquoted.
TEST(HtmlParser, FileNameAnchorIsOneAttribute) {
  struct TAnchorCase {
    const char* Name;
    std::string FileName;
    std::string Anchor;
  } cases[] = {
      {"blank and =", "x onmouseover=alert(1).pas", "<A NAME=\"X ONMOUSEOVER=ALERT(1).PAS\"><H3>X ONMOUSEOVER=ALERT(1).PAS</H3>"},
      {"tab", "a\tb.pas", "<A NAME=\"A\tB.PAS\">"},
      {"line feed", "a\nb.pas", "<A NAME=\"A\nB.PAS\">"},
      {"form feed", "a\fb.pas", "<A NAME=\"A\fB.PAS\">"},
      {"carriage return", "a\rb.pas", "<A NAME=\"A\rB.PAS\">"},
      {"apostrophe", "it's.pas", "<A NAME=\"IT'S.PAS\">"},
      {"grave accent", "a`b.pas", "<A NAME=\"A`B.PAS\">"},
      {"equals alone", "a=b.pas", "<A NAME=\"A=B.PAS\">"},
      {"plain", "unit-1_x.pas", "<A NAME=UNIT-1_X.PAS>"},
      {"a vertical tab is no HTML blank", "a\vb.pas", "<A NAME=A\vB.PAS>"},
  };
  for (const TAnchorCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Compares as much of the result as the row spells out. Each row goes at least up to the end
    // of the opening tag, so a missing or extra quote shows.
    EXPECT_EQ(THtmlParser::FileAnchor(c.FileName).substr(0, c.Anchor.size()), c.Anchor);
  }
}

TEST(HtmlParser, FormDescription) {
  // With the form list "inherited" is an ordinary word, and the literal gets no markup either, as
  // the plain renderer marks keywords and comments.
  EXPECT_EQ(Code("object Form1: TForm1\r\n  Caption = 'Hi'\r\n  inherited\r\nend", 1),
            "<B>object</B> Form1: TForm1\r\n  Caption = 'Hi'\r\n  inherited\r\n<B>end</B>");
}

// The renderer's own walk gives the page that the walk through the hooks of its base gives.
TEST(HtmlParser, OwnWalkAgreesWithTheBaseWalk) {
  std::ifstream file(VERR_TEST_DATA "/crlf.pas", std::ios::binary);
  std::string source((std::istreambuf_iterator<char>(file)), {});
  // Adds what the CR LF fixture may lack: bare line feeds, a comment over two lines, reserved
  // characters, a doubled quote, a code above 127 and a tab.
  source += "\n{ <&> \"x\" }(* a\n b *)// c<d\n'It''s'#13#10'<'#200 x:=y<>z; $FF 1..2 BEGIN\tEnd\xE9";
  for (int i = 0; i < 300; ++i) source += "  { comment " + std::to_string(i) + " }\r\n";
  auto page = [&](bool Base) {
    Classes::TMemoryStream input = StreamOf(source);
    Classes::TMemoryStream output;
    THtmlParser parser(input, output);
    parser.FFullPage = true;
    parser.FFileName = "a.pas";
    // The cast makes the call go to the base's ConvertSource by static type. This tells the two
    // walks apart as long as the method is not virtual; otherwise both branches would run the same
    // one and the comparison would prove nothing.
    if (Base)
      static_cast<TCodeParser&>(parser).ConvertSource();
    else
      parser.ConvertSource();
    return std::string(output.DataString());
  };
  EXPECT_EQ(page(true), page(false));
  // Equal pages could be wrong in the same way, so one tricky literal is also checked against its
  // known form: #200 has become the byte 0xC8 inside the quotes.
  EXPECT_NE(page(false).find("'It''s'#13#10'&lt;\xC8'"), std::string::npos);
}

// The walk's own stretches, 64 bytes at a time where the processor allows, give the base
// walk's page wherever the bytes fall in them: each case shifted by 0 to 70 bytes, with CR LF
// line ends, bare line feeds and lone carriage returns.
TEST(HtmlParser, OwnWalkAgreesWhereverTheStretchesFall) {
  // Longer than a stretch of 64 bytes, so a word can fill one stretch and run on into the next.
  // Inside it "do" and "end" must not be taken for keywords.
  const std::string longName(70, 'q');
  const std::vector<std::string> cases = {
      "begin end; BEGIN End bEgIn",
      "1end $FFend a-end x1end n-1 1..10 1.5E-3 3+4 -e $ -",
      "'' 'a''b' 'x'#9'y' #13#10 #$0D 'It''s' 'a<b' '&\"' x:='s';",
      "{ <&> \"x\" } (* a * b *) // c<d\r\n(*) (x) a/b 5/2",
      "if a<b then c>d else e&f; p^.q[1] := @r;",
      "ifx doo then2 _if end_ " + longName + " do " + longName + "end",
      "a  \r\n  \r\n\r\n    b \t c\t\td   \r\n",
      "x\ny\n\n  z \n w\r\r v\r\n",
      "procedure TFoo.Bar(const A: string; var B: Integer); uses SysUtils, Classes;",
      "\xE9t\xE9 caf\xE9 x\x80y \x7F z",
  };
  auto page = [](const std::string& Source, bool Base) {
    Classes::TMemoryStream input = StreamOf(Source);
    Classes::TMemoryStream output;
    THtmlParser parser(input, output);
    if (Base)
      static_cast<TCodeParser&>(parser).ConvertSource();
    else
      parser.ConvertSource();
    return std::string(output.DataString());
  };
  for (const std::string& text : cases)
    for (std::size_t shift = 0; shift <= 70; ++shift)
      for (const std::string& prefix : {std::string(shift, ' '), std::string(shift, 'a'), "x\r\n" + std::string(shift, ' ')}) {
        // The text comes twice, so the second copy lies at another place in the stretches and
        // starts on a new line. Letters as prefix grow onto the first word, so "begin" after one
        // of them is no keyword any more, while blanks leave it whole and move its column.
        std::string source = prefix + text + "\r\n" + text;
        // Ten texts, 71 shifts and three prefixes make 2130 sources. The first difference ends the
        // test and reports its shift and text, as later shifts would most likely repeat it.
        ASSERT_EQ(page(source, false), page(source, true)) << shift << ": " << text;
      }
}

// A text written in pieces as it grows is the text written whole, each piece about the
// size asked for; an error before the end leaves only pieces that the caller throws away.
TEST(HtmlParser, PiecesMakeTheSamePage) {
  std::ifstream file(VERR_TEST_DATA "/crlf.pas", std::ios::binary);
  std::string source((std::istreambuf_iterator<char>(file)), {});
  source += "{ a comment far longer than a piece:";
  // Each of these lines has eight < that grow from 1 to 4 bytes, so 11 bytes of source become 35
  // and the comment alone makes some 70000 bytes of page, many times a piece of 4096.
  for (int i = 0; i < 2000; ++i) source += " <<<<<<<<\r\n";
  source += "}\r\n";
  for (int i = 0; i < 2000; ++i) source += "begin x := '<&>'; { \"c\" } end;\r\n";
  auto page = [&](std::size_t PieceSize, TCountingStream& Output) {
    Classes::TMemoryStream input = StreamOf(source);
    THtmlParser parser(input, Output);
    parser.FFullPage = true;
    parser.FFileName = "a.pas";
    parser.PieceSize = PieceSize;
    parser.ConvertSource();
    return std::string(Output.DataString());
  };
  TCountingStream whole, pieces, tiny;
  // A size of 0 means no pieces, so this page is the measure for the others.
  std::string expected = page(0, whole);
  EXPECT_EQ(whole.Writes, 1);
  EXPECT_EQ(page(4096, pieces), expected);
  // A piece may run past the size asked for, because the check comes after some text has been
  // added; the 25000 bytes allow for that and bound how far a piece may grow.
  EXPECT_GE(pieces.Writes, static_cast<int>(expected.size() / (4096 + 25000)));
  // Each piece but the last holds at least the size asked for, so there cannot be more writes than
  // full pieces plus one for the rest.
  EXPECT_LE(pieces.Writes, static_cast<int>(expected.size() / 4096) + 1);
  EXPECT_EQ(page(1, tiny), expected);

  Classes::TMemoryStream input = StreamOf(source + "x := 'open");
  TCountingStream failed;
  THtmlParser parser(input, failed);
  parser.PieceSize = 4096;
  EXPECT_THROW(parser.ConvertSource(), Classes::EParserError);
  // Unlike in the single write, the error at the very end finds pieces already in the stream, so a
  // caller that sets PieceSize has to discard the output when ConvertSource throws.
  EXPECT_GT(failed.Writes, 0);
}

namespace {

std::string Styled(std::string_view Source, const TPageOptions& Options, std::string_view FileName = "unit1.pas",
                   bool FullPage = true, std::string_view Notice = "Copyright 1997 ...") {
  Classes::TMemoryStream input = StreamOf(Source);
  Classes::TMemoryStream output;
  TStyledHtmlParser parser(input, output, Options);
  parser.FFullPage = FullPage;
  parser.FFileName = FileName;
  parser.FNotice = Notice;
  parser.ConvertSource();
  return std::string(output.DataString());
}

std::string StyledCode(std::string_view Source, const TPageOptions& Options) {
  std::string page = Styled(Source, Options, "x.pas", false, "");
  std::size_t start = page.find("<PRE>\r\n") + 7;
  return page.substr(start, page.rfind("</PRE>") - start);
}

// The directive ends at its first closing brace, so the <&> after it are tokens of their own. Both
// kinds of line end occur, also inside a comment, and 0x81 is a byte to which Windows-1252 assigns
// no character.
std::string TrickySource() {
  std::ifstream file(VERR_TEST_DATA "/crlf.pas", std::ios::binary);
  std::string source((std::istreambuf_iterator<char>(file)), {});
  source += "\n{$IFDEF X} <&> \"x\" }(*$H+\n b *)// c<d\n'It''s'#13#10'<'#200 x:=y<>z; $FF 1..2 BEGIN\tEnd\xE9\x81";
  for (int i = 0; i < 300; ++i) source += "  { comment " + std::to_string(i) + " }\r\n";
  return source;
}

TPageOptions LineNumbers() {
  TPageOptions options;
  options.LineNumbers = true;
  return options;
}

}  // namespace

// With every option off the page is the original's, byte for byte.
TEST(StyledHtmlParser, NoOptionsGiveTheOriginalPage) {
  std::string source = TrickySource();
  // The name with a blank makes the anchor a quoted one, so this rule is compared between the
  // renderers too. The second comparison does the same for fragments.
  EXPECT_EQ(Styled(source, {}, "dir/a b.pas"), Html(source, "dir/a b.pas"));
  EXPECT_EQ(Styled(source, {}, "a.pas", false, ""), Html(source, "a.pas", false, ""));
}

TEST(StyledHtmlParser, Directives) {
  TPageOptions options;
  options.Directives = true;
  // A directive has its dollar sign directly after { or (*. A blank in between or a line comment
  // makes it an ordinary comment, which differs in colour and in being italic.
  const TCase cases[] = {
      {"brace directive", "{$I x.inc}", "<FONT COLOR=\"#008080\">{$I x.inc}</FONT>"},
      {"parenthesis directive", "(*$H+*)", "<FONT COLOR=\"#008080\">(*$H+*)</FONT>"},
      {"blank before the dollar", "{ $x}", "<FONT COLOR=\"#000080\"><I>{ $x}</I></FONT>"},
      {"line comment", "//$x", "<FONT COLOR=\"#000080\"><I>//$x</I></FONT>"},
      {"escaped inside", "{$IF A<B}", "<FONT COLOR=\"#008080\">{$IF A&lt;B}</FONT>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(StyledCode(c.Source, options), c.Expected);
  }
  // Without the option a directive is a comment like any other.
  EXPECT_EQ(StyledCode("{$I x}", {}), "<FONT COLOR=\"#000080\"><I>{$I x}</I></FONT>");
  // A directive longer than the tokenizer's window is marked as one in every piece.
  std::string longDirective = "{$DEFINE X";
  // The 400 lines make a directive of about 4300 bytes, with line breaks inside it.
  for (int i = 0; i < 400; ++i) longDirective += "\r\n  part" + std::to_string(i);
  std::string code = StyledCode(longDirective + "}\r\n{ c }", options);
  EXPECT_EQ(code.find("<I>{$"), std::string::npos);
  // The directive's markup is closed before the next token, and the comment after it gets the
  // usual style back, so no state is carried over from the pieces.
  EXPECT_NE(code.find("part399}</FONT>\r\n<FONT COLOR=\"#000080\"><I>{ c }</I></FONT>"), std::string::npos);
  std::size_t pieces = 0;
  for (std::size_t at = code.find("<FONT COLOR=\"#008080\">"); at != std::string::npos; at = code.find("#008080", at + 1))
    ++pieces;
  EXPECT_GE(pieces, 2u);  // cut in pieces by the window, each marked
}

// Every line starts with its numbered anchor, numbers follow the source's lines (also
// inside comments and across blank lines), and each line's markup is closed on that line.
TEST(StyledHtmlParser, LineNumbers) {
  std::string source = TrickySource();
  std::string code = StyledCode(source, LineNumbers());
  // A text with n line feeds has n + 1 lines. This source ends in a line break, so its last line
  // is empty and the page has one line less, which the two bounds at the end allow.
  std::size_t physicalLines = std::count(source.begin(), source.end(), '\n') + 1;
  std::size_t line = 0, start = 0;
  // The loop also runs when start equals the size, so an empty last line is counted. After the
  // last line start is one past the size, and the loop ends.
  while (start <= code.size()) {
    std::size_t end = code.find('\n', start);
    if (end == std::string::npos) end = code.size();
    std::string text = code.substr(start, end - start);
    ++line;
    std::string marker = "<A CLASS=\"ln\" ID=\"L" + std::to_string(line) + "\" HREF=\"#L" + std::to_string(line) + "\"></A>";
    // Searching backwards from position 0 can match at the start alone, which makes this a test
    // for a prefix. A missing anchor ends the test, since the numbers of the later lines would be
    // off as well.
    ASSERT_EQ(text.rfind(marker, 0), 0u) << "line " << line << ": " << text;
    for (std::string_view tag : {"I>", "FONT", "B>"}) {
      std::size_t opens = 0, closes = 0;
      // A hit with a slash before it is a closing tag, any other an opening one. Looking at the
      // byte before is possible because the line is known to start with its anchor. Source text
      // cannot pass for "I>" or "B>", as its > is escaped.
      for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1))
        (text[at - 1] == '/' ? closes : opens)++;
      EXPECT_EQ(opens, closes) << "line " << line << ": " << text;
    }
    start = end + 1;
  }
  // The trailing blank lines of the source hold no token and so are not written.
  EXPECT_LE(line, physicalLines);
  EXPECT_GE(line, physicalLines - 1);
  EXPECT_EQ(StyledCode("", LineNumbers()), "<A CLASS=\"ln\" ID=\"L1\" HREF=\"#L1\"></A>");
  // The comment's tags are closed before the line break and opened again after it. The blank line
  // in the middle holds its anchor and no empty pair of tags.
  EXPECT_EQ(StyledCode("{a\r\n\r\nb}", LineNumbers()),
            "<A CLASS=\"ln\" ID=\"L1\" HREF=\"#L1\"></A><FONT COLOR=\"#000080\"><I>{a</I></FONT>\r\n"
            "<A CLASS=\"ln\" ID=\"L2\" HREF=\"#L2\"></A>\r\n"
            "<A CLASS=\"ln\" ID=\"L3\" HREF=\"#L3\"></A><FONT COLOR=\"#000080\"><I>b}</I></FONT>");
  // The numbers come from the page's own rules, so that copying the code copies none.
  std::string page = Styled("x", LineNumbers());
  EXPECT_NE(page.find("<STYLE TYPE=\"text/css\">\r\npre { counter-reset: ln; }"), std::string::npos);
  EXPECT_NE(page.find("content: counter(ln)"), std::string::npos);
}

// Class-based markup: no font tags, and every class used is one the stylesheet defines.
TEST(StyledHtmlParser, ClassesAndTheirStyleSheet) {
  TPageOptions options;
  options.Css = options.Directives = true;
  EXPECT_EQ(StyledCode("{$R+} begin x := 'a<b' + 12; { c } end", options),
            "<SPAN CLASS=\"dir\">{$R+}</SPAN> <SPAN CLASS=\"kw\">begin</SPAN> x := <SPAN CLASS=\"str\">'a&lt;b'</SPAN> + "
            "<SPAN CLASS=\"num\">12</SPAN>; <SPAN CLASS=\"cm\">{ c }</SPAN> <SPAN CLASS=\"kw\">end</SPAN>");
  std::string page = Styled(TrickySource(), options);
  // The search starts at the code block, because the rule about tags concerns the code and not the
  // text around it.
  std::size_t code = page.find("<PRE>");
  EXPECT_EQ(page.find("<FONT", code), std::string::npos);
  EXPECT_EQ(page.find("<B>", code), std::string::npos);
  std::string sheet = TStyledHtmlParser::StyleSheet();
  EXPECT_NE(page.find(sheet), std::string::npos);
  for (const char* name : {"kw", "cm", "dir", "str", "num", "ln"})
    EXPECT_NE(sheet.find(std::string(".") + name + " {"), std::string::npos) << name;
  // An address for the stylesheet replaces the rules in the page: a link is written and no STYLE
  // element. The quotes in it are escaped, so they cannot end the attribute.
  options.StyleSheetHref = "../a \"b\".css";
  page = Styled("x", options);
  EXPECT_NE(page.find("<LINK REL=\"stylesheet\" TYPE=\"text/css\" HREF=\"../a &quot;b&quot;.css\">\r\n</HEAD>"),
            std::string::npos);
  EXPECT_EQ(page.find("<STYLE"), std::string::npos);
}

TEST(StyledHtmlParser, CharsetIsDeclaredNotApplied) {
  TPageOptions options;
  options.Charset = "iso-8859-1";
  std::string page = Styled("'\xE9'", options);
  // The declaration stands before the title, so that a browser knows the character set before it
  // meets the first text that depends on it.
  EXPECT_EQ(page.rfind("<HTML><HEAD>\r\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=iso-8859-1\">\r\n"
                       "<TITLE>File: unit1.pas</TITLE>\r\n", 0),
            0u);
  EXPECT_NE(page.find("'\xE9'"), std::string::npos);
  EXPECT_TRUE(TStyledHtmlParser::IsCharsetName("windows-1252"));
  // The name goes into an attribute after "charset=", so an empty name is refused, and so are
  // quotes, blanks and semicolons, which could end the value or add to it.
  for (const char* bad : {"", "utf-8\">", "a b", "x;y"}) EXPECT_FALSE(TStyledHtmlParser::IsCharsetName(bad)) << bad;
}

// Windows-1252 to UTF-8 by the web's table; names and the notice already in UTF-8 stay.
TEST(StyledHtmlParser, Utf8) {
  // 0x80 is the euro sign U+20AC and takes three bytes. The unassigned 0x81, 0x8D, 0x8F, 0x90 and
  // 0x9D become the control characters of the same number, such as C2 81, so no byte is lost. From
  // 0xA0 on the number of byte and character is the same.
  EXPECT_EQ(TStyledHtmlParser::AnsiToUtf8("a\x80\x81\x8D\x8F\x90\x9D\x9F\xA0\xE8\xFF"),
            "a\xE2\x82\xAC\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D\xC5\xB8\xC2\xA0\xC3\xA8\xC3\xBF");
  TPageOptions options;
  options.Utf8 = true;
  std::string page = Styled("'\x93" "x\x94' { \x80 }", options, "caf\xC3\xA9.pas", true, "\xC2\xA9 me");
  EXPECT_NE(page.find("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("CONTENT=\"Codeprism[Tomas Verr\xC3\xA8]\""), std::string::npos);
  EXPECT_NE(page.find("<TITLE>File: caf\xC3\xA9.pas</TITLE>"), std::string::npos);
  // The ASCII letters of the heading go to capitals, while the two bytes of the accented letter
  // stay as they are and remain valid UTF-8.
  EXPECT_NE(page.find("<H3>CAF\xC3\xA9.PAS</H3>"), std::string::npos);
  EXPECT_NE(page.find("'\xE2\x80\x9Cx\xE2\x80\x9D' <FONT COLOR=\"#000080\"><I>{ \xE2\x82\xAC }"), std::string::npos);
  EXPECT_NE(page.find("\r\n\xC2\xA9 me</CENTER>"), std::string::npos);
  // A name in the code page is re-encoded like the rest.
  page = Styled("x", options, "caf\xE9.pas", true, "\xA9 me");
  EXPECT_NE(page.find("<TITLE>File: caf\xC3\xA9.pas</TITLE>"), std::string::npos);
  EXPECT_NE(page.find("\r\n\xC2\xA9 me</CENTER>"), std::string::npos);
}

namespace {

// The text a browser shows of a page's code block: tags left out, entities read.
std::string ShownText(std::string_view Code) {
  // Expects finished markup, where each < is closed by a > and each & by a semicolon. A bare > in
  // the text is taken as it stands.
  std::string text;
  for (std::size_t i = 0; i < Code.size();) {
    if (Code[i] == '<') {
      i = Code.find('>', i) + 1;
      continue;
    }
    if (Code[i] == '&') {
      std::size_t end = Code.find(';', i);
      std::string_view entity = Code.substr(i, end + 1 - i);
      // An entity not listed here becomes a question mark, so the comparison with the source fails
      // instead of passing over it. The zero byte needs the constructor with a count, as a literal
      // would end before it.
      text += entity == "&lt;" ? "<" : entity == "&gt;" ? ">" : entity == "&amp;" ? "&" : entity == "&quot;" ? "\""
              : entity == "&#9216;" ? std::string(1, '\0') : "?";
      i = end + 1;
      continue;
    }
    text += Code[i++];
  }
  return text;
}

}  // namespace

// A verbatim page's text is its source's, byte for byte, whatever the options; the markup is the same.
TEST(StyledHtmlParser, VerbatimTextIsTheSource) {
  static const char tail[] = "\t{ a\tb\r\n}\r  x := 'open\r\n\0\0 y:=#$0D'<'#9;\r\n  ";
  // The length is given because the text has zero bytes in it, at which a plain conversion would
  // stop; the 1 taken off is the terminator. The open literal, an error in an ordinary conversion,
  // has to come through here as text.
  std::string tricky = TrickySource() + std::string(tail, sizeof tail - 1);
  // The three lowest bits of flags each switch one option, so 0 to 7 runs through all eight
  // combinations.
  for (int flags = 0; flags < 8; ++flags) {
    SCOPED_TRACE(flags);
    TPageOptions options;
    options.Verbatim = true;
    options.LineNumbers = flags & 1;
    options.Css = flags & 2;
    options.Directives = flags & 4;
    EXPECT_EQ(ShownText(StyledCode(tricky, options)), tricky);
  }
  TPageOptions options;
  options.Verbatim = true;
  EXPECT_EQ(StyledCode("begin x := 'a<b'; { c } end", options),
            "<B>begin</B> x := 'a&lt;b'; <FONT COLOR=\"#000080\"><I>{ c }</I></FONT> <B>end</B>");
  options.TabSize = 4;
  // A tab fills up to the next multiple of 4. The first gives 4 blanks, the one after x goes from
  // column 5 to 8 and gives 3, and the one in the literal goes from 13 to 16. Columns start again
  // on each line, so "ab" is followed by 2.
  EXPECT_EQ(StyledCode("\tx\t:= 'a\tb';\r\nab\tc", options), "    x   := 'a   b';\r\nab  c");
  options.Charset = "utf-8";
  // With UTF-8 declared the column counts characters: the literal is 3 wide, so the tab is 1
  // blank. Counted by its 4 bytes, the tab would have become 4 blanks.
  EXPECT_EQ(StyledCode("'\xC3\xA9'\tx", options), "'\xC3\xA9' x");
  // Line numbers: a lone carriage return ends a line too; the last line end opens none.
  options = {};
  options.Verbatim = options.LineNumbers = true;
  // The lone carriage return, the CR LF pair and the last line feed are three line ends, so the
  // anchors go up to L3.
  std::string code = StyledCode("a\rb\r\nc\n", options);
  EXPECT_EQ(code.find("ID=\"L4\""), std::string::npos) << code;
  EXPECT_NE(code.find("ID=\"L3\""), std::string::npos) << code;
}

// The program's fixed text is written in the declared character set; a class-based page is HTML5.
TEST(StyledHtmlParser, FixedTextInTheDeclaredCharsetAndHtml5) {
  TPageOptions options;
  options.Charset = "utf-8";
  std::string page = Styled("x", options);
  EXPECT_NE(page.find("CONTENT=\"Codeprism[Tomas Verr\xC3\xA8]\""), std::string::npos);
  // This character set has no such letter, so the name falls back to an entity, which reads the
  // same in any set. The capitals in the next name show that case does not matter.
  options.Charset = "koi8-r";
  EXPECT_NE(Styled("x", options).find("CONTENT=\"Codeprism[Tomas Verr&egrave;]\""), std::string::npos);
  options.Charset = "ISO-8859-1";
  EXPECT_NE(Styled("x", options).find("CONTENT=\"Codeprism[Tomas Verr\xE8]\""), std::string::npos);
  options = {};
  options.Css = true;
  page = Styled("x", options, "a b.pas");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\r\n<HTML><HEAD>\r\n", 0), 0u);
  // The heading carries the ID itself in place of the anchor element, and the blank becomes an
  // underscore because an ID may not contain one.
  EXPECT_NE(page.find("<BODY>\r\n<H3 ID=\"A_B.PAS\">A B.PAS</H3>\r\n\r\n<PRE>"), std::string::npos) << page;
  EXPECT_NE(page.find("</PRE><HR><DIV CLASS=\"ft\"><I>Generated by Codeprism, a tool by Tomas Verr&egrave;.</I><P>\r\n"
                      "Copyright 1997 ...</DIV>\r\n</BODY> </HTML>"),
            std::string::npos);
  EXPECT_EQ(page.find("<CENTER>"), std::string::npos);
  // Control characters, which HTML5 text may not hold, show as their pictures.
  EXPECT_EQ(StyledCode("{ a\x18\x7F\x0C } \x7F", options),
            "<SPAN CLASS=\"cm\">{ a&#9240;&#9249;\x0C }</SPAN> &#9249;");
}

// Cross-references found as the plain page is made are those read from the tokens first and
// put in by the renderer of the page options.
TEST(HtmlParser, CrossReferencesEitherWay) {
  std::string source = TrickySource() +
                       "\r\nunit U; interface uses A, {x} B.C, D; type\r\n  TFoo = {$IFDEF X}record{$ELSE}class{$ENDIF}\r\n"
                       "    function F: Integer;\r\n  end;\r\n  TBar<T> = class(TObject) procedure P; end;\r\n"
                       "  TProc = procedure(var X: Integer) of object;\r\nimplementation\r\n"
                       "procedure TFoo.F; var p: procedure; begin end;\r\nfunction G(x: Integer): Integer; begin end;\r\nend.";
  // An empty answer means that there is no page to link to, so D has to stay plain text while the
  // other units become links.
  const std::function<std::string(std::string_view)> link = [](std::string_view Unit) {
    return Unit == "D" ? std::string() : "u/" + std::string(Unit) + ".HTM";
  };
  Classes::TMemoryStream input = StreamOf(source), found;
  THtmlParser parser(input, found);
  parser.FFullPage = true;
  parser.FFileName = "u.pas";
  parser.UnitLink = link;
  parser.ConvertSource();

  Classes::TMemoryStream again = StreamOf(source), read;
  TCrossReferences references = ReadCrossReferences(again, 0, link, {}, true);
  // The first pass has read the stream to gather the references, so it goes back to the start for
  // the pass that writes the page.
  again.SetPosition(0);
  TStyledHtmlParser styled(again, read);
  styled.FFullPage = true;
  styled.FFileName = "u.pas";
  styled.FOptions.UnitLink = link;
  // The renderer gets a pointer, so the references have to live until ConvertSource returns. They
  // also have to come from the same source, as they are put in at places found in the first pass.
  styled.References = &references;
  styled.ConvertSource();
  std::string page(found.DataString());
  EXPECT_EQ(page, read.DataString());
  // The dotted B.C is one unit with one link, and the comment between the names keeps its own
  // markup outside the links.
  EXPECT_NE(page.find("<A HREF=\"u/A.HTM\">A</A>, <FONT COLOR=\"#000080\"><I>{x}</I></FONT> <A HREF=\"u/B.C.HTM\">B.C</A>, D;"),
            std::string::npos);
  // Types are listed under their bare names, TBar without its parameter, and a method's body under
  // the class and method name together.
  for (std::string_view declaration : {"type <A HREF=\"#L", ">TFoo</A>", ">TProc</A>", ">TBar</A>", ">TFoo.F</A>", ">G</A>"})
    EXPECT_NE(page.find(declaration), std::string::npos) << declaration;
  EXPECT_EQ(page.find(">P</A>"), std::string::npos);  // a method of a class body is no routine of the unit
}
