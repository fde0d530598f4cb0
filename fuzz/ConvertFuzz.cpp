// Whole pages from any input: the converter either fails with a parse error or writes one
// well-framed page, with every tag it opens closed again; the renderer's own walk and the
// walk through the hooks of its base give the same page, and so does a page written in pieces; the keyword table answers as the
// keyword list does for every word. The page with options is the same page without them and
// keeps its markup nested line by line. Cross-references found as the page is made are those
// read from its tokens first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "Classes.h"
#include "Convert.h"
#include "NewParse.h"
#include "SysUtils.h"

namespace {

void Check(bool Condition) {
  if (!Condition) std::abort();
}

std::size_t Count(std::string_view Text, std::string_view Part) {
  std::size_t n = 0;
  for (std::size_t at = Text.find(Part); at != std::string_view::npos; at = Text.find(Part, at + 1)) ++n;
  return n;
}

// The page, or "" when the conversion fails with a parse error; through the base walk when
// Base; written in pieces of PieceSize bytes where that is above zero.
std::string PageOf(std::string_view Source, std::uint8_t Settings, bool Base, std::size_t PieceSize = 0) {
  Classes::TMemoryStream input, output;
  input.WriteBuffer(Source);
  input.SetPosition(0);
  try {
    Convert::THtmlParser parser(input, output);
    parser.FFullPage = Settings & 1;
    parser.FFileName = "dir/unit<1>.pas";
    parser.FNotice = "Notice";
    parser.SetKeywords((Settings >> 1) & 1);
    parser.PieceSize = PieceSize;
    if (Base)
      static_cast<Convert::TCodeParser&>(parser).ConvertSource();
    else
      parser.ConvertSource();
  } catch (const Classes::EParserError&) {
    Check(PieceSize > 0 || output.Size() == 0);
    return "";
  } catch (const SysUtils::EIntOverflow&) {
    Check(PieceSize > 0 || output.Size() == 0);
    return "";
  }
  Check(output.Size() > 0);
  return std::string(output.DataString());
}

// The page with options, chosen by the settings' upper bits; "" when the conversion fails.
std::string StyledPageOf(std::string_view Source, std::uint8_t Settings) {
  Classes::TMemoryStream input, output;
  input.WriteBuffer(Source);
  input.SetPosition(0);
  try {
    Convert::TStyledHtmlParser parser(input, output);
    parser.FFullPage = Settings & 1;
    parser.FFileName = "dir/unit<1>.pas";
    parser.FNotice = "Notice";
    parser.SetKeywords((Settings >> 1) & 1);
    parser.FOptions.Directives = Settings & 4;
    parser.FOptions.LineNumbers = Settings & 8;
    parser.FOptions.Css = Settings & 16;
    parser.ConvertSource();
  } catch (const SysUtils::Exception&) {
    Check(output.Size() == 0);
    return "";
  }
  return std::string(output.DataString());
}

// The page with cross-references, "" when the conversion fails: found as the plain page is
// made (the plain renderer with a unit link), or read from the tokens first and put in by the
// renderer of the page options.
std::string LinkedPageOf(std::string_view Source, std::uint8_t Settings, bool ReadFirst) {
  const std::function<std::string(std::string_view)> link = [](std::string_view Unit) {
    return Unit.size() % 2 ? "u/" + std::string(Unit) + ".HTM" : std::string();
  };
  Classes::TMemoryStream input, output;
  input.WriteBuffer(Source);
  input.SetPosition(0);
  try {
    if (!ReadFirst) {
      Convert::THtmlParser parser(input, output);
      parser.FFullPage = Settings & 1;
      parser.FFileName = "unit.pas";
      parser.SetKeywords((Settings >> 1) & 1);
      parser.UnitLink = link;
      parser.ConvertSource();
    } else {
      Convert::TCrossReferences references =
          Convert::ReadCrossReferences(input, (Settings >> 1) & 1, link, {}, true);
      input.SetPosition(0);
      Convert::TStyledHtmlParser parser(input, output);
      parser.FFullPage = Settings & 1;
      parser.FFileName = "unit.pas";
      parser.SetKeywords((Settings >> 1) & 1);
      parser.FOptions.UnitLink = link;
      parser.References = &references;
      parser.ConvertSource();
    }
  } catch (const SysUtils::Exception&) {
    return "";
  }
  return std::string(output.DataString());
}

// With options, every line of the code block opens and closes its own markup, and with line
// numbers each line begins with the anchor of its number.
void CheckStyledPage(std::string_view Page, std::uint8_t Settings) {
  std::size_t code = Page.find("<PRE>\r\n") + 7, end = Page.rfind("</PRE>");
  Check(code != std::string_view::npos + 7 && end != std::string_view::npos && code <= end);
  std::string_view block = Page.substr(code, end - code);
  std::size_t line = 0;
  for (std::size_t start = 0; start <= block.size();) {
    std::size_t feed = block.find('\n', start);
    std::string_view text = block.substr(start, (feed == std::string_view::npos ? block.size() : feed) - start);
    ++line;
    if (Settings & 8) {
      std::string marker = "<A CLASS=\"ln\" ID=\"L" + std::to_string(line) + "\"";
      Check(text.substr(0, marker.size()) == marker);
      Check(Count(text, "<SPAN") == Count(text, "</SPAN>"));
      Check(Count(text, "<FONT") == Count(text, "</FONT>"));
      Check(Count(text, "<I>") == Count(text, "</I>"));
    }
    if (feed == std::string_view::npos) break;
    start = feed + 1;
  }
  Check(Count(Page, "<SPAN") == Count(Page, "</SPAN>"));
  Check(Count(Page, "<FONT") == Count(Page, "</FONT>"));
}

void CheckKeywords(std::string_view Source) {
  static const Convert::TKeywordIndex pascal(Convert::PascalKeywords), form(Convert::FormKeywords);
  Classes::TMemoryStream input;
  input.WriteBuffer(Source);
  input.SetPosition(0);
  try {
    NewParse::TNewParser parser(input);
    for (; parser.TokenKind() != NewParse::tokEnd; parser.ReadNextToken()) {
      if (parser.TokenKind() != NewParse::tokIdentifier) continue;
      std::string word = parser.TokenText();
      Check(pascal.Contains(word) == (Convert::PascalKeywords.IndexOf(word) >= 0));
      Check(form.Contains(word) == (Convert::FormKeywords.IndexOf(word) >= 0));
    }
  } catch (const SysUtils::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  // The first byte chooses the keyword set and the frame; the rest is the source.
  std::uint8_t settings = Data[0];
  std::string_view source(reinterpret_cast<const char*>(Data + 1), Size - 1);
  CheckKeywords(source);
  std::string page = PageOf(source, settings, false);
  Check(page == PageOf(source, settings, true));
  Check(page == PageOf(source, settings, false, 1 + source.size() % 61));
  // Cross-references found either way give the same page.
  if (settings & 32) Check(LinkedPageOf(source, settings, false) == LinkedPageOf(source, settings, true));
  std::string styled = StyledPageOf(source, settings);
  if ((settings & 28) == 0) Check(styled == page);  // no options: the original page
  Check(styled.empty() == page.empty());
  if (!styled.empty()) CheckStyledPage(styled, settings);
  if (page.empty()) return 0;
  std::string_view start = settings & 1 ? "<HTML><HEAD>\r\n<TITLE>File: unit&lt;1&gt;.pas</TITLE>\r\n"
                                        : "<A NAME=UNIT&lt;1&gt;.PAS><H3>";
  std::string_view finish = settings & 1 ? "Notice</CENTER></I>\r\n</BODY> </HTML>" : "</PRE>\r\n<HR>\r\n\r\n";
  Check(page.substr(0, start.size()) == start);
  Check(page.size() >= finish.size() && page.substr(page.size() - finish.size()) == finish);
  Check(Count(page, "<B>") == Count(page, "</B>"));
  Check(Count(page, "<I>") == Count(page, "</I>"));
  Check(Count(page, "<PRE>") == 1 && Count(page, "</PRE>") == 1);
  return 0;
}
