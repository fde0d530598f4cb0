// The page's pending file: nothing left behind when the writer stops, and links followed only
// where the protected-link rule allows.
#include "PendingFile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <utility>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string Read(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PendingFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "pending.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    Dir = pattern + "/";
  }
  void TearDown() override {
    PendingFile::SetUnnamedFiles(true);
    std::string command = "rm -rf '" + Dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::vector<std::string> Names(const std::string& Folder) const {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(Folder.c_str())) {
      while (dirent* entry = ::readdir(dir))
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
      ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Runs Body in a child process and returns the signal that ended it, or 0.
  int InChild(void (*Body)(const std::string&), const std::string& Dest) {
    pid_t child = ::fork();
    if (child == 0) {
      Body(Dest);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  std::string Dir;
};

int StopSignal = 0;

void WriteAndStop(const std::string& Dest) {
  PendingFile::TPendingFile page(Dest);
  page.Stream().WriteBuffer("half a page");
  ::raise(StopSignal);
}

// Signals that stop the writer leave the old page and no other file, with or without unnamed files.
TEST_F(PendingFileTest, AStoppedWriterLeavesOnlyTheOldPage) {
  for (bool unnamed : {true, false}) {
    PendingFile::SetUnnamedFiles(unnamed);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
      if (!unnamed && signal == SIGKILL) continue;  // nothing can clean up after SIGKILL but having no name
      SCOPED_TRACE(std::string(unnamed ? "unnamed, " : "named, ") + strsignal(signal));
      std::ofstream(Dir + "page.HTM") << "old";
      StopSignal = signal;
      EXPECT_EQ(InChild(WriteAndStop, Dir + "page.HTM"), signal);
      EXPECT_EQ(Names(Dir), std::vector<std::string>{"page.HTM"});
      EXPECT_EQ(Read(Dir + "page.HTM"), "old");
    }
  }
}

// An unnamed file shows in the folder only once it is committed.
TEST_F(PendingFileTest, TheNewFileHasNoNameUntilItIsCommitted) {
  for (bool replaces : {false, true}) {
    SCOPED_TRACE(replaces ? "replacing a page" : "a new page");
    if (replaces) std::ofstream(Dir + "page.HTM") << "old";
    PendingFile::TPendingFile page(Dir + "page.HTM");
    page.Stream().WriteBuffer("new");
    page.Close();
    EXPECT_EQ(Names(Dir), replaces ? std::vector<std::string>{"page.HTM"} : std::vector<std::string>{});
    page.Commit();
    EXPECT_EQ(Names(Dir), std::vector<std::string>{"page.HTM"});
    EXPECT_EQ(Read(Dir + "page.HTM"), "new");
  }
}

// A page made for a name known to be free takes it at Commit, or, where something has taken
// it since, raises ENameTaken and leaves that alone and nothing else behind.
TEST_F(PendingFileTest, ANewNameThatWasTakenMeanwhileIsLeftAlone) {
  for (bool unnamed : {true, false}) {
    for (bool taken : {false, true}) {
      SCOPED_TRACE(std::string(unnamed ? "unnamed, " : "named, ") + (taken ? "taken" : "free"));
      PendingFile::SetUnnamedFiles(unnamed);
      ::unlink((Dir + "page.HTM").c_str());
      PendingFile::TFolder folder(Dir);
      PendingFile::TPendingFile page(Dir + "page.HTM", folder, "page.HTM", PendingFile::TPendingFile::TNewName{});
      page.Stream().WriteBuffer("new");
      if (taken) {
        std::ofstream(Dir + "page.HTM") << "theirs";
        EXPECT_THROW(page.Commit(), PendingFile::ENameTaken);
      } else {
        page.Commit();
      }
      EXPECT_EQ(Names(Dir), std::vector<std::string>{"page.HTM"});
      EXPECT_EQ(Read(Dir + "page.HTM"), taken ? "theirs" : "new");
    }
  }
}

// A page whose name leaves no room for a longer hidden name is still replaced.
TEST_F(PendingFileTest, ReplacesAPageWithTheLongestName) {
  const std::string name = Dir + std::string(255, 'p');
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    PendingFile::SetUnnamedFiles(unnamed);
    std::ofstream(name) << "old";
    PendingFile::TPendingFile page(name);
    page.Stream().WriteBuffer("new");
    page.Commit();
    EXPECT_EQ(Read(name), "new");
    EXPECT_EQ(Names(Dir).size(), 1u);
  }
}

// In a sticky folder that everyone may write, only our own links and the folder owner's are
// followed; a link to nothing makes the file it names.
TEST_F(PendingFileTest, LinksInSharedFoldersFollowTheProtectedLinkRule) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  const uid_t other = 65534;
  ASSERT_EQ(::chmod(Dir.c_str(), 0755), 0);
  const std::string shared = Dir + "shared/";
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  struct TCase {
    const char* Name;
    mode_t FolderMode;
    uid_t FolderOwner;
    uid_t LinkOwner;
    bool Followed;
  } cases[] = {
      {"another user's link in a sticky shared folder", 01777, 0, other, false},
      {"our own link there", 01777, 0, 0, true},
      {"the folder owner's link", 01777, other, other, true},
      {"another user's link in a folder that is not sticky", 0777, 0, other, true},
      {"another user's link in a sticky folder others may not write", 01775, 0, other, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Found by its path, or from folders held open for a tree of pages: the same rule.
    for (int way = 0; way < 3; ++way)
    for (const char* target : {"victim.HTM", "missing.HTM"}) {
      SCOPED_TRACE(target);
      SCOPED_TRACE(way);
      ::unlink((Dir + "missing.HTM").c_str());
      std::ofstream(Dir + "victim.HTM") << "victim";
      ASSERT_EQ(::chown(shared.c_str(), c.FolderOwner, 0), 0);
      ASSERT_EQ(::chmod(shared.c_str(), c.FolderMode), 0);
      ::unlink((shared + "page.HTM").c_str());
      ASSERT_EQ(::symlink((Dir + target).c_str(), (shared + "page.HTM").c_str()), 0);
      ASSERT_EQ(::lchown((shared + "page.HTM").c_str(), c.LinkOwner, 0), 0);
      try {
        PendingFile::TFolder top(Dir);
        PendingFile::TFolder folder(top, "shared");
        auto page = way == 0   ? std::make_unique<PendingFile::TPendingFile>(shared + "page.HTM")
                    : way == 1 ? std::make_unique<PendingFile::TPendingFile>(shared + "page.HTM", top, "shared/page.HTM")
                               : std::make_unique<PendingFile::TPendingFile>(shared + "page.HTM", folder, "page.HTM");
        page->Stream().WriteBuffer("page");
        page->Commit();
        EXPECT_TRUE(c.Followed);
        EXPECT_EQ(Read(Dir + target), "page");
      } catch (const Classes::EFCreateError& e) {
        EXPECT_FALSE(c.Followed);
        EXPECT_EQ(e.Message(), "Cannot create file " + shared + "page.HTM");
        EXPECT_EQ(e.ErrorCode(), EACCES);
        EXPECT_EQ(Read(Dir + "victim.HTM"), "victim");
        EXPECT_NE(::access((Dir + "missing.HTM").c_str(), F_OK), 0);
      }
      struct stat link;
      ASSERT_EQ(::lstat((shared + "page.HTM").c_str(), &link), 0);
      EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link itself stays";
    }
    // A folder reached through another user's link there is refused alike.
    ::unlink((shared + "folder").c_str());
    ASSERT_EQ(::symlink(Dir.c_str(), (shared + "folder").c_str()), 0);
    ASSERT_EQ(::lchown((shared + "folder").c_str(), c.LinkOwner, 0), 0);
    try {
      PendingFile::TFolder top(Dir);
      PendingFile::TFolder folder(top, "shared/folder");
      EXPECT_TRUE(c.Followed);
    } catch (const Classes::EFOpenError& e) {
      EXPECT_FALSE(c.Followed);
      EXPECT_EQ(e.Message(), "Cannot open file shared/folder");
      EXPECT_EQ(e.ErrorCode(), EACCES);
    }
  }
}

// A folder that is not there, or not a folder, cannot be held.
TEST_F(PendingFileTest, FoldersThatCannotBeHeld) {
  std::ofstream(Dir + "file") << "x";
  for (const auto& [path, error] : {std::pair<std::string, int>{Dir + "missing", ENOENT}, {Dir + "file", ENOTDIR},
                                    {Dir + "missing/below", ENOENT}}) {
    SCOPED_TRACE(path);
    try {
      PendingFile::TFolder folder(path);
      ADD_FAILURE();
    } catch (const Classes::EFOpenError& e) {
      EXPECT_EQ(e.Message(), "Cannot open file " + path);
      EXPECT_EQ(e.ErrorCode(), error);
    }
  }
  PendingFile::TFolder slash(Dir + "/");
  PendingFile::TFolder root("/");
  EXPECT_GE(root.Handle(), 0);
}

}  // namespace
