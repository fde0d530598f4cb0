// Graphics: icons with their data, handles and change event; colour names.
#include <gtest/gtest.h>

#include <QImage>

#include "GraphicsQt.h"
#include "VclTestSupport.h"

using namespace VclTestSupport;

TEST(GraphicsTest, PictureDataHandleAndChangeEvent) {
  TListener listener(nullptr);
  Graphics::TIcon icon;
  icon.OnChange = System::MakeEvent<&TListener::Notify>(&listener);
  EXPECT_TRUE(icon.Empty());
  EXPECT_EQ(icon.Handle(), 0u);
  QImage image(24, 24, QImage::Format_ARGB32);
  image.fill(Qt::red);
  Graphics::LoadIconFromImage(icon, image);
  EXPECT_EQ(listener.Notified, 1);
  Windows::HICON handle = icon.Handle();
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(icon.Handle(), handle);
  EXPECT_EQ(Graphics::IconOfHandle(handle).size(), QSize(24, 24));

  Classes::TMemoryStream data;
  icon.SaveToStream(data);
  EXPECT_EQ(data.DataString().substr(0, 4), std::string("\0\0\1\0", 4));
  Graphics::TIcon copy;
  data.SetPosition(0);
  copy.LoadFromStream(data);
  EXPECT_EQ(copy.Width(), 24);
  icon.Assign(nullptr);
  EXPECT_TRUE(icon.Empty());
  EXPECT_EQ(listener.Notified, 2);
  EXPECT_TRUE(Graphics::IconOfHandle(handle).isNull());  // the old handle is gone
  icon.Assign(&copy);
  EXPECT_FALSE(icon.Empty());

  for (std::string bad : {std::string(), std::string("GIF89a"), std::string("\0\0\1\0\1\0garbage", 12)}) {
    Classes::TMemoryStream stream;
    stream.WriteBuffer(bad);
    stream.SetPosition(0);
    try {
      copy.LoadFromStream(stream);
      ADD_FAILURE() << "accepted " << bad.size() << " bytes";
    } catch (const Graphics::EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), "Icon image is not valid");
    }
  }
  std::string ident;
  EXPECT_TRUE(Graphics::ColorToIdent(Graphics::clInfoBk, ident));
  EXPECT_EQ(ident, "clInfoBk");
  EXPECT_EQ(Graphics::clInfoBk, -2147483624);
}
