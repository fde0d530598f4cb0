#include "PaletteBitmaps.h"

#include <cstdint>
#include <functional>
#include <map>

#include "Classes.h"

namespace PaletteBitmaps {

namespace {

// The standard 16 colours, by index: RGB.
constexpr std::uint32_t Palette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                       0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                       0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
enum TColorIndex : std::uint8_t {
  Black = 0, Maroon = 1, Green = 2, Olive = 3, Navy = 4, Purple = 5, Teal = 6, Silver = 7,
  Grey = 8, Red = 9, Lime = 10, Yellow = 11, Blue = 12, Fuchsia = 13, Aqua = 14, White = 15,
};
constexpr int Size = 24;

// A picture of palette indexes, row 0 at the top, on the silver ground.
class TPicture {
public:
  TPicture() { for (auto& row : FPixels) for (auto& p : row) p = Silver; }

  std::uint8_t At(int X, int Y) const { return FPixels[Y][X]; }
  void Set(int X, int Y, TColorIndex C) {
    if (X >= 0 && X < Size && Y >= 0 && Y < Size) FPixels[Y][X] = C;
  }
  // The rectangle from (X0, Y0) to (X1, Y1), both corners included.
  void Fill(int X0, int Y0, int X1, int Y1, TColorIndex C) {
    for (int y = Y0; y <= Y1; ++y)
      for (int x = X0; x <= X1; ++x) Set(x, y, C);
  }
  void Frame(int X0, int Y0, int X1, int Y1, TColorIndex C) {
    Fill(X0, Y0, X1, Y0, C);
    Fill(X0, Y1, X1, Y1, C);
    Fill(X0, Y0, X0, Y1, C);
    Fill(X1, Y0, X1, Y1, C);
  }
  // Light above and left, shadow below and right: a raised edge (or a lowered one).
  void Bevel(int X0, int Y0, int X1, int Y1, bool Raised) {
    TColorIndex light = Raised ? White : Grey, dark = Raised ? Grey : White;
    Fill(X0, Y0, X1, Y0, light);
    Fill(X0, Y0, X0, Y1, light);
    Fill(X0, Y1, X1, Y1, dark);
    Fill(X1, Y0, X1, Y1, dark);
  }
  void Line(int X0, int Y0, int X1, int Y1, TColorIndex C) {
    int dx = std::abs(X1 - X0), dy = -std::abs(Y1 - Y0);
    int sx = X0 < X1 ? 1 : -1, sy = Y0 < Y1 ? 1 : -1, err = dx + dy;
    for (;;) {
      Set(X0, Y0, C);
      if (X0 == X1 && Y0 == Y1) return;
      int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        X0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        Y0 += sy;
      }
    }
  }
  void Disc(int CX, int CY, int R, TColorIndex Inside, TColorIndex Outline) {
    for (int y = CY - R; y <= CY + R; ++y)
      for (int x = CX - R; x <= CX + R; ++x) {
        int d = (x - CX) * (x - CX) + (y - CY) * (y - CY);
        if (d <= R * R) Set(x, y, d > (R - 1) * (R - 1) ? Outline : Inside);
      }
  }
  // A small triangle pointing right (or left, or down), its point at (X, Y).
  void Arrow(int X, int Y, int Half, int Direction, TColorIndex C) {
    for (int i = 0; i <= Half; ++i) {
      if (Direction == 0) Fill(X - i, Y - i, X - i, Y + i, C);
      if (Direction == 1) Fill(X + i, Y - i, X + i, Y + i, C);
      if (Direction == 2) Fill(X - i, Y - i, X + i, Y - i, C);
    }
  }
  // A database: a cylinder with a light lid.
  void Cylinder(int X0, int Y0, int X1, int Y1, TColorIndex Body) {
    Fill(X0 + 1, Y0 + 2, X1 - 1, Y1 - 1, Body);
    Fill(X0, Y0 + 2, X0, Y1 - 1, Black);
    Fill(X1, Y0 + 2, X1, Y1 - 1, Black);
    Fill(X0 + 2, Y1, X1 - 2, Y1, Black);
    Set(X0 + 1, Y1, Black);
    Set(X1 - 1, Y1, Black);
    Fill(X0 + 2, Y0, X1 - 2, Y0, Black);
    Fill(X0 + 1, Y0 + 1, X1 - 1, Y0 + 3, White);
    Set(X0 + 1, Y0 + 1, Black);
    Set(X1 - 1, Y0 + 1, Black);
    Fill(X0 + 2, Y0 + 4, X1 - 2, Y0 + 4, Black);
    Set(X0 + 1, Y0 + 3, Black);
    Set(X1 - 1, Y0 + 3, Black);
    Fill(X0 + 2, (Y0 + Y1) / 2 + 2, X1 - 2, (Y0 + Y1) / 2 + 2, White);
  }
  // A table: a header line in its colour above three rows of two cells.
  void Table(int X0, int Y0, int X1, int Y1, TColorIndex Header) {
    Fill(X0, Y0, X1, Y1, White);
    Fill(X0, Y0, X1, Y0 + 3, Header);
    Frame(X0, Y0, X1, Y1, Black);
    int rows = (Y1 - Y0 - 3) / 3;
    for (int i = 1; i < 3; ++i) Fill(X0, Y0 + 3 + i * rows, X1, Y0 + 3 + i * rows, Black);
    Fill(X0 + (X1 - X0) / 3, Y0 + 3, X0 + (X1 - X0) / 3, Y1, Black);
  }
  // A query: a table and a magnifying glass over its corner.
  void Query(TColorIndex Header) {
    Table(1, 2, 15, 16, Header);
    Disc(16, 15, 4, Aqua, Black);
    Line(19, 18, 22, 21, Black);
    Line(18, 18, 21, 21, Black);
    Line(19, 19, 22, 22, Black);
  }

