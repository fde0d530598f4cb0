// The palette pictures of the platform's own components, drawn here as the package draws
// its own: 24 x 24 pixels in the standard 16 colours, from rectangles, lines and triangles,
// on a silver ground that the palette leaves out (the bottom-left pixel's colour).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Graphics.h"

namespace PaletteBitmaps {

// The picture of the class of that name; null for a class this unit draws none for.
std::unique_ptr<Graphics::TBitmap> DrawnPicture(const std::string& ClassName);
// The classes it draws, for the tests.
std::vector<std::string> DrawnClasses();

}  // namespace PaletteBitmaps
