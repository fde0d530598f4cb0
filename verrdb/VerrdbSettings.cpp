/*
 * Reads and writes two small line-based text files, one for the recent databases and one for named
 * values. Each Load clears what the object held, splits the whole file into lines and skips those
 * it cannot use, so a file that cannot be opened gives an empty object. Changes stay in memory
 * until Save, which rewrites the file in full.
 */
#include "VerrdbSettings.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PendingFile.h"
#include "PgConnInfo.h"

namespace VerrdbSettings {

namespace {

std::string ReadWhole(const std::string& FileName) {
  std::ifstream in(FileName, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteWhole(const std::string& FileName, const std::string& Text) {
  std::filesystem::path path(FileName);
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  PendingFile::TPendingFile file(FileName, PendingFile::dkRegularFile);
  file.Stream().WriteBuffer(Text);
  file.Commit();
}

// Hands over views into Text, valid only while Text lives, so a callback copies what it keeps. A
// last line without a line feed still counts: "a\r\nb" gives "a", then "b".
template <class Each>
void ForEachLine(const std::string& Text, Each each) {
  std::size_t start = 0;
  while (start < Text.size()) {
    std::size_t end = Text.find('\n', start);
    if (end == std::string::npos) end = Text.size();
    std::string_view line(Text.data() + start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    each(line);
    start = end + 1;
  }
}

}  // namespace

std::string ConfigFolder() {
  // A relative XDG_CONFIG_HOME is passed over, as if unset.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
    return std::string(config) + "/verrdb";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config/verrdb";
}

void TRecentList::Load(const std::string& FileName) {
  FItems.clear();
  ForEachLine(ReadWhole(FileName), [this](std::string_view Line) {
    std::size_t tab = Line.find('\t');
    if (tab == std::string_view::npos || FItems.size() >= MaxCount) return;
    std::string_view kind = Line.substr(0, tab);
    // Any kind but "pg" becomes rkFile here for the moment; the next check drops the unknown ones.
    // Only the first tab splits, so a target may hold tabs.
    TRecentEntry entry{kind == "pg" ? rkPostgres : rkFile, std::string(Line.substr(tab + 1))};
    if ((kind != "pg" && kind != "file") || entry.Target.empty()) return;
    if (std::find(FItems.begin(), FItems.end(), entry) != FItems.end()) return;
    if (entry.Kind == rkPostgres && PgConnInfo::HoldsPassword(entry.Target)) return;
    FItems.push_back(std::move(entry));
  });
}

void TRecentList::Save(const std::string& FileName) const {
  std::string text;
  for (const TRecentEntry& e : FItems) text += (e.Kind == rkPostgres ? "pg\t" : "file\t") + e.Target + "\n";
  WriteWhole(FileName, text);
}

bool TRecentList::Add(const TRecentEntry& Entry) {
  // A line break would make Load read one entry as two lines.
  if (Entry.Target.empty() || Entry.Target.find_first_of("\r\n") != std::string::npos) return false;
  if (Entry.Kind == rkPostgres && PgConnInfo::HoldsPassword(Entry.Target)) return false;
  // Taking out an equal entry first moves a reopened database to the front, without pushing
  // another off the end.
  Remove(Entry);
  FItems.insert(FItems.begin(), Entry);
  if (FItems.size() > MaxCount) FItems.resize(MaxCount);
  return true;
}

void TRecentList::Remove(const TRecentEntry& Entry) { std::erase(FItems, Entry); }

void TSettings::Load(const std::string& FileName) {
  FValues.clear();
  // The first '=' splits, so "a=b=c" stores "b=c" under "a"; of lines with the same key the last
  // wins.
  ForEachLine(ReadWhole(FileName), [this](std::string_view Line) {
    std::size_t eq = Line.find('=');
    if (eq == std::string_view::npos || eq == 0) return;
    FValues[std::string(Line.substr(0, eq))] = std::string(Line.substr(eq + 1));
  });
}

void TSettings::Save(const std::string& FileName) const {
  std::string text;
  for (const auto& [key, value] : FValues) text += key + "=" + value + "\n";
  WriteWhole(FileName, text);
}

std::int32_t TSettings::Integer(std::string_view Key, std::int32_t Default) const {
  auto it = FValues.find(Key);
  if (it == FValues.end()) return Default;
  std::int32_t value = 0;
  const std::string& text = it->second;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number in range: "12x", an empty value or "99999999999" gives
  // Default.
  return error == std::errc() && end == text.data() + text.size() ? value : Default;
}

void TSettings::SetInteger(std::string_view Key, std::int32_t Value) { FValues[std::string(Key)] = std::to_string(Value); }

}  // namespace VerrdbSettings
