// Feeds any bytes to the binary form reader (a resource when they start with its marker):
// it must refuse or read them without reading past them, and whatever it reads must be
// written as text and as binary form data, and read back from the latter the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Classes.h"
#include "FormBinary.h"
#include "FormData.h"
#include "FormText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // An exact-size copy, so that the sanitizer sees any read past the data.
  std::string input(reinterpret_cast<const char*>(Data), Size);
  FormData::TFormObject root;
  try {
    Classes::TMemoryStream stream;
    stream.WriteBuffer(input);
    stream.SetPosition(0);
    root = FormData::DetectFormKind(input) == FormData::fkResource ? FormData::ReadResource(stream)
                                                                   : FormData::ReadBinary(stream);
  } catch (const SysUtils::Exception&) {
    return 0;
  }
  FormText::Write(root);
  std::string binary = FormBinary::Write(root);
  std::size_t pos = 0;
  FormData::TFormObject again = FormBinary::Read(binary, pos);
  if (pos != binary.size() || FormBinary::Write(again) != binary) std::abort();
  return 0;
}
