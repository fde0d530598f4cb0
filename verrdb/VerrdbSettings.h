// What the database browser keeps between runs, in its folder of the user's settings
// ($XDG_CONFIG_HOME/verrdb, or ~/.config/verrdb): the databases opened last and the window's
// layout. Never a password. Knows nothing of windows or datasets.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace VerrdbSettings {

// The folder, not made yet.
std::string ConfigFolder();

enum TRecentKind { rkFile, rkPostgres };

struct TRecentEntry {
  TRecentKind Kind = rkFile;
  std::string Target;  // the file's name, or the connection string as given
  bool operator==(const TRecentEntry&) const = default;
};

// The last databases opened, the newest first, at most MaxCount; file "recent", a line each:
// "file<TAB>NAME" or "pg<TAB>CONNINFO".
class TRecentList {
public:
  static constexpr std::size_t MaxCount = 10;
  // Lines that are none of these, and connection strings that hold a password (a file
  // edited by hand), are left out.
  void Load(const std::string& FileName);
  // Written whole beside the file and then put in its place; the folder is made.
  void Save(const std::string& FileName) const;
  // Puts Entry first (once); false, and nothing kept, for a connection string that holds a
  // password or a name with a line break.
  bool Add(const TRecentEntry& Entry);
  void Remove(const TRecentEntry& Entry);
  const std::vector<TRecentEntry>& Items() const { return FItems; }

private:
  std::vector<TRecentEntry> FItems;
};

// Key=value lines, file "layout".
class TSettings {
public:
  void Load(const std::string& FileName);
  void Save(const std::string& FileName) const;
  std::int32_t Integer(std::string_view Key, std::int32_t Default) const;
  void SetInteger(std::string_view Key, std::int32_t Value);

private:
  std::map<std::string, std::string, std::less<>> FValues;
};

}  // namespace VerrdbSettings
