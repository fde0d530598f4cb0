/*
 * Runs source text from memory streams through TNewParser and compares the tokens, offsets, line
 * numbers and error messages that come out. The parser stands on its first token as soon as it is
 * constructed, so the loops look at the current token before they call ReadNextToken, and they
 * stop at tokEnd. Most tests go through Tokenize or ErrorOf; the others drive a parser directly to
 * query token sources, gaps, line starts or the stream position left behind. Several inputs are
 * longer than the parser's 4096-byte buffer, so that tokens and comments meet its refills.
 */
#include "NewParse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes.h"
#include "SysUtils.h"

using namespace NewParse;

namespace {

// An expected or actual token. A negative Offset or Line stands for "not checked", so {1, "x"}
// equals {1, "x", 6, 2}; because of that, equality is not transitive and the type is unfit as a
// key.
struct TToken {
  int Kind;
  std::string Text;
  std::int32_t Offset = -1;
  std::int32_t Line = -1;
  bool operator==(const TToken& Other) const {
    // A position counts as different only when both sides give one and the two disagree.
    return Kind == Other.Kind && Text == Other.Text && (Offset < 0 || Other.Offset < 0 || Offset == Other.Offset) &&
           (Line < 0 || Other.Line < 0 || Line == Other.Line);
  }
};

// GoogleTest finds this by argument-dependent lookup when it reports a mismatch, so it has to stay
// in the namespace of TToken.
void PrintTo(const TToken& Token, std::ostream* Out) {
  *Out << "{" << Token.Kind << ", \"" << Token.Text << "\", " << Token.Offset << ", " << Token.Line << "}";
}

// Writing leaves the position behind the last byte, and the parser starts at the stream's current
// position, so the stream is rewound before it is handed out.
Classes::TMemoryStream StreamOf(std::string_view Source) {
  Classes::TMemoryStream stream;
  stream.WriteBuffer(Source);
  stream.SetPosition(0);
  return stream;
}

// Every token up to and including the end token.
std::vector<TToken> Tokenize(std::string_view Source) {
  // The stream is declared before the parser so that it is destroyed after it: the parser's
  // destructor still sets the stream's position.
  Classes::TMemoryStream stream = StreamOf(Source);
  TNewParser parser(stream);
  std::vector<TToken> tokens;
  for (;;) {
    tokens.push_back({parser.TokenKind(), parser.TokenText(), parser.TokenOffset(), parser.CurrentLine()});
    // The end token is already stored when this test is made, so even empty input yields one
    // token.
    if (parser.TokenKind() == tokEnd) return tokens;
    parser.ReadNextToken();
  }
}

// The message of the error that tokenizing Source raises, or "" when it raises none.
std::string ErrorOf(std::string_view Source) {
  // Catching the common base class covers parser errors and integer overflow alike. The tokens are
  // thrown away, so a test that needs the exact exception type calls Tokenize itself.
  try {
    Tokenize(Source);
  } catch (const SysUtils::Exception& e) {
    return e.Message();
  }
  return "";
}

// Leaves offset and line unset, so it matches the end of any input.
TToken End() { return {tokEnd, ""}; }

// One row of a table test; Name goes into the trace, so a failure tells which row it belongs to.
struct TCase {
  const char* Name;
  std::string Source;
  std::vector<TToken> Tokens;  // without the end token
};

}  // namespace

