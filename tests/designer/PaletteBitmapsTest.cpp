// PaletteBitmaps: a picture for each of the platform's components on the designer's pages,
// in the standard 16 colours, no two alike.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "DesignerMain.h"
#include "GraphicsQt.h"
#include "PaletteBitmaps.h"
#include "Vcldb40.h"

TEST(PaletteBitmapsTest, EveryStandardComponentHasAPictureOfItsOwnInTheSixteenColours) {
  System::TInitialization units(Vcldb40::PackageInfo());
  Forms::Application.Get();
  const std::set<QRgb> sixteen{0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                               0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  DesignerMain::RegisterStandardComponents();
  std::set<std::string> drawn;
  for (const std::string& c : PaletteBitmaps::DrawnClasses()) drawn.insert(c);
  for (const Classes::TPaletteEntry& entry : Classes::RegisteredComponents())
    EXPECT_TRUE(drawn.count(entry.ComponentClass->ClassName)) << entry.ComponentClass->ClassName << " has no picture";
  EXPECT_EQ(PaletteBitmaps::DrawnPicture("TNoSuchComponent"), nullptr);

  std::map<std::string, QImage> pictures;
  for (const std::string& name : drawn) {
    SCOPED_TRACE(name);
    std::unique_ptr<Graphics::TBitmap> bitmap = PaletteBitmaps::DrawnPicture(name);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->Width(), 24);
    ASSERT_EQ(bitmap->Height(), 24);
    QImage image = bitmap->Image().convertToFormat(QImage::Format_RGB32);
    // The bottom-left pixel is the silver ground that the palette leaves out.
    EXPECT_EQ(image.pixel(0, 23) & 0xFFFFFF, 0xC0C0C0u);
    int drawnPixels = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        QRgb rgb = image.pixel(x, y) & 0xFFFFFF;
        EXPECT_TRUE(sixteen.count(rgb)) << x << "," << y;
        drawnPixels += rgb != 0xC0C0C0;
      }
    EXPECT_GT(drawnPixels, 40);  // a picture, not a blank tile
    for (const auto& [other, picture] : pictures) EXPECT_NE(picture, image) << name << " looks like " << other;
    pictures[name] = image;
  }
}
