#include "PackageListing.h"

#include <algorithm>

#include "CodePage.h"
#include "SysUtils.h"

namespace PackageListing {

using SysUtils::GetLE16;
using SysUtils::GetLE32;
using SysUtils::PutLE32;

namespace {

// A device-independent bitmap's header: "24 x 24, 4 bits, bottom-up".
std::string BitmapShape(std::string_view Dib) {
  if (Dib.size() < 40 || GetLE32(Dib, 0) < 40) return "damaged bitmap";
  auto height = static_cast<std::int32_t>(GetLE32(Dib, 8));
  std::string shape = std::to_string(static_cast<std::int32_t>(GetLE32(Dib, 4))) + " x " +
                      std::to_string(height < 0 ? -static_cast<std::int64_t>(height) : height) + ", " +
                      std::to_string(GetLE16(Dib, 14)) + " bits, " + (height < 0 ? "top-down" : "bottom-up");
  if (GetLE32(Dib, 16) != 0) shape += ", compressed";
  return shape;
}

// The fixed part of a version resource: "file 1.0.0.0, product 1.0.0.0".
std::string VersionText(std::string_view Data) {
  std::size_t at = Data.find(std::string_view("\xBD\x04\xEF\xFE", 4));
  if (at == std::string_view::npos || Data.size() - at < 52) return "no fixed version information";
  auto four = [&](std::size_t Offset) {
    std::uint32_t ms = GetLE32(Data, at + Offset), ls = GetLE32(Data, at + Offset + 4);
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) + "." +
           std::to_string(ls & 0xFFFF);
  };
  return "file " + four(8) + ", product " + four(16);
}

}  // namespace

// 16-bit characters up to the first zero one, in the code page ("?" for what it lacks).
std::string FromUtf16(std::string_view Data) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < Data.size(); i += 2) {
    char16_t c = GetLE16(Data, i);
    if (c == 0) break;
    units += c;
  }
  std::string text;
  char32_t missing;
  while (!CodePage::TryWideToText(units, text, &missing))
    for (char16_t& c : units)
      if (c == missing || (missing > 0xFFFF && c >= 0xD800 && c <= 0xDFFF)) c = u'?';
  return text;
}

std::string Describe(const Resources::TResourceData& R) {
  std::string text = std::to_string(R.Data.size()) + " bytes";
  if (R.Type == Resources::RT_BITMAP) return text + ", " + BitmapShape(R.Data);
  if (R.Type == Resources::RT_VERSION) return text + ", " + VersionText(R.Data);
  if (R.Type == Resources::RT_GROUP_ICON && R.Data.size() >= 6) {
    std::uint32_t count = GetLE16(R.Data, 4);
    text += ", " + std::to_string(count) + (count == 1 ? " image" : " images");
    for (std::uint32_t i = 0; i < count && 6 + 14 * (i + 1) <= R.Data.size(); ++i) {
      std::size_t e = 6 + 14 * i;
      auto size = [](unsigned char B) { return std::to_string(B ? B : 256); };
      text += std::string(i ? "; " : ": ") + size(static_cast<unsigned char>(R.Data[e])) + " x " +
              size(static_cast<unsigned char>(R.Data[e + 1])) + ", " + std::to_string(GetLE16(R.Data, e + 6)) + " bits";
    }
  }
  return text;
}

// A .bmp file: the 14-byte file header before the resource's bitmap.
std::string BitmapFile(const std::string& Dib) {
  std::uint32_t colours = GetLE16(Dib, 14) <= 8 ? (GetLE32(Dib, 32) ? GetLE32(Dib, 32) : 1u << GetLE16(Dib, 14)) : GetLE32(Dib, 32);
  std::string file = "BM";
  PutLE32(file, static_cast<std::uint32_t>(14 + Dib.size()));
  PutLE32(file, 0);
  PutLE32(file, 14 + GetLE32(Dib, 0) + 4 * colours);
  return file + Dib;
}

// An .ico file from an icon group and the images it names.
std::string IconFile(const Resources::TResourceData& Group, const std::vector<Resources::TResourceData>& All) {
  std::uint32_t count = GetLE16(Group.Data, 4);
  if (Group.Data.size() < 6 + 14 * count) throw SysUtils::Exception("damaged icon group " + Group.Name.ToString());
  std::vector<const std::string*> images;
  // The images of a group are distinct resources: together they are no larger than all the
  // resources' data. A group naming one image thousands of times would make a huge file.
  std::size_t allData = 0, imageData = 0;
  for (const Resources::TResourceData& r : All) allData += r.Data.size();
  for (std::uint32_t i = 0; i < count; ++i) {
    auto ordinal = static_cast<std::uint16_t>(GetLE16(Group.Data, 6 + 14 * i + 12));
    auto image = std::find_if(All.begin(), All.end(), [&](const Resources::TResourceData& R) {
      return R.Type == Resources::RT_ICON && R.Name == Resources::TResourceId(ordinal);
    });
    if (image == All.end()) throw SysUtils::Exception("icon group " + Group.Name.ToString() + " names a missing image");
    images.push_back(&image->Data);
    imageData += image->Data.size();
    if (imageData > allData) throw SysUtils::Exception("damaged icon group " + Group.Name.ToString());
  }
  std::string file = Group.Data.substr(0, 6);
  std::uint32_t offset = 6 + 16 * count;
  for (std::uint32_t i = 0; i < count; ++i) {
    file += Group.Data.substr(6 + 14 * i, 12);
    PutLE32(file, offset);
    offset += static_cast<std::uint32_t>(images[i]->size());
  }
  for (const std::string* image : images) file += *image;
  return file;
}

}  // namespace PackageListing
