// The text form description of a form: nested "object ... end" blocks of property
// assignments. Reads the layouts that form designers and converters write, and writes the
// designer's own, with CR LF line ends. Knows nothing of the binary form.
#pragma once

#include <string>
#include <string_view>

#include "FormData.h"

namespace FormText {

// Objects, lists and collections nest at most this deep.
constexpr int MaxDepth = 100;

// Raises Classes::EParserError ("... on line N") for text that is not a form description.
FormData::TFormObject Read(std::string_view Text);
std::string Write(const FormData::TFormObject& Root);

}  // namespace FormText
