// Feeds any text to the form text parser. What it accepts must go to binary and back to
// text, and a second pass over that text must change nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FormBinary.h"
#include "FormData.h"
#include "FormText.h"

namespace {
std::string Pass(const FormData::TFormObject& Root) {
  std::string binary = FormBinary::Write(Root);
  std::size_t pos = 0;
  return FormText::Write(FormBinary::Read(binary, pos));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::string input(reinterpret_cast<const char*>(Data), Size);
  FormData::TFormObject root;
  try {
    root = FormText::Read(input);
  } catch (const SysUtils::Exception&) {
    return 0;
  }
  std::string first = Pass(root);
  std::string second = Pass(FormText::Read(first));
  if (first != second) std::abort();
  return 0;
}
