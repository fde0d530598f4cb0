// What pkginfo reads out of a package's resources: its description, a line on each
// resource, and its bitmaps and icons as image files. Each takes any bytes: damaged
// resources give "damaged" in the line or an exception, never a read past their data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Resources.h"

namespace PackageListing {

// 16-bit characters up to the first zero one, in the code page ("?" for what it lacks).
std::string FromUtf16(std::string_view Data);
// "344 bytes, 20 x 20, 4 bits, bottom-up": its size and what its kind's header says.
std::string Describe(const Resources::TResourceData& R);
// A .bmp file from a bitmap resource of at least 40 bytes.
std::string BitmapFile(const std::string& Dib);
// An .ico file from an icon group of at least 6 bytes and the images it names among All;
// raises SysUtils::Exception for a damaged group or one naming a missing image.
std::string IconFile(const Resources::TResourceData& Group, const std::vector<Resources::TResourceData>& All);

}  // namespace PackageListing
