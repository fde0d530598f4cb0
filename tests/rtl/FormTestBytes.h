// Helpers of the form data tests: bytes written the way the format notes write them.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "Classes.h"
#include "FormData.h"

namespace FormTestBytes {

// Hex pairs and "quoted ASCII", separated by white space: 04 "TDlg" 03 "Dlg".
inline std::string Bytes(std::string_view Notation) {
  std::string bytes;
  for (std::size_t i = 0; i < Notation.size();) {
    char c = Notation[i];
    if (c == ' ' || c == '\n') {
      ++i;
    } else if (c == '"') {
      std::size_t end = Notation.find('"', i + 1);
      bytes += Notation.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      bytes += static_cast<char>(std::stoi(std::string(Notation.substr(i, 2)), nullptr, 16));
      i += 2;
    }
  }
  return bytes;
}

inline Classes::TMemoryStream StreamOf(std::string_view Data) {
  Classes::TMemoryStream stream;
  stream.WriteBuffer(Data);
  stream.SetPosition(0);
  return stream;
}

// Runs one of the platform's conversions over Data and returns what it wrote.
template <typename Conversion>
std::string Convert(Conversion Convert, std::string_view Data) {
  Classes::TMemoryStream input = StreamOf(Data), output;
  Convert(input, output);
  return std::string(output.DataString());
}

// Lines joined with CR LF, each ended by one.
inline std::string Lines(std::initializer_list<std::string_view> Lines) {
  std::string text;
  for (std::string_view line : Lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// The text of a dialog with every kind of value, both prefixes and a child position,
// in the layout the writer gives it.
inline const std::string DialogText = Lines({
    "inherited Dlg: TDlg",
    "  Tag = -1",
    "  Anchors = [akLeft, akTop]",
    "  Lines.Strings = (",
    "    'a'",
    "    1)",
    "  Cols = <",
    "    item",
    "      W = 5",
    "    end>",
    "  Data = {01FF}",
    "  Zoom = 1.5",
    "  OnShow = DoShow",
    "  object Btn: TButton [2]",
    "    Hint = 'It'#39's'#13#10",
    "  end",
    "end",
});

}  // namespace FormTestBytes

namespace FormData {

// Test failures show values and objects as form text.
inline void PrintTo(const TFormObject& Object, std::ostream* Out) {
  Classes::TMemoryStream text;
  try {
    WriteText(Object, text);
    *Out << "\n" << text.DataString();
  } catch (const SysUtils::Exception& e) {
    *Out << "(" << e.Message() << ")";
  }
}

inline void PrintTo(const TFormValue& Value, std::ostream* Out) {
  TFormObject holder;
  holder.ClassName = "T";
  holder.Properties.push_back({"Value", Value});
  PrintTo(holder, Out);
}

}  // namespace FormData
