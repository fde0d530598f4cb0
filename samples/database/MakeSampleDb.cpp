// Writes the sample database: a table of people with an integer key, names, long memo
// texts, a picture each (a BMP drawn here), a date, a float and a boolean; and a table of
// customers whose names and addresses go beyond Windows-1252.
//   make-sample-db FILE
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "DB.h"
#include "SQLiteDB.h"

namespace {

// Held red first; the BMP wants the reverse order, which DrawPicture sees to.
struct TColor {
  std::uint8_t R, G, B;
};

// Appends the low Bytes bytes of Value, lowest first: 0x0100 in two bytes becomes 00 01. Bytes may
// be at most 4, since a shift by 32 is undefined for a 32-bit value.
void PutLittleEndian(std::string& Out, std::uint32_t Value, int Bytes) {
  for (int i = 0; i < Bytes; ++i) Out += static_cast<char>(Value >> (8 * i) & 0xFF);
}

// A 24-bit BMP file: a background, a disc and a diagonal band, so that a stretched or
// clipped drawing of it shows.
std::string DrawPicture(int Width, int Height, TColor Back, TColor Disc, TColor Band) {
  // A BMP row is filled up to a multiple of four bytes: a width of 5 needs 15 bytes and takes (15
  // + 3) / 4 * 4 = 16.
  int rowSize = (Width * 3 + 3) / 4 * 4;
  std::uint32_t imageSize = static_cast<std::uint32_t>(rowSize * Height);
  std::string bmp = "BM";
  // The pixels follow a file header of 14 bytes and an info header of 40, so 54 is both what the
  // file size adds to the pixels and the offset at which they start.
  PutLittleEndian(bmp, 54 + imageSize, 4);
  PutLittleEndian(bmp, 0, 4);
  PutLittleEndian(bmp, 54, 4);
  PutLittleEndian(bmp, 40, 4);
  PutLittleEndian(bmp, static_cast<std::uint32_t>(Width), 4);
  // A positive height tells readers that the bottom row comes first, so the sign and the downward
  // loop over y belong together.
  PutLittleEndian(bmp, static_cast<std::uint32_t>(Height), 4);
  PutLittleEndian(bmp, 1, 2);
  PutLittleEndian(bmp, 24, 2);
  PutLittleEndian(bmp, 0, 4);
  PutLittleEndian(bmp, imageSize, 4);
  PutLittleEndian(bmp, 2835, 4);
  PutLittleEndian(bmp, 2835, 4);
  PutLittleEndian(bmp, 0, 4);
  PutLittleEndian(bmp, 0, 4);
  // The disc lies left of the middle. At 104 by 68 its centre is (36.4, 34) and its radius 20.4.
  double cx = Width * 0.35, cy = Height * 0.5, radius = Height * 0.3;
  for (int y = Height - 1; y >= 0; --y) {  // bottom-up rows
    std::size_t start = bmp.size();
    for (int x = 0; x < Width; ++x) {
      TColor c = Back;
      if (std::hypot(x - cx, y - cy) <= radius) c = Disc;
      // Tested after the disc, so the band covers it where they cross. It falls from upper left to
      // lower right; at height 68 the limit is 68 / 10 = 6, which makes it 11 pixels wide in a
      // row. Below a height of 10 the limit is 0 and there is no band.
      if (std::abs((x - Width / 2) - (y - Height / 2)) < Height / 10) c = Band;
      bmp += static_cast<char>(c.B);
      bmp += static_cast<char>(c.G);
      bmp += static_cast<char>(c.R);
    }
    // Fills the row up to rowSize with zero bytes; without them the following rows would be read
    // shifted whenever the width needs padding.
    bmp.resize(start + static_cast<std::size_t>(rowSize), '\0');
  }
  return bmp;
}

// Name's bytes are copied as they come and the rest is ASCII, so the result is in the same code
// page as Name.
std::string LongText(const std::string& Name, int Paragraphs) {
  static const char* const sentences[] = {
      "Joined the team in the spring and took over the accounts of the northern region.",
      "Prefers the telephone to e-mail, and answers both within the hour.",
      "Keeps a careful record of every visit, with the names of everyone met there.",
      "Has asked twice for the catalogue in large print; the request went to the printers.",
      "Travels by train whenever the timetable allows, and plans the routes well ahead.",
      "Writes reports that are short, exact and always on time.",
  };
  std::string text = Name + ":";
  for (int p = 0; p < Paragraphs; ++p) {
    if (p) text += "\r\n\r\n";
    // Stepping by 5 modulo 6 visits each sentence once per paragraph, and p shifts the start:
    // paragraph 0 runs 0, 5, 4, 3, 2, 1 and paragraph 1 runs 1, 0, 5, 4, 3, 2.
    for (int s = 0; s < 6; ++s) text += std::string(" ") + sentences[(p + s * 5) % 6];
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // Checked before anything is touched, so a wrong call leaves existing files alone.
  if (argc != 2) {
    std::cerr << "usage: make-sample-db FILE\n";
    return 2;
  }
  std::string file = argv[1];
  // An older database would already hold the tables, and CREATE TABLE would fail on them. The
  // result is ignored because the file need not exist.
  std::remove(file.c_str());
  try {
    DB::Initialization();
    SQLiteDB::Initialization();
    SQLiteDB::TSQLiteDatabase database(nullptr);
    database.SetFileName(file);
    // Needed because the file has just been removed.
    database.SetCreateIfMissing(true);
    database.ExecSQL(
        "CREATE TABLE people ("
        " id INTEGER PRIMARY KEY,"
        " name VARCHAR(40) NOT NULL,"
        " notes MEMO TEXT,"
        " picture GRAPHIC BLOB,"
        " born DATE,"
        " score REAL,"
        " active BOOLEAN)");
    // The order of the fields is that of the brace lists below. Some names there are split into
    // two literals, as in "\xED" "a": a hex escape runs on over every hex digit that follows, so
    // the letter must stand apart.
    struct TPerson {
      const char* Name;
      TColor Back, Disc, Band;
      int Year, Month, Day;
      double Score;
      bool Active;
    };
    // Names in Windows-1252, as the system's text is; the ampersand must show as itself.
    const TPerson people[] = {
        {"Anna Berg", {255, 255, 255}, {255, 0, 0}, {0, 0, 128}, 1971, 4, 12, 81.5, true},
        {"Bj\xF6rn \xC5kesson", {255, 255, 0}, {0, 128, 0}, {128, 0, 128}, 1964, 11, 2, 66.25, false},
        {"Smith & Sons Ltd.", {192, 192, 192}, {0, 0, 255}, {255, 0, 0}, 1988, 1, 30, 92, true},
        {"Chlo\xE9 Dubois", {0, 128, 128}, {255, 255, 0}, {255, 255, 255}, 1990, 7, 7, 74.75, true},
        {"Dmitri Ivanov", {128, 0, 0}, {0, 255, 255}, {255, 255, 0}, 1959, 3, 21, 58, false},
        {"Eva N\xFA\xF1" "ez", {0, 0, 128}, {255, 0, 255}, {0, 255, 0}, 1983, 9, 15, 88.5, true},
        {"Fran\xE7ois Martin", {0, 128, 0}, {255, 255, 255}, {0, 0, 0}, 1976, 12, 24, 69, true},
        {"Greta M\xFCller", {255, 0, 255}, {0, 0, 0}, {255, 255, 0}, 1995, 5, 1, 95.25, false},
        {"Hiroshi Tanaka", {128, 128, 0}, {0, 0, 255}, {255, 255, 255}, 1968, 8, 18, 77, true},
        {"Ingrid S\xF8rensen", {255, 255, 255}, {0, 128, 128}, {128, 0, 0}, 1981, 2, 28, 83.5, true},
        {"Jos\xE9 Garc\xED" "a", {0, 255, 255}, {128, 0, 128}, {0, 0, 128}, 1973, 6, 9, 61.75, false},
        {"K\xE4the Schr\xF6" "der", {192, 192, 192}, {255, 0, 0}, {0, 128, 0}, 1992, 10, 31, 90, true},
    };
    // Raised before use, so the twelve people get the ids 1 to 12.
    int id = 0;
    for (const TPerson& p : people) {
      ++id;
      // The size grows with the id, from 104 by 68 for the first person to 192 by 112 for the
      // last.
      std::string picture = DrawPicture(96 + 8 * id, 64 + 4 * id, p.Back, p.Disc, p.Band);
      // Some pictures carry the 8-byte header that older tools put before the file.
      if (id % 4 == 3) {
        // Ids 3, 7 and 11 come here. The fields take 2 + 2 + 4 bytes, and the length is that of
        // the BMP alone, so it must be read before the header is put in front: 27414 for id 3, a
        // picture of 120 by 76.
        std::string header;
        PutLittleEndian(header, 1, 2);
        PutLittleEndian(header, 0x0100, 2);
        PutLittleEndian(header, static_cast<std::uint32_t>(picture.size()), 4);
        picture = header + picture;
      }
      std::string name, notes;
      // The table's bytes are Windows-1252, while the text handed to the database is UTF-8.
      DBEngine::TryAnsiToUtf8(p.Name, name);
      // One to four paragraphs: id 4 gets one, id 3 gets four.
      DBEngine::TryAnsiToUtf8(LongText(p.Name, 1 + id % 4), notes);
      // The values go to the question marks by position, so their order must follow the column
      // list. The date travels as text and the boolean as 1 or 0.
      database.ExecSQL("INSERT INTO people (id, name, notes, picture, born, score, active) VALUES (?, ?, ?, ?, ?, ?, ?)",
                       {DBEngine::TSQLValue::Int(id), DBEngine::TSQLValue::Text(name), DBEngine::TSQLValue::Text(notes),
                        DBEngine::TSQLValue::Blob(picture),
                        DBEngine::TSQLValue::Text(DB::DateTimeToText(DB::EncodeDateTime(p.Year, p.Month, p.Day))),
                        DBEngine::TSQLValue::Real(p.Score), DBEngine::TSQLValue::Int(p.Active ? 1 : 0)});
    }
    // Customers as another program wrote them, in UTF-8, some beyond Windows-1252: shown as
    // the engine holds them and read-only in a Windows-1252 program, editable in a UTF-8 one.
    database.ExecSQL(
        "CREATE TABLE customers ("
        " id INTEGER PRIMARY KEY,"
        " name VARCHAR(40) NOT NULL,"
        " surname VARCHAR(40),"
        " email VARCHAR(60),"
        " country VARCHAR(40),"
        " notes MEMO TEXT)");
    // The views point at string literals, which last as long as the program.
    struct TCustomer {
      int Id;
      std::u8string_view Name, Surname, Email, Country, Notes;
    };
    const TCustomer customers[] = {
        {46, u8"Zoë", u8"Lefèvre", u8"zoe.lefevre@example.fr", u8"France", u8"Pays by card – always on time."},
        {47, u8"Mårten", u8"Öberg", u8"marten.oberg@example.se", u8"Sweden", u8"Orders for the whole choir."},
        {48, u8"Hannah", u8"O'Neill", u8"hannah.oneill@example.ie", u8"Ireland", u8"Prefers the post to e-mail."},
        {49, u8"Stanisław", u8"Wójcik", u8"stanisław.wójcik@wp.pl", u8"Poland",
         u8"Zażółć gęślą jaźń: asked for the catalogue in Polish, and for a second copy for his brother."},
        {50, u8"Jiří", u8"Novotný", u8"jiri.novotny@example.cz", u8"Czechia", u8"Collects the old recordings."},
    };
    // Copies the UTF-8 bytes unchanged into a plain string; unlike the people's names, these need
    // no conversion.
    auto text = [](std::u8string_view Utf8) {
      return DBEngine::TSQLValue::Text(std::string(reinterpret_cast<const char*>(Utf8.data()), Utf8.size()));
    };
    for (const TCustomer& c : customers)
      database.ExecSQL("INSERT INTO customers (id, name, surname, email, country, notes) VALUES (?, ?, ?, ?, ?, ?)",
                       {DBEngine::TSQLValue::Int(c.Id), text(c.Name), text(c.Surname), text(c.Email), text(c.Country),
                        text(c.Notes)});
  } catch (const std::exception& e) {
    // The database object was destroyed when the exception left the try block, so it is gone
    // before the half-written file is removed.
    std::cerr << "make-sample-db: " << file << ": " << e.what() << '\n';
    std::remove(file.c_str());
    return 1;
  }
  return 0;
}
