/*
 * Checks what is kept between runs: the recent list, the layout numbers and the folder they belong
 * in. The file tests save through one object and load through another, then overwrite the file by
 * hand to see what loading drops. The folder test changes the process's environment and puts it
 * back at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "VerrdbSettings.h"

using namespace VerrdbSettings;

namespace {
std::string Folder() {
  auto path = std::filesystem::temp_directory_path() / ("verrdb-settings-" + std::to_string(::getpid()));
  // The name is the same for each call in a process, so what an earlier test left is removed; the
  // folder itself is not made here.
  std::filesystem::remove_all(path);
  return path.string();
}
}  // namespace

TEST(VerrdbSettingsTest, TheRecentListKeepsTheNewestFirstOnceEachAndNoPassword) {
  std::string folder = Folder();
  std::string file = folder + "/verrdb/recent";
  TRecentList list;
  EXPECT_TRUE(list.Add({rkFile, "/data/a.db"}));
  EXPECT_TRUE(list.Add({rkPostgres, "host=db dbname=shop"}));
  EXPECT_TRUE(list.Add({rkFile, "/data/a.db"}));  // again: first, once
  EXPECT_FALSE(list.Add({rkPostgres, "host=db password=secret"}));
  EXPECT_FALSE(list.Add({rkPostgres, "postgresql://u:secret@db/x"}));
  EXPECT_FALSE(list.Add({rkFile, "two\nlines"}));
  for (int i = 0; i < 20; ++i) list.Add({rkFile, "/data/" + std::to_string(i) + ".db"});
  // 22 different entries were accepted or offered by now, two before the loop and 20 in it, and
  // the list stops at MaxCount.
  EXPECT_EQ(list.Items().size(), TRecentList::MaxCount);
  EXPECT_EQ(list.Items()[0].Target, "/data/19.db");
  list.Save(file);  // the folders are made

  TRecentList again;
  again.Load(file);
  EXPECT_EQ(again.Items(), list.Items());

  // A file edited by hand: a password, a line of no kind, a line twice.
  std::ofstream(file) << "pg\thost=db password=secret\nnonsense\nfile\t/x.db\nfile\t/x.db\npg\tservice=s\n";
  // Loading replaces the list and applies the rules of Add: of five lines, the password, the line
  // of no kind and the repeat go, and two stay in file order.
  again.Load(file);
  ASSERT_EQ(again.Items().size(), 2u);
  EXPECT_EQ(again.Items()[0], (TRecentEntry{rkFile, "/x.db"}));
  EXPECT_EQ(again.Items()[1], (TRecentEntry{rkPostgres, "service=s"}));
  std::filesystem::remove_all(folder);
}

TEST(VerrdbSettingsTest, TheLayoutKeepsNumbersAndGivesDefaultsForWhatIsMissingOrBroken) {
  std::string folder = Folder();
  std::string file = folder + "/layout";
  TSettings settings;
  settings.SetInteger("width", 1024);
  settings.SetInteger("left", -20);
  settings.Save(file);
  TSettings read;
  read.Load(file);
  EXPECT_EQ(read.Integer("width", 0), 1024);
  EXPECT_EQ(read.Integer("left", 0), -20);
  EXPECT_EQ(read.Integer("height", 480), 480);
  std::ofstream(file) << "width=12px\n=3\nheight=600\r\n";
  read.Load(file);
  // The default 7 shows that "12px" is not read as 12 and that the 1024 loaded earlier is gone.
  EXPECT_EQ(read.Integer("width", 7), 7);
  EXPECT_EQ(read.Integer("height", 0), 600);
  std::filesystem::remove_all(folder);
}

TEST(VerrdbSettingsTest, TheFolderIsTheUsersConfigurationFolder) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the text that getenv points to; afterwards the pointer
  // only tells whether the variable was set.
  std::string before = saved ? saved : "";
  const char* home = std::getenv("HOME");
  std::string homeBefore = home ? home : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(ConfigFolder(), "/tmp/cfg/verrdb");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the standard says
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(ConfigFolder(), "/home/u/.config/verrdb");
  // A variable that was unset is removed again, not left empty.
  if (saved) ::setenv("XDG_CONFIG_HOME", before.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
  if (home) ::setenv("HOME", homeBefore.c_str(), 1); else ::unsetenv("HOME");
}
