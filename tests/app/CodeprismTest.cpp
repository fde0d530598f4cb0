// The command line program, run as a process of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

std::string Read(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CodeprismTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "codeprism.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    Dir = pattern + "/";
  }
  void TearDown() override {
    std::string command = "rm -rf '" + Dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  std::string Write(const std::string& Name, const std::string& Bytes) {
    std::ofstream(Dir + Name, std::ios::binary) << Bytes;
    return Dir + Name;
  }

  // Runs Program in the test's folder with the given descriptors (which it destroys) and
  // waits for it: its exit status, 128 + the signal that ended it, or -1 if it never ran.
  int SpawnAndWait(std::string Program, std::vector<std::string>& Arguments, posix_spawn_file_actions_t& Actions) {
    std::vector<char*> argv{Program.data()};
    for (std::string& argument : Arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    char cwd[4096];
    EXPECT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(::chdir(Dir.c_str()), 0);
    pid_t pid;
    int spawned = posix_spawn(&pid, Program.c_str(), &Actions, nullptr, argv.data(), environ);
    EXPECT_EQ(::chdir(cwd), 0);
    posix_spawn_file_actions_destroy(&Actions);
    if (spawned != 0) return -1;
    int status;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Runs Program with Arguments in the test's folder; standard input is empty, not a terminal.
  TRun Run(std::vector<std::string> Arguments, std::string Program = CODEPRISM_PROGRAM) {
    TRun run;
    std::string out = Dir + ".out", err = Dir + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    run.Status = SpawnAndWait(Program, Arguments, actions);
    if (run.Status < 0) return run;
    run.Out = Read(out);
    run.Err = Read(err);
    ::unlink(out.c_str());
    ::unlink(err.c_str());
    return run;
  }

  // Runs the program with standard input and standard error on a terminal that has Input
  // typed ahead; Err is what the terminal shows, the echo of the input included.
  TRun RunOnTerminal(std::vector<std::string> Arguments, const std::string& Input) {
    TRun run;
    int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) return run;
    std::string side = ::ptsname(terminal);
    EXPECT_EQ(::write(terminal, Input.data(), Input.size()), static_cast<ssize_t>(Input.size()));
    std::string out = Dir + ".out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, side.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    run.Status = SpawnAndWait(CODEPRISM_PROGRAM, Arguments, actions);
    if (run.Status >= 0) {
      ::fcntl(terminal, F_SETFL, O_NONBLOCK);
      char bytes[4096];
      for (ssize_t got; (got = ::read(terminal, bytes, sizeof bytes)) > 0;) run.Err.append(bytes, got);
      run.Out = Read(out);
    }
    ::unlink(out.c_str());
    ::close(terminal);
    return run;
  }

  std::string Dir;
};

const std::string Try = "Try 'codeprism --help' for more information.\n";

}  // namespace

TEST_F(CodeprismTest, UsageErrors) {
  const struct {
    std::vector<std::string> Arguments;
    std::string Err;
  } cases[] = {
      {{"-f"}, "codeprism: no source file given\n" + Try},
      {{"-o", "x.HTM", "a.pas", "b.pas"}, "codeprism: -o names one page, but several sources were given\n" + Try},
      {{"--keywords", "c", "a.pas"}, "codeprism: invalid keyword set 'c' (pascal or form)\n" + Try},
      {{"--bogus", "a.pas"}, "codeprism: unrecognized option '--bogus'\n" + Try},
      {{"a.pas", "-o"}, "codeprism: option requires an argument -- 'o'\n" + Try},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments[0]);
    TRun run = Run(c.Arguments);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, c.Err);
    EXPECT_EQ(run.Out, "");
  }
}

