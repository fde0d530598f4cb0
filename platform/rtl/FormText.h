// The text form description of a form: nested "object ... end" blocks of property
// assignments. Reads the layouts that form designers and converters write, and writes the
// designer's own, with CR LF line ends. Knows nothing of the binary form.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "FormData.h"

namespace FormText {

// Objects, lists and collections nest at most this deep.
constexpr int MaxDepth = 100;

// Raises Classes::EParserError ("... on line N") for text that is not a form description.
FormData::TFormObject Read(std::string_view Text);
std::string Write(const FormData::TFormObject& Root);
// The same text written to Output in pieces of about a mebibyte, never held whole.
void Write(const FormData::TFormObject& Root, Classes::TStream& Output);

// The same text again, made as it is read: an object's first line, a property or an
// object's end at a time, so that a reader holds the model and a small piece of its text,
// never the whole text. Reads only forward: Seek tells the position and moves nowhere.
class TTextStream : public Classes::TStream {
public:
  explicit TTextStream(FormData::TFormObject Root);
  ~TTextStream() override;
  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, Classes::TSeekOrigin Origin) override;

private:
  struct TState;
  std::unique_ptr<TState> FState;
};

}  // namespace FormText