  // The bitmap file of the picture: 4 bits a pixel, the standard colours, bottom-up.
  std::string BitmapFile() const {
    auto put16 = [](std::string& S, std::uint32_t V) {
      S += static_cast<char>(V & 0xFF);
      S += static_cast<char>((V >> 8) & 0xFF);
    };
    auto put32 = [&](std::string& S, std::uint32_t V) {
      put16(S, V & 0xFFFF);
      put16(S, V >> 16);
    };
    constexpr std::uint32_t rowBytes = (Size * 4 + 31) / 32 * 4;
    std::string file = "BM";
    put32(file, 14 + 40 + 64 + rowBytes * Size);
    put32(file, 0);
    put32(file, 14 + 40 + 64);
    put32(file, 40);
    put32(file, Size);
    put32(file, Size);
    put16(file, 1);
    put16(file, 4);
    put32(file, 0);
    put32(file, rowBytes * Size);
    put32(file, 0);
    put32(file, 0);
    put32(file, 16);
    put32(file, 0);
    for (std::uint32_t rgb : Palette) put32(file, rgb);  // blue, green, red, 0
    for (int y = Size - 1; y >= 0; --y) {
      std::string row;
      for (int x = 0; x < Size; x += 2) row += static_cast<char>(At(x, y) << 4 | At(x + 1, y));
      row.resize(rowBytes, '\0');
      file += row;
    }
    return file;
  }

private:
  std::uint8_t FPixels[Size][Size];
};

// A text line of the pictures: a short stroke.
void Text(TPicture& P, int X0, int X1, int Y, TColorIndex C = Navy) { P.Fill(X0, Y, X1, Y, C); }

const std::map<std::string, std::function<void(TPicture&)>>& Drawings() {
  static const std::map<std::string, std::function<void(TPicture&)>> drawings = {
      // A window whose menu bar's first menu drops down.
      {"TMainMenu", [](TPicture& p) {
         p.Fill(1, 3, 22, 20, White);
         p.Frame(1, 3, 22, 20, Black);
         p.Fill(2, 4, 21, 6, Silver);
         p.Fill(2, 4, 8, 6, Navy);
         Text(p, 3, 7, 5, White);
         Text(p, 10, 13, 5, Black);
         Text(p, 16, 19, 5, Black);
         p.Fill(2, 7, 21, 7, Black);
         p.Fill(2, 7, 11, 16, Silver);
         p.Frame(2, 7, 11, 16, Black);
         for (int y : {9, 11, 14}) Text(p, 4, 9, y, Black);
         p.Fill(3, 12, 10, 12, Grey);
       }},
      // A menu opened beside the mouse's arrow.
      {"TPopupMenu", [](TPicture& p) {
         for (int i = 0; i < 7; ++i) p.Fill(2, 2 + i, 2 + i, 2 + i, Black);
         p.Fill(3, 9, 4, 10, Black);
         p.Fill(8, 6, 21, 20, White);
         p.Frame(8, 6, 21, 20, Black);
         p.Fill(9, 21, 22, 21, Grey);
         p.Fill(22, 7, 22, 21, Grey);
         p.Fill(9, 11, 20, 13, Navy);
         Text(p, 10, 17, 12, White);
         for (int y : {8, 16, 18}) Text(p, 10, 18, y, Black);
       }},
      // A capital A.
      {"TLabel", [](TPicture& p) {
         p.Line(4, 20, 10, 3, Black);
         p.Line(5, 20, 11, 3, Black);
         p.Line(12, 3, 18, 20, Black);
         p.Line(13, 3, 19, 20, Black);
         p.Fill(10, 3, 13, 3, Black);
         p.Fill(7, 14, 16, 15, Black);
       }},
      // A white field with text and the caret.
      {"TEdit", [](TPicture& p) {
         p.Fill(1, 7, 22, 16, White);
         p.Bevel(1, 7, 22, 16, false);
         p.Fill(2, 8, 21, 8, Black);
         p.Fill(2, 8, 2, 15, Black);
         p.Fill(5, 11, 6, 13, Navy);
         p.Fill(8, 9, 8, 13, Navy);
         p.Fill(9, 11, 10, 13, Navy);
         p.Fill(13, 9, 13, 14, Black);
       }},
      // Lines of text beside a scroll bar.
      {"TMemo", [](TPicture& p) {
         p.Fill(2, 2, 21, 21, White);
         p.Frame(2, 2, 21, 21, Black);
         p.Fill(17, 3, 20, 20, Silver);
         p.Fill(17, 3, 17, 20, Black);
         p.Fill(18, 7, 20, 11, Grey);
         const int ends[] = {14, 12, 15, 10, 13};
         for (int i = 0; i < 5; ++i) Text(p, 4, ends[i], 5 + 3 * i);
       }},
      // A raised button that says OK.
      {"TButton", [](TPicture& p) {
         p.Fill(2, 6, 21, 17, Silver);
         p.Frame(1, 5, 22, 18, Black);
         p.Bevel(2, 6, 21, 17, true);
         p.Frame(7, 9, 10, 14, Black);
         p.Fill(13, 9, 13, 14, Black);
         p.Line(14, 11, 16, 9, Black);
         p.Line(14, 12, 16, 14, Black);
       }},
      // A ticked box beside its caption.
      {"TCheckBox", [](TPicture& p) {
         p.Fill(2, 6, 13, 17, White);
         p.Frame(2, 6, 13, 17, Black);
         p.Line(4, 11, 7, 14, Black);
         p.Line(4, 12, 7, 15, Black);
         p.Line(7, 14, 11, 8, Black);
         p.Line(7, 15, 11, 9, Black);
         Text(p, 16, 21, 11, Black);
         Text(p, 16, 20, 13, Black);
       }},
      // A round button with its dot, beside its caption.
      {"TRadioButton", [](TPicture& p) {
         p.Disc(7, 12, 5, White, Black);
         p.Fill(6, 11, 8, 13, Black);
         Text(p, 15, 21, 11, Black);
         Text(p, 15, 20, 13, Black);
       }},
      // Lines to choose from, one of them chosen.
      {"TListBox", [](TPicture& p) {
         p.Fill(2, 2, 21, 21, White);
         p.Frame(2, 2, 21, 21, Black);
         p.Fill(17, 3, 20, 20, Silver);
         p.Fill(17, 3, 17, 20, Black);
         p.Fill(18, 14, 20, 18, Grey);
         p.Fill(3, 8, 16, 11, Navy);
         Text(p, 5, 13, 9, White);
         for (int y : {5, 14, 17}) Text(p, 5, 13, y, Black);
       }},
      // An edit box with its button, its list dropped down.
      {"TComboBox", [](TPicture& p) {
         p.Fill(1, 3, 22, 10, White);
         p.Frame(1, 3, 22, 10, Black);
         p.Fill(16, 4, 21, 9, Silver);
         p.Fill(15, 3, 15, 10, Black);
         p.Arrow(18, 8, 2, 2, Black);
         Text(p, 3, 11, 6);
         p.Fill(1, 11, 15, 21, White);
         p.Frame(1, 11, 15, 21, Black);
         p.Fill(2, 15, 14, 17, Navy);
         for (int y : {13, 19}) Text(p, 3, 11, y, Black);
       }},
      // A bar with an arrow at each end and its thumb.
      {"TScrollBar", [](TPicture& p) {
         p.Fill(1, 8, 22, 15, White);
         p.Frame(1, 8, 22, 15, Black);
         p.Fill(2, 9, 6, 14, Silver);
         p.Fill(7, 9, 7, 14, Black);
         p.Arrow(3, 11, 2, 1, Black);
         p.Fill(17, 9, 21, 14, Silver);
         p.Fill(16, 9, 16, 14, Black);
         p.Arrow(20, 11, 2, 0, Black);
         p.Fill(10, 9, 13, 14, Silver);
         p.Bevel(10, 9, 13, 14, true);
       }},
      // An etched frame with its caption in a gap of its top.
      {"TGroupBox", [](TPicture& p) {
         p.Frame(2, 6, 20, 20, Grey);
         p.Frame(3, 7, 21, 21, White);
         p.Fill(5, 5, 13, 8, Silver);
         Text(p, 6, 12, 6, Black);
         p.Disc(7, 12, 2, White, Black);
         Text(p, 11, 17, 12, Black);
         p.Disc(7, 17, 2, White, Black);
         Text(p, 11, 16, 17, Black);
       }},
      // A raised panel with a lowered one in it.
      {"TPanel", [](TPicture& p) {
         p.Bevel(2, 4, 21, 19, true);
         p.Fill(3, 20, 22, 20, Black);
         p.Fill(22, 5, 22, 20, Black);
         p.Bevel(5, 7, 18, 16, false);
         Text(p, 8, 15, 11, Black);
         Text(p, 9, 14, 12, Black);
       }},
      // A small button with a green arrow on it.
      {"TSpeedButton", [](TPicture& p) {
         p.Bevel(4, 4, 19, 19, true);
         p.Frame(3, 3, 20, 20, Black);
         p.Fill(7, 10, 11, 13, Green);
         p.Arrow(16, 11, 4, 0, Green);
         p.Arrow(16, 12, 4, 0, Green);
       }},
      // Three tabs above their area.
      {"TTabControl", [](TPicture& p) {
         p.Bevel(1, 8, 22, 21, true);
         p.Fill(1, 3, 8, 8, Silver);
         p.Fill(1, 3, 8, 3, White);
         p.Fill(1, 3, 1, 8, White);
         p.Fill(8, 3, 8, 7, Grey);
         for (int x : {9, 16}) {
           p.Fill(x, 4, x + 6, 4, White);
           p.Fill(x, 4, x, 7, White);
           p.Fill(x + 6, 4, x + 6, 7, Grey);
         }
         p.Fill(2, 8, 7, 8, Silver);
         Text(p, 3, 6, 5, Black);
         for (int y : {12, 15, 18}) Text(p, 4, 18, y, Grey);
       }},
      // Two tabs, the page in front holding a white sheet.
      {"TPageControl", [](TPicture& p) {
         p.Bevel(1, 8, 22, 21, true);
         p.Fill(1, 3, 10, 8, Silver);
         p.Fill(1, 3, 10, 3, White);
         p.Fill(1, 3, 1, 8, White);
         p.Fill(10, 3, 10, 7, Grey);
         p.Fill(11, 4, 19, 4, White);
         p.Fill(11, 4, 11, 7, White);
         p.Fill(19, 4, 19, 7, Grey);
         p.Fill(2, 8, 9, 8, Silver);
         Text(p, 3, 8, 5, Black);
         p.Fill(5, 11, 18, 19, White);
         p.Frame(5, 11, 18, 19, Black);
         Text(p, 7, 15, 14, Navy);
         Text(p, 7, 12, 16, Navy);
       }},
      // Data going between a dataset and the controls, both ways.
      {"TDataSource", [](TPicture& p) {
         p.Fill(1, 7, 6, 16, Yellow);
         p.Frame(1, 7, 6, 16, Black);
         p.Fill(17, 7, 22, 16, White);
         p.Frame(17, 7, 22, 16, Black);
         p.Fill(9, 10, 14, 11, Red);
         p.Arrow(16, 10, 3, 0, Red);
         p.Fill(9, 13, 14, 13, Red);
         p.Arrow(7, 13, 3, 1, Red);
       }},
      // A table on a memory chip.
      {"TMemoryDataSet", [](TPicture& p) {
         p.Fill(4, 6, 19, 17, Black);
         for (int x = 5; x <= 17; x += 3) {
           p.Fill(x, 3, x, 5, Grey);
           p.Fill(x, 18, x, 20, Grey);
         }
         p.Fill(6, 8, 17, 15, White);
         p.Fill(6, 8, 17, 9, Purple);
         p.Fill(6, 12, 17, 12, Black);
         p.Fill(11, 8, 11, 15, Black);
       }},
      {"TSQLiteDatabase", [](TPicture& p) { p.Cylinder(4, 2, 19, 21, Blue); }},
      {"TSQLiteTable", [](TPicture& p) { p.Table(2, 3, 21, 20, Blue); }},
      {"TSQLiteQuery", [](TPicture& p) { p.Query(Blue); }},
      {"TPgDatabase", [](TPicture& p) { p.Cylinder(4, 2, 19, 21, Teal); }},
      {"TPgTable", [](TPicture& p) { p.Table(2, 3, 21, 20, Teal); }},
      {"TPgQuery", [](TPicture& p) { p.Query(Teal); }},
      // A grid with its title row and the indicator's triangle at the current record.
      {"TDBGrid", [](TPicture& p) {
         p.Fill(1, 3, 22, 20, White);
         p.Fill(2, 4, 21, 6, Silver);
         p.Fill(2, 4, 5, 19, Silver);
         p.Frame(1, 3, 22, 20, Black);
         p.Fill(1, 7, 22, 7, Black);
         for (int y : {11, 15}) p.Fill(6, y, 21, y, Grey);
         p.Fill(6, 3, 6, 20, Black);
         p.Fill(14, 4, 14, 20, Grey);
         p.Arrow(5, 9, 2, 0, Black);
         Text(p, 8, 12, 9);
         Text(p, 16, 20, 9);
       }},
      // An opened folder.
      {"TOpenDialog", [](TPicture& p) {
         p.Fill(2, 5, 8, 7, Yellow);
         p.Frame(2, 5, 8, 7, Black);
         p.Fill(2, 7, 18, 19, Yellow);
         p.Frame(2, 7, 18, 19, Black);
         for (int y = 11; y <= 19; ++y) p.Fill(3 + (19 - y) / 2 + 2, y, 22 - (19 - y) / 2, y, Olive);
         p.Line(7, 11, 22, 11, Black);
         p.Line(22, 11, 18, 19, Black);
       }},
      // A diskette.
      {"TSaveDialog", [](TPicture& p) {
         p.Fill(3, 3, 20, 20, Navy);
         p.Frame(3, 3, 20, 20, Black);
         p.Fill(7, 3, 16, 9, Silver);
         p.Fill(13, 4, 14, 8, Navy);
         p.Fill(6, 13, 17, 20, White);
         Text(p, 8, 15, 15, Black);
         Text(p, 8, 13, 17, Black);
       }},
      // Four colours.
      {"TColorDialog", [](TPicture& p) {
         p.Fill(2, 2, 10, 10, Red);
         p.Fill(13, 2, 21, 10, Lime);
         p.Fill(2, 13, 10, 21, Blue);
         p.Fill(13, 13, 21, 21, Yellow);
         for (int x : {2, 13})
           for (int y : {2, 13}) p.Frame(x, y, x + 8, y + 8, Black);
       }},
      // A large T and a small red F.
      {"TFontDialog", [](TPicture& p) {
         p.Fill(2, 3, 14, 5, Navy);
         p.Fill(7, 3, 9, 20, Navy);
         p.Fill(5, 20, 11, 20, Navy);
         p.Fill(15, 10, 16, 20, Red);
         p.Fill(15, 10, 21, 11, Red);
         p.Fill(15, 14, 20, 15, Red);
       }},
  };
  return drawings;
}

}  // namespace

std::unique_ptr<Graphics::TBitmap> DrawnPicture(const std::string& ClassName) {
  auto it = Drawings().find(ClassName);
  if (it == Drawings().end()) return nullptr;
  TPicture picture;
  it->second(picture);
  Classes::TMemoryStream stream;
  stream.WriteBuffer(picture.BitmapFile());
  stream.SetPosition(0);
  auto bitmap = std::make_unique<Graphics::TBitmap>();
  bitmap->LoadFromStream(stream);
  return bitmap;
}

std::vector<std::string> DrawnClasses() {
  std::vector<std::string> classes;
  for (const auto& [name, draw] : Drawings()) classes.push_back(name);
  return classes;
}

}  // namespace PaletteBitmaps
