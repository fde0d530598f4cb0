// Feeds any text to the form text parser. What it accepts must go to binary and back to
// text, and a second pass over that text must change neither the binary nor the text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FormBinary.h"
#include "FormData.h"
#include "FormText.h"

namespace {
std::string Pass(const std::string& Binary) {
  std::size_t pos = 0;
  return FormText::Write(FormBinary::Read(Binary, pos));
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
  std::string binary = FormBinary::Write(root);
  std::string first = Pass(binary);
  std::string again = FormBinary::Write(FormText::Read(first));
  if (again != binary || Pass(again) != first) std::abort();
  return 0;
}