// Kinds are written as numbers: 0 end, 1 identifier, 2 string, 3 integer, 4 real, 5 comment; any
// other byte is its own kind, taken as unsigned, such as 0xE9. A number goes on through signs and
// dots, which makes 3+4 and 1..10 one token each. Character codes keep their low byte: #256#321
// gives 0 and 65, a zero byte and "A".
TEST(NewParse, TokenKindsAndTexts) {
  const std::string brace = "{";
  const TCase cases[] = {
      {"identifiers", "Foo _bar x1 a_9", {{1, "Foo"}, {1, "_bar"}, {1, "x1"}, {1, "a_9"}}},
      {"digits then letters", "12abc", {{3, "12"}, {1, "abc"}}},
      {"high bytes end identifiers", "ab\xE9" "cd", {{1, "ab"}, {0xE9, "\xE9"}, {1, "cd"}}},
      {"integers", "0 42 $FF $", {{3, "0"}, {3, "42"}, {3, "$FF"}, {3, "$"}}},
      {"reals", "1.5E-3 1-2 3+4 1..10", {{4, "1.5E-3"}, {4, "1-2"}, {4, "3+4"}, {4, "1..10"}}},
      {"range in brackets", "[1..10]", {{'[', "["}, {4, "1..10"}, {']', "]"}}},
      {"minus", "- -5 n-1 a-e", {{3, "-"}, {3, "-5"}, {1, "n"}, {3, "-1"}, {1, "a"}, {4, "-e"}}},
      {"quoted runs", "'abc' 'It''s' '''' ''", {{2, "abc"}, {2, "It's"}, {2, "'"}, {2, ""}}},
      {"codes and runs touch", "'a'#9'b' #13#10", {{2, "a\tb"}, {2, "\r\n"}}},
      {"two runs apart", "'a' 'b'", {{2, "a"}, {2, "b"}}},
      {"code without digits", "# x", {{2, std::string(1, '\0')}, {1, "x"}}},
      {"hex code", "#$0D", {{2, "\r"}}},
      {"hex codes and runs touch", "'x'#$41'y'#$d#$0a", {{2, "xAy\r\n"}}},
      {"hex code keeps its low byte and never overflows", "#$D800#$FFFFFFFFFFFF41", {{2, std::string(1, '\0') + "A"}}},
      {"hex code ends at its last digit", "#$0Dx", {{2, "\r"}, {1, "x"}}},
      {"hash dollar without a hex digit", "#$x", {{2, std::string(1, '\0')}, {3, "$"}, {1, "x"}}},
      {"codes keep their low byte", "#256#321", {{2, std::string(1, '\0') + "A"}}},
      {"brace comment", "{ a 'b }x", {{5, "{ a 'b }"}, {1, "x"}}},
      {"brace comments do not nest", "{a{b}c}", {{5, "{a{b}"}, {1, "c"}, {'}', "}"}}},
      {"unclosed brace comment", "x {open", {{1, "x"}, {5, "{open"}}},
      {"line comment to a carriage return", "// c\r\nx", {{5, "// c"}, {1, "x", 6, 2}}},
      {"line comment on the last line", "x // end", {{1, "x"}, {5, "// end"}}},
      {"lone slash", "a/b", {{1, "a"}, {'/', "/"}, {1, "b"}}},
      {"single bytes", "();:=<>@^.,", {{'(', "("}, {')', ")"}, {';', ";"}, {':', ":"}, {'=', "="}, {'<', "<"},
                                       {'>', ">"}, {'@', "@"}, {'^', "^"}, {'.', "."}, {',', ","}}},
      {"blanks", "a\tb\fc\x1A" "d\x01" "e", {{1, "a"}, {1, "b"}, {1, "c"}, {1, "d"}, {1, "e"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TToken> expected = c.Tokens;
    // The rows leave the end token out, so it is added here; a stray token after the last expected
    // one then fails the comparison.
    expected.push_back(End());
    EXPECT_EQ(Tokenize(c.Source), expected);
  }
}

// A literal with a hexadecimal code is one token at its true offset; its source stays as written.
TEST(NewParse, HexCodesKeepTheirSource) {
  Classes::TMemoryStream stream = StreamOf("a := #$0D'b'#10; c");
  TNewParser parser(stream);
  // The parser starts on "a"; these two calls reach ":" and "=", which are separate tokens.
  parser.ReadNextToken();
  parser.ReadNextToken();
  EXPECT_EQ(parser.ReadNextToken(), tokString);
  EXPECT_EQ(parser.TokenText(), "\rb\n");
  EXPECT_EQ(parser.TokenSource(), "#$0D'b'#10");
  EXPECT_TRUE(parser.TokenHasHexCode());
  // The literal begins at offset 5 and its source is 10 bytes long, so the semicolon lies at 15
  // although the decoded text has just 3 characters.
  EXPECT_EQ(parser.TokenOffset(), 5);
  EXPECT_EQ(parser.ReadNextToken(), ';');
  EXPECT_EQ(parser.TokenOffset(), 15);
  parser.ReadNextToken();
  EXPECT_EQ(parser.TokenOffset(), 17);
  Classes::TMemoryStream plain = StreamOf("'a'#13");
  TNewParser other(plain);
  // A decimal code does not count as a hexadecimal one.
  EXPECT_FALSE(other.TokenHasHexCode());
  EXPECT_EQ(other.TokenSource(), "'a'#13");
}

// Messages name the line as the source counts it, line feeds inside comments included;
// CurrentLine still leaves those out.
TEST(NewParse, MessagesNameTheSourceLine) {
  const struct {
    const char* Name;
    std::string Source;
    const char* Message;
  } cases[] = {
      {"after a comment of three lines", "{ a\n b\n c\n}\nx := 'open\n", "Invalid string constant on line 5"},
      {"after a (* *) comment", "(*\r\n\r\n*) 'open", "Invalid string constant on line 3"},
      {"after a line comment", "// x\n'open", "Invalid string constant on line 2"},
      {"across windows", "{" + std::string(3000, 'x') + "\n" + std::string(3000, 'y') + "\n}\n\n'open",
       "Invalid string constant on line 5"},
      {"a long line after a comment", "{\n\n}\n" + std::string(5000, 'a'), "Line too long on line 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ErrorOf(c.Source), c.Message);
  }
  Classes::TMemoryStream stream = StreamOf("{\n\n}\nx");
  TNewParser parser(stream);
  parser.ReadNextToken();
  // Of the three line feeds before x, two lie inside the comment: CurrentLine counts the one after
  // it and gives 2, SourceLine counts all three and gives 4.
  EXPECT_EQ(parser.CurrentLine(), 2);
  EXPECT_EQ(parser.SourceLine(), 4);
}

// With WholeSource every byte lies in a token or in the gaps between them: zero bytes are
// blanks, lines may be of any length, a literal left open ends with its line.
TEST(NewParse, WholeSource) {
  // Puts the source together again from gaps and token sources and compares it with the input, so
  // a byte that is lost, doubled or moved shows up whatever the tokens are. Returns the tokens
  // without the end token.
  auto whole = [](const std::string& Source) {
    Classes::TMemoryStream stream = StreamOf(Source);
    TNewParser parser(stream, TParserOptions{true});
    std::string rebuilt;
    std::vector<TToken> tokens;
    std::int32_t end = 0;
    for (;;) {
      // The gap runs from the end of the previous token to the start of this one. It is added
      // before the test for the end, since blanks after the last token lie in front of the end
      // token.
      rebuilt += parser.TokenGap(static_cast<std::size_t>(parser.TokenOffset() - end));
      if (parser.TokenKind() == tokEnd) break;
      tokens.push_back({parser.TokenKind(), parser.TokenText(), parser.TokenOffset()});
      rebuilt += parser.TokenSource();
      end = parser.TokenEndOffset();
      parser.ReadNextToken();
    }
    EXPECT_EQ(rebuilt, Source);
    return tokens;
  };
  // The length 13 takes in the terminating zero of the literal, so one more zero byte follows the
  // open 'e and must not become part of its text.
  EXPECT_EQ(whole(std::string("a\0b {c\0d} 'e", 13)),
            (std::vector<TToken>{{1, "a", 0}, {1, "b", 2}, {5, std::string("{c\0d}", 5), 4}, {2, "e", 10}}));
  EXPECT_EQ(whole("x := 'open\r\ny"), (std::vector<TToken>{{1, "x"}, {':', ":"}, {'=', "="}, {2, "open"}, {1, "y"}}));
  std::string longLine = "x := 1;\t" + std::string(9000, ' ') + "y\r\n";
  // One such line gives six tokens: x, the colon, the equals sign, 1, the semicolon and y. It is
  // over 9000 bytes long, more than the buffer holds.
  EXPECT_EQ(whole(longLine + longLine).size(), 12u);
  std::string crOnly;
  for (int i = 0; i < 800; ++i) crOnly += "  a := b;\r";
  // These 8000 bytes hold no line feed at all, so the buffer fills without a line end to cut at;
  // five tokens per statement must still come out.
  EXPECT_EQ(whole(crOnly).size(), 800u * 5);
  std::string gaps;
  // The run of blanks grows from 0 to 49 and starts again, so refills meet tokens and gaps at
  // shifting places. The final run of line feeds is a single gap longer than the buffer.
  for (int i = 0; i < 600; ++i) gaps += "a" + std::string(static_cast<std::size_t>(i % 50), ' ') + "\n\t\n";
  // The result is not needed; the comparison inside the lambda is the check.
  whole(gaps + std::string(10000, '\n') + "z");
}

// Comments written with a parenthesis and an asterisk are comments like brace comments.
TEST(NewParse, ParenthesisStarComments) {
  // The asterisk that opens a comment cannot also close it, so (*) stays open until the next
  // asterisk and parenthesis. The two comment styles do not nest in each other: whichever opened
  // first decides what closes it.
  const TCase cases[] = {
      {"closed", "(* it's *)x", {{5, "(* it's *)"}, {1, "x"}}},
      {"the asterisk of (*) opens", "(*)x*)y", {{5, "(*)x*)"}, {1, "y"}}},
      {"unclosed", "(* it's", {{5, "(* it's"}}},
      {"a brace inside is text", "(* { *) }", {{5, "(* { *)"}, {'}', "}"}}},
      {"inside a brace it is text", "{ (* } *)", {{5, "{ (* }"}, {'*', "*"}, {')', ")"}}},
      {"a parenthesis alone", "(a)", {{'(', "("}, {1, "a"}, {')', ")"}}},
      {"ends at a zero byte", std::string("(* a\0b", 6), {{5, "(* a"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TToken> expected = c.Tokens;
    expected.push_back(End());
    EXPECT_EQ(Tokenize(c.Source), expected);
  }
}

// A bare line feed ends a line comment; the line feed is then counted as a line.
TEST(NewParse, LineFeedEndsLineComment) {
  EXPECT_EQ(Tokenize("// it's\nx := 'a';"),
            (std::vector<TToken>{{5, "// it's", 0, 1}, {1, "x", 8, 2}, {':', ":"}, {'=', "="}, {2, "a"}, {';', ";"},
                                 {0, "", 17, 2}}));
}

TEST(NewParse, OffsetsAndLines) {
  // The offset after a literal is its true source offset, whatever the decoded length.
  EXPECT_EQ(Tokenize("#13#10x"), (std::vector<TToken>{{2, "\r\n", 0, 1}, {1, "x", 6, 1}, {0, "", 7, 1}}));
  // Line feeds inside a comment are not counted.
  EXPECT_EQ(Tokenize("a\r\n{1\n2\n3\n}\r\nb"),
            (std::vector<TToken>{{1, "a", 0, 1}, {5, "{1\n2\n3\n}", 3, 2}, {1, "b", 13, 3}, {0, "", 14, 3}}));
  EXPECT_EQ(Tokenize(""), (std::vector<TToken>{{0, "", 0, 1}}));
  EXPECT_EQ(Tokenize(" \r\n\n\t\n"), (std::vector<TToken>{{0, "", 6, 4}}));
  EXPECT_EQ(Tokenize("a\nb"), (std::vector<TToken>{{1, "a", 0, 1}, {1, "b", 2, 2}, {0, "", 3, 2}}));
}

TEST(NewParse, EndAndSourceQueries) {
  Classes::TMemoryStream stream = StreamOf("  x\r\n   'It''s'   y");
  TNewParser parser(stream);
  EXPECT_EQ(parser.TokenOffset(), 2);
  EXPECT_EQ(parser.TokenEndOffset(), 3);
  EXPECT_EQ(parser.LineStartOffset(), 0);
  parser.ReadNextToken();
  EXPECT_EQ(parser.TokenText(), "It's");
  // Offsets follow the source, not the decoded text: 'It''s' fills 7 bytes from 8 to 14, so its
  // end is 15, while the text has 4 characters. Its line starts at 5, after two blanks, x, CR and
  // LF.
  EXPECT_EQ(parser.TokenOffset(), 8);
  EXPECT_EQ(parser.TokenEndOffset(), 15);
  EXPECT_EQ(parser.LineStartOffset(), 5);
  parser.ReadNextToken();
  EXPECT_EQ(parser.TokenOffset(), 18);
  EXPECT_EQ(parser.ReadNextToken(), tokEnd);
  // Reading on at the end is allowed and changes nothing: the kind stays tokEnd and the offset
  // stays at 19.
  EXPECT_EQ(parser.ReadNextToken(), tokEnd);
  EXPECT_EQ(parser.TokenOffset(), 19);
}

// Without WholeSource a zero byte ends the input wherever it stands: what follows it is not read,
// a comment is cut off there, and an open literal raises an error.
TEST(NewParse, ZeroByteEndsTheTokens) {
  std::string source("ab\0cd", 5);
  EXPECT_EQ(Tokenize(source), (std::vector<TToken>{{1, "ab", 0, 1}, {0, "", 2, 1}}));
  EXPECT_EQ(Tokenize(std::string("{ab\0}x", 6)), (std::vector<TToken>{{5, "{ab", 0, 1}, {0, "", 3, 1}}));
  EXPECT_EQ(ErrorOf(std::string("'a\0'", 4)), "Invalid string constant on line 1");
}

// A decimal code has to fit in 32 signed bits: 2147483647 is accepted and then cut to its low
// byte, one more raises. ErrorOf gives "" for input that raises nothing.
TEST(NewParse, Errors) {
  const struct {
    const char* Name;
    std::string Source;
    const char* Message;
  } cases[] = {
      {"literal open at a carriage return", "a\r\n\r\nx := 'abc\r\n';", "Invalid string constant on line 3"},
      {"literal open at a line feed", "'abc\n'", "Invalid string constant on line 1"},
      {"literal open at the end", "x\n'abc", "Invalid string constant on line 2"},
      {"code too large", "#2147483648", "Integer overflow"},
      {"largest code", "#2147483647", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ErrorOf(c.Source), c.Message);
  }
  // ErrorOf shows the message alone, so the exception types are checked here.
  EXPECT_THROW(Tokenize("'abc"), EParserError);
  EXPECT_THROW(Tokenize("#99999999999"), SysUtils::EIntOverflow);
}

// The buffer holds 4096 bytes; a full buffer shows its whole lines only.
TEST(NewParse, WindowCut) {
  auto line = [](std::size_t Length) { return std::string(Length, 'a'); };
  const struct {
    const char* Name;
    std::string Source;
    const char* Message;
  } cases[] = {
      {"4094 bytes, a line feed and more", line(4094) + "\nb" + line(10), ""},
      {"4095 bytes, a line feed and more", line(4095) + "\nb" + line(10), "Line too long on line 1"},
      {"4093 bytes, CR LF and more", line(4093) + "\r\nb" + line(10), ""},
      {"4094 bytes, CR LF and more", line(4094) + "\r\nb" + line(10), "Line too long on line 1"},
      {"exactly 4096 bytes, the line feed last", line(4095) + "\n", "Line too long on line 1"},
      {"short inputs never", line(4095), ""},
      {"counted on the line reached", "x\n" + line(5000), "Line too long on line 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ErrorOf(c.Source), c.Message);
  }
  // The line feed sits at offset 4094 and closes the first window; b, at 4095, comes from the next
  // one and must keep its true offset and line.
  std::vector<TToken> tokens = Tokenize(line(4094) + "\nb");
  EXPECT_EQ(tokens, (std::vector<TToken>{{1, line(4094), 0, 1}, {1, "b", 4095, 2}, {0, "", 4096, 2}}));
}

// A comment cut by the end of a window goes on as further comment tokens in the next
// windows, whole: none of its text is scanned as source.
TEST(NewParse, CommentsContinueAcrossWindows) {
  // About 8900 bytes, more than two buffers. The apostrophe in each line makes a mistake visible:
  // scanned as source, it would open a literal that its line does not close, and that raises an
  // error.
  std::string body;
  for (int i = 0; i < 300; ++i) body += "it's line " + std::to_string(i) + " of the comment\r\n";
  for (const char* open : {"{", "(*"}) {
    SCOPED_TRACE(open);
    std::string close = open[0] == '{' ? "}" : "*)";
    std::string source = "x\r\n" + std::string(open) + body + close + " y";
    std::vector<TToken> tokens = Tokenize(source);
    // At least two comment tokens have to lie between x and the last two tokens, otherwise no
    // refill was crossed. The assertion also guards the indexing from the end below.
    ASSERT_GT(tokens.size(), 4u);
    EXPECT_EQ(tokens.front(), (TToken{1, "x", 0, 1}));
    std::string comment;
    // The comment starts behind "x", CR and LF.
    std::int32_t next = 3;
    // Skips x at the front and y and the end token at the back, leaving the pieces of the comment.
    for (std::size_t i = 1; i + 2 < tokens.size(); ++i) {
      EXPECT_EQ(tokens[i].Kind, tokComment);
      EXPECT_EQ(tokens[i].Offset, next);
      // Line feeds inside the comment are not counted, so later pieces still report the line it
      // opened on.
      EXPECT_EQ(tokens[i].Line, 2);
      // The text of a comment is its source unchanged, so its size leads straight to the offset
      // where the next piece must begin.
      next += static_cast<std::int32_t>(tokens[i].Text.size());
      comment += tokens[i].Text;
    }
    EXPECT_EQ(comment, open + body + close);
    EXPECT_EQ(tokens[tokens.size() - 2], (TToken{1, "y", next + 1, 2}));
  }
  // At the end of the data an open comment simply ends.
  std::vector<TToken> tokens = Tokenize("{" + body);
  // Two pieces of comment and the end token are the least that shows a cut.
  ASSERT_GE(tokens.size(), 3u);
  std::string comment;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) comment += tokens[i].Text;
  EXPECT_EQ(comment, "{" + body);
  EXPECT_EQ(tokens.back(), (TToken{0, "", static_cast<std::int32_t>(body.size() + 1), 1}));
}

// Across many windows every token lies where the source has it.
TEST(NewParse, OffsetsStayExactAcrossRefills) {
  std::string source;
  for (int i = 0; i < 2000; ++i)
    source += "  Value" + std::to_string(i) + " := 'It''s'#13#10 + " + std::to_string(i * 7) + "; { note }\n";
  Classes::TMemoryStream stream = StreamOf(source);
  TNewParser parser(stream);
  int line = 1;
  std::int32_t previousEnd = 0;
  // Walks the source next to the parser: the gap before each token is checked and its line feeds
  // counted, then the token is compared with the bytes at its offsets. The notes hold no line
  // feeds, so this count and CurrentLine must agree.
  for (; parser.TokenKind() != tokEnd; parser.ReadNextToken()) {
    std::int32_t offset = parser.TokenOffset();
    ASSERT_GE(offset, previousEnd);
    for (std::int32_t i = previousEnd; i < offset; ++i) {
      ASSERT_LE(static_cast<unsigned char>(source[i]), 32);
      if (source[i] == '\n') ++line;
    }
    ASSERT_EQ(parser.CurrentLine(), line);
    std::string sourceText = source.substr(offset, parser.TokenEndOffset() - offset);
    // A string's text is decoded, so its source is compared with the spelling in the input; for
    // the other tokens here text and source are the same.
    if (parser.TokenKind() == tokString)
      ASSERT_EQ(sourceText, "'It''s'#13#10");
    else
      ASSERT_EQ(sourceText, parser.TokenText());
    previousEnd = parser.TokenEndOffset();
  }
  EXPECT_EQ(parser.TokenOffset(), static_cast<std::int32_t>(source.size()));
  // The loop stops at the end token before it counts the last line feed, so 1999 are added to the
  // starting 1.
  EXPECT_EQ(line, 2000);
}

TEST(NewParse, DestructionLeavesTheStreamOnTheCurrentToken) {
  std::string filler;
  // 6000 bytes of blanks, so the parser has to refill its buffer before it reaches "bar".
  for (int i = 0; i < 1500; ++i) filler += "  \r\n";
  std::string source = "skip unit Foo;\r\n" + filler + "bar baz";
  Classes::TMemoryStream stream = StreamOf(source);
  stream.SetPosition(5);  // offsets count from here
  {
    TNewParser parser(stream);
    EXPECT_EQ(parser.TokenText(), "unit");
    EXPECT_EQ(parser.TokenOffset(), 0);
    // Three calls lead from "unit" over "Foo" and the semicolon to "bar".
    parser.ReadNextToken();
    parser.ReadNextToken();
    parser.ReadNextToken();
    EXPECT_EQ(parser.TokenText(), "bar");
  }
  // The position goes back to the start of the current token, not to where buffered reading had
  // got, so the next parser on the same stream begins with "bar" again.
  EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(source.find("bar")));
  {
    TNewParser parser(stream);
    EXPECT_EQ(parser.TokenText(), "bar");
    while (parser.ReadNextToken() != tokEnd) {
    }
  }
  // With the end token current, the stream is left behind its last byte.
  EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(source.size()));
}
