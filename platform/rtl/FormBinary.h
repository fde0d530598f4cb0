// The binary form data (signature TPF0) and the resource header before it, read from and
// written to bytes in memory. Knows nothing of the text form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FormData.h"

namespace FormBinary {

// Objects, lists and collections nest at most this deep.
constexpr int MaxDepth = 100;

// Reads the form data that starts at Data[Pos]; Pos ends just after the root object.
// Offset is where Data[0] lies in the input, so that messages give offsets in it.
FormData::TFormObject Read(std::string_view Data, std::size_t& Pos, std::int64_t Offset = 0);
std::string Write(const FormData::TFormObject& Root);

struct TResourceHeader {
  std::string Name;         // empty for a resource named by number
  std::uint16_t Ordinal = 0;
  std::uint16_t MemoryFlags = 0;
  std::uint32_t DataSize = 0;
};

// Reads the header that starts at Data[Pos]; raises Classes::EInvalidImage if there is none.
TResourceHeader ReadResourceHeader(std::string_view Data, std::size_t& Pos);
// A header for DataSize bytes of form data named Name, with the usual flags $1030.
std::string ResourceHeader(std::string_view Name, std::uint32_t DataSize);

}  // namespace FormBinary