TEST_F(CodeprismTest, HelpAndVersion) {
  TRun help = Run({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_EQ(help.Out.rfind("Usage: codeprism [OPTION]... SOURCE...\n", 0), 0u);
  TRun version = Run({"--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Out.rfind("codeprism (Codeprism) ", 0), 0u);
}

TEST_F(CodeprismTest, ConvertsBesideTheSourceAndKeepsExistingPages) {
  Write("unit1.pas", "begin end.");
  TRun first = Run({"unit1.pas"});
  EXPECT_EQ(first.Status, 0);
  EXPECT_EQ(first.Err, "");
  std::string page = Read(Dir + "unit1_pas.HTM");
  EXPECT_NE(page.find("<TITLE>File: unit1.pas</TITLE>"), std::string::npos);
  EXPECT_EQ(page, Run({"-o", "-", "unit1.pas"}).Out);

  Write("unit1_pas.HTM", "mine");
  TRun refused = Run({"unit1.pas"});
  EXPECT_EQ(refused.Status, 1);
  EXPECT_EQ(refused.Err, "codeprism: unit1.pas: unit1_pas.HTM exists; use --force to replace it\n");
  EXPECT_EQ(Read(Dir + "unit1_pas.HTM"), "mine");
  for (const char* force : {"-f", "--force"}) {
    Write("unit1_pas.HTM", "mine");
    EXPECT_EQ(Run({force, "unit1.pas"}).Status, 0);
    EXPECT_EQ(Read(Dir + "unit1_pas.HTM"), page);
  }
}

// On a terminal the program asks; no keeps the page and is no failure, yes replaces it.
TEST_F(CodeprismTest, AsksOnATerminal) {
  Write("unit1.pas", "begin end.");
  std::string page = Run({"-o", "-", "unit1.pas"}).Out;
  Write("unit1_pas.HTM", "mine");
  const std::string question = "codeprism: Overwrite the existing file unit1_pas.HTM? [y/N] ";
  TRun no = RunOnTerminal({"unit1.pas"}, "n\n");
  EXPECT_EQ(no.Status, 0);
  EXPECT_NE(no.Err.find(question), std::string::npos) << no.Err;
  EXPECT_EQ(Read(Dir + "unit1_pas.HTM"), "mine");
  TRun yes = RunOnTerminal({"unit1.pas"}, "y\n");
  EXPECT_EQ(yes.Status, 0);
  EXPECT_NE(yes.Err.find(question), std::string::npos) << yes.Err;
  EXPECT_EQ(Read(Dir + "unit1_pas.HTM"), page);
}

TEST_F(CodeprismTest, OneFailureDoesNotStopTheOthers) {
  Write("a.pas", "a");
  Write("bad.pas", "x := 'open");
  Write("c.pas", "c");
  TRun run = Run({"a.pas", "bad.pas", "missing.pas", "c.pas"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err,
            "codeprism: bad.pas: Invalid string constant on line 1\n"
            "codeprism: missing.pas: Cannot open file missing.pas: No such file or directory\n");
  EXPECT_NE(Read(Dir + "a_pas.HTM"), "");
  EXPECT_NE(Read(Dir + "c_pas.HTM"), "");
  EXPECT_NE(access((Dir + "bad_pas.HTM").c_str(), F_OK), 0);
}

TEST_F(CodeprismTest, Options) {
  Write("form.txt", "object F: TF\r\n  inherited\r\nend");
  TRun run = Run({"--fragment", "--keywords=form", "--notice", "ignored in fragments", "-o", "-", "form.txt"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out,
            "<A NAME=FORM.TXT><H3>FORM.TXT</H3></A>\r\n\r\n<PRE>\r\n"
            "<B>object</B> F: TF\r\n  inherited\r\n<B>end</B></PRE>\r\n<HR>\r\n\r\n");
  run = Run({"--notice=<I>me</I>", "-o", "out.HTM", "form.txt"});
  EXPECT_EQ(run.Status, 0);
  std::string page = Read(Dir + "out.HTM");
  EXPECT_NE(page.find("\r\n<I>me</I></CENTER></I>\r\n</BODY> </HTML>"), std::string::npos);
  EXPECT_NE(page.find("<B>inherited</B>"), std::string::npos);
}

// A binary form file, its extension in any case, is read as its text form with the two form keywords.
TEST_F(CodeprismTest, ConvertsABinaryFormFile) {
  Write("Form1.DFM", Read(VERR_TEST_DATA "/form1.dfm"));
  TRun run = Run({"Form1.DFM"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "");
  std::string page = Read(Dir + "Form1_DFM.HTM");
  EXPECT_NE(page.find("<A NAME=FORM1.DFM><H3>FORM1.DFM</H3></A>\r\n\r\n<PRE>\r\n"
                      "<B>object</B> Form1: TForm1\r\n"
                      "  Caption = 'Hello &lt;world&gt;'\r\n"
                      "  <B>object</B> Button1: TButton\r\n"
                      "    Default = True\r\n"
                      "    Caption = 'OK'\r\n"
                      "  <B>end</B>\r\n"
                      "<B>end</B></PRE>"),
            std::string::npos)
      << page;
  EXPECT_NE(Run({"--keywords=pascal", "-o", "-", "Form1.DFM"}).Out.find("<B>Default</B> = True"), std::string::npos);
  Write("text.dfm", "object Form1: TForm1\r\nend\r\n");
  TRun text = Run({"text.dfm"});
  EXPECT_EQ(text.Status, 1);
  EXPECT_EQ(text.Err, "codeprism: text.dfm: Invalid stream format\n");
}

TEST_F(CodeprismTest, DumpTokens) {
  Write("a.pas", "x:='a''b'; {c}\n");
  TRun run = Run({"--dump-tokens", "a.pas"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out,
            "1 0 1 78\n"
            "58 1 1 3a\n"
            "61 2 1 3d\n"
            "2 3 1 612762\n"
            "59 9 1 3b\n"
            "5 11 1 7b637d\n"
            "0 15 2\n");
}

// With no arguments the program starts the window, beside it or in libexec.
TEST_F(CodeprismTest, StartsTheWindow) {
  ASSERT_EQ(::mkdir((Dir + "bin").c_str(), 0755), 0);
  std::string program = Dir + "bin/codeprism";
  std::string copy = "cp '" CODEPRISM_PROGRAM "' '" + program + "'";
  ASSERT_EQ(std::system(copy.c_str()), 0);

  TRun missing = Run({}, program);
  EXPECT_EQ(missing.Status, 1);
  EXPECT_NE(missing.Err.find("codeprism-window"), std::string::npos) << missing.Err;

  for (std::string place : {"libexec/codeprism/", "bin/"}) {
    SCOPED_TRACE(place);
    std::string command = "mkdir -p '" + Dir + place + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string window = Write(place + "codeprism-window", "#!/bin/sh\necho \"started $0 $#\"\n");
    ASSERT_EQ(::chmod(window.c_str(), 0755), 0);
    TRun started = Run({}, program);
    EXPECT_EQ(started.Status, 0);
    EXPECT_EQ(started.Out, "started " + Dir + (place == "bin/" ? "bin/" : "bin/../libexec/codeprism/") +
                               "codeprism-window 0\n");
  }
}

// The page never replaces its own source, whichever name leads to it.
TEST_F(CodeprismTest, RefusesToWriteOverTheSource) {
  const std::string source = "begin end.";
  Write("x.pas", source);
  ASSERT_EQ(::symlink("x.pas", (Dir + "link.pas").c_str()), 0);
  ASSERT_EQ(::link((Dir + "x.pas").c_str(), (Dir + "hard.pas").c_str()), 0);
  ASSERT_EQ(::mkdir((Dir + "sub").c_str(), 0755), 0);
  for (const char* dest : {"x.pas", "./x.pas", "sub/../x.pas", "link.pas", "hard.pas"}) {
    SCOPED_TRACE(dest);
    TRun run = Run({"-f", "-o", dest, "x.pas"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, std::string("codeprism: ") + dest + ": The destination " + dest + " is the source file itself\n");
    EXPECT_EQ(Read(Dir + "x.pas"), source);
  }
}

// The tokens end at a zero byte: the page fails when anything but zero bytes follows one.
TEST_F(CodeprismTest, ZeroByteInTheSource) {
  const struct {
    const char* Name;
    std::string Source;
    int FailsOnLine;  // 0: converts
  } cases[] = {
      {"text after a zero byte", std::string("a\r\nb\0c d\r\n", 10), 2},
      {"only zero bytes after it", std::string("a\r\nb\0\0\0", 7), 0},
      {"a zero byte ends the source", std::string("a\0", 2), 0},
      // The read-ahead block is 64 KiB: the byte after the zero lies beyond the part the tokenizer read.
      {"text far behind", std::string("x\0\r\n", 4) + std::string(200000, '\0') + "y", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Write("z.pas", c.Source);
    ::unlink((Dir + "z_pas.HTM").c_str());
    TRun run = Run({"z.pas"});
    TRun dump = Run({"--dump-tokens", "z.pas"});
    if (c.FailsOnLine == 0) {
      EXPECT_EQ(run.Status, 0);
      EXPECT_EQ(dump.Status, 0);
      continue;
    }
    std::string message =
        "codeprism: z.pas: Zero byte before the end of the source on line " + std::to_string(c.FailsOnLine) + "\n";
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, message);
    EXPECT_NE(::access((Dir + "z_pas.HTM").c_str(), F_OK), 0);
    EXPECT_EQ(Run({"-o", "-", "z.pas"}).Out, "");
    EXPECT_EQ(dump.Status, 1);
    EXPECT_EQ(dump.Err, message);
    EXPECT_NE(dump.Out.find("\n0 "), std::string::npos) << "the tokens come first";
  }
}

// Every write is checked, and a failure names the file and the system's reason.
TEST_F(CodeprismTest, WriteFailuresNameTheFileAndTheReason) {
  Write("a.pas", "begin end.");
  TRun page = Run({"-o", "/dev/full", "a.pas"});
  EXPECT_EQ(page.Status, 1);
  EXPECT_EQ(page.Err, "codeprism: /dev/full: Stream write error: No space left on device\n");

  std::string out = Dir + ".out";
  for (std::vector<std::string> arguments : {std::vector<std::string>{"--dump-tokens", "a.pas"},
                                             std::vector<std::string>{"-o", "-", "a.pas"},
                                             std::vector<std::string>{"--help"}}) {
    SCOPED_TRACE(arguments[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(SpawnAndWait(CODEPRISM_PROGRAM, arguments, actions), 1);
    EXPECT_EQ(Read(out), "codeprism: standard output: Stream write error: No space left on device\n");
  }

  TRun missing = Run({"-o", "nowhere/a.HTM", "a.pas"});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_EQ(missing.Err, "codeprism: nowhere/a.HTM: Cannot create file nowhere/a.HTM: No such file or directory\n");
}

// A link to nothing is an existing destination: replaced only when asked to.
TEST_F(CodeprismTest, DanglingLinkCountsAsAnExistingPage) {
  Write("a.pas", "begin end.");
  ASSERT_EQ(::symlink("elsewhere.HTM", (Dir + "a_pas.HTM").c_str()), 0);
  TRun refused = Run({"a.pas"});
  EXPECT_EQ(refused.Status, 1);
  EXPECT_EQ(refused.Err, "codeprism: a.pas: a_pas.HTM exists; use --force to replace it\n");
  EXPECT_NE(::access((Dir + "elsewhere.HTM").c_str(), F_OK), 0);
  EXPECT_EQ(Run({"-f", "a.pas"}).Status, 0);
  EXPECT_NE(Read(Dir + "elsewhere.HTM"), "");
}
