#include "Conversion.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "Classes.h"
#include "NewParse.h"
#include "SysUtils.h"

using namespace Conversion;

namespace {

// A fresh folder for each test, removed with everything in it.
class ConversionTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in the string itself, so pattern must be writable and holds the
    // real folder name after the call.
    std::string pattern = ::testing::TempDir() + "conversion.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    Dir = pattern + "/";
    // A fixed mask makes the mode of a new file predictable: 0666 without the bits of 022 is 0644,
    // whatever mask the tests were started with.
    OldMask = ::umask(022);
  }
  void TearDown() override {
    ::umask(OldMask);
    // unlink does not remove folders and rmdir needs an empty one, so a test that makes a folder
    // has to remove it itself.
    for (const std::string& name : Names()) ::unlink((Dir + name).c_str());
    ::rmdir(Dir.c_str());
  }

  std::string Write(const std::string& Name, const std::string& Bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before its path is handed out.
    std::ofstream(Dir + Name, std::ios::binary) << Bytes;
    return Dir + Name;
  }
  // A file that cannot be opened reads as an empty string, just like an empty file.
  std::string Read(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::set<std::string> Names() {
    std::set<std::string> names;
    if (DIR* dir = ::opendir(Dir.c_str())) {
      while (dirent* entry = ::readdir(dir))
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.insert(entry->d_name);
      ::closedir(dir);
    }
    return names;
  }
  std::string ToStream(const TConversionJob& Job) {
    Classes::TMemoryStream out;
    ConvertToStream(Job, out);
    return std::string(out.DataString());
  }
  // Gives the message of a failed conversion, or an empty string when it succeeds. Exceptions not
  // derived from SysUtils::Exception pass through to the test.
  static std::string ErrorOf(const TConversionJob& Job) {
    try {
      ConvertFile(Job);
    } catch (const SysUtils::Exception& e) {
      return e.Message();
    }
    return "";
  }
  // stat follows links, so a link reports the mode of its target. A path that cannot be examined
  // gives 0.
  static mode_t ModeOf(const std::string& Path) {
    struct stat info;
    return ::stat(Path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }

  // Runs Body where permissions apply: as an unprivileged user in a process of its own when
  // the tests run as root. The folder and what is in it are handed to that user first.
  bool AsUser(const std::function<bool()>& Body) {
    if (::geteuid() != 0) return Body();
    constexpr uid_t nobody = 65534;
    bool handed = ::chown(Dir.c_str(), nobody, nobody) == 0;
    // A file written between two calls still belongs to root, so the hand-over is repeated on each
    // call.
    for (const std::string& name : Names()) handed = handed && ::chown((Dir + name).c_str(), nobody, nobody) == 0;
    pid_t child = ::fork();
    // The group has to change before the user, because setgid needs the rights that setuid gives
    // up. A gtest failure recorded in the child would be lost with the child's memory, so Body
    // reports through its result, which becomes the exit code. _exit ends the child here, without
    // running the remaining tests or the exit handlers copied from the parent.
    if (child == 0) ::_exit(handed && ::setgid(nobody) == 0 && ::setuid(nobody) == 0 && Body() ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // Runs Body in a process of its own, for what must not change this one.
  static bool AsChild(const std::function<bool()>& Body) {
    pid_t child = ::fork();
    if (child == 0) ::_exit(Body() ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::string Dir;
  mode_t OldMask = 0;
};

}  // namespace

TEST(ConversionNames, ProposeDestName) {
  // The last dot of the file name splits it, and at most three characters of the extension are
  // kept: "form.pascal" gives "form_pas.HTM". A dot in a folder name does not count, so a file
  // without an extension ends in a bare underscore.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\src\\unit1.pas", "C:\\src\\unit1_pas.HTM"},
      {"C:\\a.b\\file", "C:\\a.b\\file_.HTM"},
      {"/home/me/project.dpr", "/home/me/project_dpr.HTM"},
      {"form.pascal", "form_pas.HTM"},
      {"Unit2.DFM", "Unit2_DFM.HTM"},
      {"archive.tar.gz", "archive.tar_gz.HTM"},
      {"name.", "name_.HTM"},
      {"x.\xC3\xA6\xC3\xA6\xC3\xA6\xC3\xA6", "x_\xC3\xA6\xC3\xA6\xC3\xA6.HTM"},  // characters of UTF-8, not bytes
      {"x.\xE6\xE6\xE6\xE6", "x_\xE6\xE6\xE6.HTM"},                  // bytes of another code page
  };
  for (const auto& [source, dest] : cases) EXPECT_EQ(ProposeDestName(source), dest) << source;
}

TEST(ConversionNames, IsFormFile) {
  EXPECT_TRUE(IsFormFile("a/Unit1.dfm"));
  EXPECT_TRUE(IsFormFile("Unit1.DFM"));
  EXPECT_TRUE(IsFormFile("C:\\x\\Unit1.Dfm"));
  EXPECT_FALSE(IsFormFile("unit1.pas"));
  EXPECT_FALSE(IsFormFile("dfm"));
  EXPECT_FALSE(IsFormFile("a.dfm/unit1"));
}

TEST_F(ConversionTest, WritesThePage) {
  TConversionJob job;
  job.Source = Write("unit1.pas", "begin end.");
  job.Dest = Dir + "unit1_pas.HTM";
  ConvertFile(job);
  std::string page = Read(job.Dest);
  EXPECT_EQ(page, ToStream(job));
  EXPECT_NE(page.find("<TITLE>File: unit1.pas</TITLE>"), std::string::npos);
  EXPECT_NE(page.find("<B>begin</B> <B>end</B>.</PRE>"), std::string::npos);
  EXPECT_NE(page.find("Copyright 1997 ...</CENTER>"), std::string::npos);
  EXPECT_EQ(ModeOf(job.Dest), 0644u);
  // Comparing the exact set of names also catches a working file left beside the page.
  EXPECT_EQ(Names(), (std::set<std::string>{"unit1.pas", "unit1_pas.HTM"}));
}

TEST_F(ConversionTest, JobSettings) {
  TConversionJob job;
  // "inherited" is a keyword of set 0 but not of set 1, so its bold tag shows which list the job
  // selected.
  job.Source = Write("a.pas", "inherited");
  job.FullPage = false;
  job.Notice = "N";
  EXPECT_EQ(ToStream(job), "<A NAME=A.PAS><H3>A.PAS</H3></A>\r\n\r\n<PRE>\r\n<B>inherited</B></PRE>\r\n<HR>\r\n\r\n");
  job.Keywords = 1;
  EXPECT_EQ(ToStream(job), "<A NAME=A.PAS><H3>A.PAS</H3></A>\r\n\r\n<PRE>\r\ninherited</PRE>\r\n<HR>\r\n\r\n");
  job.Keywords = 7;
  try {
    ToStream(job);
    FAIL();
  } catch (const SysUtils::Exception& e) {
    EXPECT_EQ(e.Message(), "Undefined keywords type");
  }
}

TEST_F(ConversionTest, ReplacingKeepsThePermissions) {
  TConversionJob job;
  job.Source = Write("unit1.pas", "x");
  job.Dest = Write("page.HTM", "old");
  // 0640 differs from the 0644 a new file gets under the fixture's mask, so a page replaced
  // without carrying over the old mode would be noticed.
  ASSERT_EQ(::chmod(job.Dest.c_str(), 0640), 0);
  ConvertFile(job);
  EXPECT_EQ(Read(job.Dest), ToStream(job));
  EXPECT_EQ(ModeOf(job.Dest), 0640u);
  // The old page is gone, not left beside the new one.
  EXPECT_EQ(Names(), (std::set<std::string>{"unit1.pas", "page.HTM"}));
}

// Whatever fails, an existing page stays exactly as it was and nothing is left behind.
TEST_F(ConversionTest, FailureLeavesTheDestination) {
  std::string dest = Write("page.HTM", "the old page");
  ASSERT_EQ(::mkdir((Dir + "folder.pas").c_str(), 0755), 0);
  const struct {
    const char* Name;
    std::string Source;
    std::string Message;
  } cases[] = {
      {"missing source", Dir + "missing.pas", "Cannot open file " + Dir + "missing.pas"},
      {"a folder as source", Dir + "folder.pas", "Cannot open file " + Dir + "folder.pas"},
      {"literal left open", Write("open.pas", "a\r\nb := 'x;\r\n"), "Invalid string constant on line 2"},
      {"form file that holds no form", Write("text.dfm", "unit Form1;\r\nend.\r\n"), "Invalid stream format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TConversionJob job;
    job.Source = c.Source;
    job.Dest = dest;
    EXPECT_EQ(ErrorOf(job), c.Message);
    EXPECT_EQ(Read(dest), "the old page");
    EXPECT_EQ(Names(), (std::set<std::string>{"page.HTM", "folder.pas", "open.pas", "text.dfm"}));
  }
  ::rmdir((Dir + "folder.pas").c_str());
}

// A large source's page is written by a thread of its own while it is made: the same page,
// and whatever fails on either side, the old page stays and nothing is left behind.
TEST_F(ConversionTest, LargePagesWrittenAsTheyAreMade) {
  std::string lines;
  while (lines.size() < (std::size_t{3} << 20)) lines += "begin { a \"b\" } x := 'a<b' + #13; end;\r\n";
  TConversionJob job;
  job.Source = Write("large.pas", lines);
  job.Dest = Write("page.HTM", "the old page");
  ConvertFile(job);
  EXPECT_EQ(Read(job.Dest), ToStream(job));

  Write("page.HTM", "the old page");
  job.Source = Write("open.pas", lines + "x := 'open\r\n");
  EXPECT_EQ(ErrorOf(job), "Invalid string constant on line " + std::to_string(std::count(lines.begin(), lines.end(), '\n') + 1));
  EXPECT_EQ(Read(job.Dest), "the old page");

  // A write that fails (the file size limit here) fails the conversion.
  job.Source = Dir + "large.pas";
  bool failed = AsChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {std::size_t{1} << 20, std::size_t{1} << 20};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 && ErrorOf(job) == "Stream write error";
  });
  EXPECT_TRUE(failed);
  EXPECT_EQ(Read(job.Dest), "the old page");
  EXPECT_EQ(Names(), (std::set<std::string>{"large.pas", "open.pas", "page.HTM"}));
}

TEST_F(ConversionTest, DestinationThatCannotBeCreated) {
  TConversionJob job;
  job.Source = Write("a.pas", "x");
  job.Dest = Dir + "no/such/folder/a.HTM";
  EXPECT_EQ(ErrorOf(job), "Cannot create file " + job.Dest);
  job.Dest = "";
  EXPECT_EQ(ErrorOf(job), "Cannot create file ");
  ASSERT_EQ(::mkdir((Dir + "page.HTM").c_str(), 0755), 0);
  job.Dest = Dir + "page.HTM";
  EXPECT_EQ(ErrorOf(job), "Cannot create file " + job.Dest);
  ::rmdir(job.Dest.c_str());
  // The destination is created before the source is opened.
  job.Source = Dir + "missing.pas";
  // Both paths are bad now, so the message names whichever is tried first.
  job.Dest = Dir + "no/a.HTM";
  EXPECT_EQ(ErrorOf(job), "Cannot create file " + job.Dest);
}

// A page that may not be written is left alone; a page in a folder that takes no new file
// is written over in place.
TEST_F(ConversionTest, PermissionsOfThePageAndItsFolder) {
  TConversionJob job;
  job.Source = Write("a.pas", "begin end.");
  // 5000 bytes are more than the new page needs, so writing over the page without cutting it to
  // its new length would leave a visible tail of 'o'.
  job.Dest = Write("page.HTM", std::string(5000, 'o'));
  std::string page = ToStream(job);
  ASSERT_EQ(::chmod(job.Dest.c_str(), 0444), 0);
  EXPECT_TRUE(AsUser([&] {
    return ErrorOf(job) == "Cannot create file " + job.Dest && Read(job.Dest) == std::string(5000, 'o');
  }));
  ASSERT_EQ(::chmod(job.Dest.c_str(), 0644), 0);
  TConversionJob failing = job;
  failing.Source = Write("bad.pas", "'open");
  // Mode 0555 forbids new entries in the folder, while the page itself stays writable for its
  // owner. The second conversion fails in its source, and the page written by the first must
  // survive that too.
  ASSERT_EQ(::chmod(Dir.c_str(), 0555), 0);
  EXPECT_TRUE(AsUser([&] {
    bool written = ErrorOf(job).empty() && Read(job.Dest) == page;
    return written && ErrorOf(failing) == "Invalid string constant on line 1" && Read(job.Dest) == page;
  }));
  job.Dest = Dir + "new.HTM";
  EXPECT_TRUE(AsUser([&] { return ErrorOf(job) == "Cannot create file " + job.Dest; }));
  // TearDown needs write access to the folder to delete what is in it.
  ASSERT_EQ(::chmod(Dir.c_str(), 0700), 0);
  EXPECT_EQ(Names(), (std::set<std::string>{"a.pas", "bad.pas", "page.HTM"}));
}

TEST_F(ConversionTest, LinkedDestinationReplacesItsTarget) {
  TConversionJob job;
  job.Source = Write("a.pas", "x");
  std::string target = Write("target.HTM", "old");
  job.Dest = Dir + "link.HTM";
  ASSERT_EQ(::symlink(target.c_str(), job.Dest.c_str()), 0);
  ConvertFile(job);
  struct stat info;
  // lstat examines the link itself; stat would follow it and report the target.
  ASSERT_EQ(::lstat(job.Dest.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(Read(target), ToStream(job));
  // A link to a file that does not exist yet makes that file.
  job.Dest = Dir + "dangling.HTM";
  // A relative target counts from the folder of the link, not from the working directory, so the
  // new file belongs in Dir.
  ASSERT_EQ(::symlink("made.HTM", job.Dest.c_str()), 0);
  ConvertFile(job);
  ASSERT_EQ(::lstat(job.Dest.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(Read(Dir + "made.HTM"), ToStream(job));
}

// A pipe or a device cannot be replaced by a file: the page is written into it.
TEST_F(ConversionTest, PipeDestinationIsWrittenInPlace) {
  TConversionJob job;
  job.Source = Write("a.pas", "x");
  job.Dest = Dir + "pipe";
  ASSERT_EQ(::mkfifo(job.Dest.c_str(), 0600), 0);
  std::string received;
  // Opening a pipe for writing waits until someone opens it for reading, so the reader needs a
  // thread of its own. Its Read ends when the writer closes the pipe, and join makes received
  // ready to compare.
  std::thread reader([&] { received = Read(job.Dest); });
  ConvertFile(job);
  reader.join();
  EXPECT_EQ(received, ToStream(job));
  struct stat info;
  ASSERT_EQ(::lstat(job.Dest.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// The tokenizer leaves its stream on the current token, also through the block reads.
TEST_F(ConversionTest, SourceStreamFollowsTheTokenizer) {
  std::string source;
  // The words add up to about 209 KB, far more than one token needs, so the parser has to refill
  // its input on the way to word15000.
  for (int i = 0; i < 20000; ++i) source += "word" + std::to_string(i) + "\r\n";
  std::string path = Write("big.pas", source);
  TSourceInput input(path);
  {
    NewParse::TNewParser parser(input.Stream());
    while (parser.TokenText() != "word15000") parser.ReadNextToken();
  }
  EXPECT_EQ(input.Stream().Position(), static_cast<std::int64_t>(source.find("word15000")));
  char bytes[9];
  input.Stream().ReadBuffer(bytes, 9);
  EXPECT_EQ(std::string(bytes, 9), "word15000");
  // "word0" and its CR LF take 7 bytes, so offset 7 is the start of "word1".
  input.Stream().SetPosition(7);
  input.Stream().ReadBuffer(bytes, 5);
  EXPECT_EQ(std::string(bytes, 5), "word1");
}
