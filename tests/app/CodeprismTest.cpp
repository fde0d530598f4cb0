// The command line program, run as a process of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <iterator>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

std::string Repeated(std::string_view Text, int Times) {
  std::string out;
  for (int i = 0; i < Times; ++i) out += Text;
  return out;
}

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
    std::filesystem::create_directories(std::filesystem::path(Dir + Name).parent_path());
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
    return RunWithInput(std::move(Arguments), "/dev/null", std::move(Program));
  }
  // The same with standard input read from Input, a file in the test's folder or a full path.
  TRun RunWithInput(std::vector<std::string> Arguments, const std::string& Input,
                    std::string Program = CODEPRISM_PROGRAM) {
    TRun run;
    std::string out = Dir + ".out", err = Dir + ".err";
    std::string input = Input[0] == '/' ? Input : Dir + Input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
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
      {{"--index", "a.pas"}, "codeprism: --index needs -d DIR\n" + Try},
      {{"-d", "out", "-o", "x.HTM", "a.pas"},
       "codeprism: -o names one page; with -d, -r or -j the pages are named for their sources\n" + Try},
      {{"-j", "0", "a.pas"}, "codeprism: invalid number of jobs '0' (1 to 1024)\n" + Try},
      {{"--charset", "x\">", "a.pas"}, "codeprism: invalid character set name 'x\">'\n" + Try},
      {{"--utf8", "--charset=utf-8", "a.pas"},
       "codeprism: --utf8 declares the page as utf-8; give --charset only without it\n" + Try},
      {{"--name", "n.pas", "a.pas", "b.pas"}, "codeprism: --name names one source, but several were given\n" + Try},
      {{"-", "-"}, "codeprism: standard input ('-') can be read once\n" + Try},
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
}

// A form file in its text form converts as its own bytes with the form keywords, also as
// .lfm; a form file that holds neither form still fails. Standard input is told by its bytes.
TEST_F(CodeprismTest, TextFormsAndStandardInput) {
  const std::string text = "\xEF\xBB\xBF\r\ninherited Form1: TForm1\r\n  Caption = 'a<b' { not a comment }\r\nend\r\n";
  const std::string body = "\xEF\xBB\xBF\r\ninherited Form1: TForm1\r\n  Caption = 'a&lt;b' "
                           "<FONT COLOR=\"#000080\"><I>{ not a comment }</I></FONT>\r\n<B>end</B></PRE>";
  for (const char* name : {"text.dfm", "Text.LFM"}) {
    SCOPED_TRACE(name);
    Write(name, text);
    TRun run = Run({"-o", "-", name});
    EXPECT_EQ(run.Status, 0);
    EXPECT_NE(run.Out.find(body), std::string::npos) << run.Out;
  }
  Write("junk.dfm", "unit junk;\r\n");
  TRun junk = Run({"junk.dfm"});
  EXPECT_EQ(junk.Status, 1);
  EXPECT_EQ(junk.Err, "codeprism: junk.dfm: Invalid stream format\n");

  // Standard input: titled stdin or --name, keywords by the name, a binary form by its bytes.
  Write("unit1.pas", "inherited");
  TRun piped = RunWithInput({"-"}, "unit1.pas");
  EXPECT_EQ(piped.Status, 0);
  EXPECT_NE(piped.Out.find("<TITLE>File: stdin</TITLE>"), std::string::npos);
  EXPECT_NE(piped.Out.find("<PRE>\r\n<B>inherited</B></PRE>"), std::string::npos);
  EXPECT_EQ(RunWithInput({"-j", "2", "-"}, "unit1.pas").Out, piped.Out);
  TRun named = RunWithInput({"--name", "dir/form.lfm", "-o", "named.HTM", "-"}, "unit1.pas");
  EXPECT_EQ(named.Status, 1);
  EXPECT_EQ(named.Err, "codeprism: -: Invalid stream format\n");
  Write("form.txt", text);
  named = RunWithInput({"--name", "dir/form.lfm", "-o", "named.HTM", "-"}, "form.txt");
  EXPECT_EQ(named.Status, 0);
  std::string page = Read(Dir + "named.HTM");
  EXPECT_NE(page.find("<TITLE>File: form.lfm</TITLE>"), std::string::npos);
  EXPECT_NE(page.find(body), std::string::npos);
  Write("Form1.bin", Read(VERR_TEST_DATA "/form1.dfm"));
  TRun binary = RunWithInput({"-"}, "Form1.bin");
  EXPECT_EQ(binary.Status, 0);
  EXPECT_NE(binary.Out.find("<B>object</B> Form1: TForm1\r\n"), std::string::npos) << binary.Out;

  // With several sources --name names standard input's page only, one after another or in a tree.
  Write("b.pas", "begin");
  for (std::vector<std::string> arguments : {std::vector<std::string>{"-f", "--name", "f.dfm", "b.pas", "-"},
                                             std::vector<std::string>{"-f", "--name", "f.dfm", "-d", "out", "b.pas", "-"}}) {
    SCOPED_TRACE(arguments.size());
    TRun both = RunWithInput(arguments, "form.txt");
    EXPECT_EQ(both.Status, 0) << both.Err;
    std::string folder = arguments.size() > 5 ? "out/" : "";
    std::string mine = Read(Dir + folder + "b_pas.HTM");
    EXPECT_NE(mine.find("<TITLE>File: b.pas</TITLE>"), std::string::npos);
    EXPECT_NE(mine.find("<PRE>\r\n<B>begin</B></PRE>"), std::string::npos) << "Pascal keywords for b.pas";
    std::string input = folder.empty() ? both.Out : Read(Dir + "out/f_dfm.HTM");
    EXPECT_NE(input.find("<TITLE>File: f.dfm</TITLE>"), std::string::npos) << input;
    EXPECT_NE(input.find(body), std::string::npos);
  }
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

namespace {

// The pages under Folder, relative to it.
std::set<std::string> PagesUnder(const std::string& Folder) {
  std::set<std::string> pages;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder))
    if (entry.is_regular_file()) pages.insert(std::filesystem::relative(entry.path(), Folder).string());
  return pages;
}

}  // namespace

// Folders keep their structure under -d; a file source lands at the page name; every page is
// the one a single conversion makes; only sources are taken from folders.
TEST_F(CodeprismTest, TreeKeepsTheStructure) {
  Write("src/a/b/unit1.pas", "unit unit1;");
  Write("src/X.PAS", "begin end.");
  Write("src/readme.txt", "not a source");
  Write("src/sub/Form.DFM", "object F: TF\r\nend\r\n");
  Write("src/sub/p.lpr", "program p;");
  Write("file.pp", "x");
  TRun run = Run({"-r", "-d", "out", "src", "file.pp"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "codeprism: 5 sources, 51 bytes: 5 converted, 0 failed\n");
  EXPECT_EQ(PagesUnder(Dir + "out"), (std::set<std::string>{"a/b/unit1_pas.HTM", "X_PAS.HTM", "sub/Form_DFM.HTM",
                                                            "sub/p_lpr.HTM", "file_pp.HTM"}));
  EXPECT_EQ(Read(Dir + "out/a/b/unit1_pas.HTM"), Run({"-o", "-", "src/a/b/unit1.pas"}).Out);
  EXPECT_NE(Read(Dir + "out/sub/Form_DFM.HTM").find("<B>object</B> F: TF"), std::string::npos);
  // The same run again replaces nothing without --force, and that is no failure; with it, the same pages.
  Write("out/X_PAS.HTM", "mine");
  TRun again = Run({"-r", "-d", "out", "src", "file.pp"});
  EXPECT_EQ(again.Status, 0);
  EXPECT_EQ(again.Err, "codeprism: 5 sources, 51 bytes: 0 converted, 5 kept (pages of an earlier run; --force "
                       "replaces them, --update those older than their sources), 0 failed\n");
  EXPECT_EQ(Read(Dir + "out/X_PAS.HTM"), "mine");
  EXPECT_EQ(Run({"-f", "-j", "1", "-r", "-d", "out", "src", "file.pp"}).Status, 0);
  EXPECT_EQ(Read(Dir + "out/a/b/unit1_pas.HTM"), Run({"-o", "-", "src/a/b/unit1.pas"}).Out);
  // Without -r a folder is refused; without -d the pages go beside the sources.
  TRun folder = Run({"-j", "2", "src"});
  EXPECT_EQ(folder.Status, 1);
  EXPECT_EQ(folder.Err, "codeprism: src: is a folder; use -r to convert the sources in it\n"
                        "codeprism: 0 sources, 0 bytes: 0 converted, 1 failed\n");
  EXPECT_EQ(Run({"-r", "src"}).Status, 0);
  EXPECT_EQ(Read(Dir + "src/a/b/unit1_pas.HTM"), Read(Dir + "out/a/b/unit1_pas.HTM"));
}

// Two sources never share a page, also where names differ only in case; the second is
// refused with both named, and the rest converts.
TEST_F(CodeprismTest, TreeRefusesSharedPages) {
  Write("one/a.pas", "1");
  Write("two/A.pas", "2");
  Write("two/b.pas", "b");
  Write("c\xC3\x84.pas", "3");
  Write("c\xC3\xA4.pas", "4");
  // A source reached again (a folder and a file in it, a folder by two paths) is taken once.
  TRun run = Run({"-r", "-d", "out", "one", "two", "c\xC3\x84.pas", "c\xC3\xA4.pas", "two/b.pas", "./two/../two"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err,
            "codeprism: two/A.pas: its page out/A_pas.HTM is the page of one/a.pas\n"
            "codeprism: c\xC3\xA4.pas: its page out/c\xC3\xA4_pas.HTM is the page of c\xC3\x84.pas\n"
            "codeprism: 5 sources, 5 bytes: 3 converted, 2 failed\n");
  EXPECT_EQ(PagesUnder(Dir + "out"), (std::set<std::string>{"a_pas.HTM", "b_pas.HTM", "c\xC3\x84_pas.HTM"}));
  EXPECT_NE(Read(Dir + "out/a_pas.HTM").find("<PRE>\r\n1</PRE>"), std::string::npos);
  // Beside the sources too: unit.pas and unit.pasx both make unit_pas.HTM.
  Write("u/unit.pas", "x");
  Write("u/unit.pasx", "y");
  TRun beside = Run({"-j", "2", "u/unit.pas", "u/./unit.pasx"});
  EXPECT_EQ(beside.Status, 1);
  EXPECT_NE(beside.Err.find("codeprism: u/./unit.pasx: its page u/./unit_pas.HTM is the page of u/unit.pas\n"),
            std::string::npos)
      << beside.Err;
}

// Whatever goes wrong with one source is said, listed in the index with its reason, and the
// rest converts; the index links every page; the output folder inside the tree is skipped.
TEST_F(CodeprismTest, TreeFailuresAndIndex) {
  Write("src/good.pas", "begin end.");
  Write("src/bad.pas", "x := 'open");
  Write("src/caf\xE9.pas", "x");
  Write("src/deep/er/u<1>.pas", "y");
  Write("src/empty/notes.txt", "none");
  ASSERT_EQ(::symlink("nowhere.pas", (Dir + "src/gone.pas").c_str()), 0);
  ASSERT_EQ(::symlink("..", (Dir + "src/deep/loop").c_str()), 0);
  // Links met in the folders are followed with -R only.
  TRun plain = Run({"-r", "-d", "src/plain", "src"});
  EXPECT_EQ(plain.Status, 1);
  EXPECT_EQ(plain.Err,
            "codeprism: src/plain: the output folder, not walked\n"
            "codeprism: 2 links in the folders not followed (-R follows them)\n"
            "codeprism: src/bad.pas: Invalid string constant on line 1\n"
            "codeprism: 4 sources, 22 bytes: 3 converted, 1 failed\n");
  TRun run = Run({"-R", "--index", "-d", "src/html", "src", "src/empty"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err,
            "codeprism: src/html: the output folder, not walked\n"
            "codeprism: src/bad.pas: Invalid string constant on line 1\n"
            "codeprism: src/deep/loop: a link that loops: the folder holds itself\n"
            "codeprism: src/gone.pas: No such file or directory\n"
            "codeprism: src/empty: no sources in this folder (.pas .dpr .dpk .dfm .pp .inc .lpr .lfm)\n"
            "codeprism: 4 sources, 22 bytes: 3 converted, 4 failed\n");
  std::string index = Read(Dir + "src/html/index.html");
  EXPECT_NE(index.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(index.find("<p>3 pages, 4 failures.</p>"), std::string::npos) << index;
  // Every link leads to a page that exists; a name in another code page is escaped.
  std::regex link("<a href=\"([^\"]*)\">([^<]*)</a>");
  std::set<std::string> links;
  for (auto it = std::sregex_iterator(index.begin(), index.end(), link); it != std::sregex_iterator(); ++it) {
    std::string href = (*it)[1], decoded;
    for (std::size_t i = 0; i < href.size(); ++i) {
      if (href[i] != '%') {
        decoded += href[i];
        continue;
      }
      decoded += static_cast<char>(std::stoi(href.substr(i + 1, 2), nullptr, 16));
      i += 2;
    }
    EXPECT_EQ(::access((Dir + "src/html/" + decoded).c_str(), R_OK), 0) << decoded;
    links.insert(href + " " + std::string((*it)[2]));
  }
  EXPECT_EQ(links, (std::set<std::string>{"caf%E9_pas.HTM src/caf\\xE9.pas", "deep/er/u%3C1%3E_pas.HTM src/deep/er/u&lt;1&gt;.pas",
                                          "good_pas.HTM src/good.pas"}));
  EXPECT_NE(index.find("<tr><td>src/bad.pas</td><td>Invalid string constant on line 1</td></tr>"), std::string::npos);
  EXPECT_NE(index.find("<tr><td>src/empty</td><td>no sources in this folder"), std::string::npos);
}

// A page that cannot be made or written is told as a single conversion tells it: the page
// named, with the system's reason; a link to nothing beside the source is an existing page.
TEST_F(CodeprismTest, TreeFailuresNameThePage) {
  Write("src/sub/x.pas", "x");
  Write("src/y.pas", "y");
  Write("out/sub", "a file where a folder should be");
  Write("src/z.pas", "z");
  ASSERT_EQ(::symlink("/dev/full", (Dir + "out/y_pas.HTM").c_str()), 0);
  ASSERT_EQ(::link((Dir + "src/z.pas").c_str(), (Dir + "out/z_pas.HTM").c_str()), 0);
  TRun run = Run({"-f", "-r", "-d", "out", "src"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err,
            "codeprism: out/sub/x_pas.HTM: Cannot create file out/sub/x_pas.HTM: out/sub is not a folder\n"
            "codeprism: out/y_pas.HTM: Cannot create file out/y_pas.HTM: a link, which may lead out of the output folder\n"
            "codeprism: out/z_pas.HTM: The destination out/z_pas.HTM is the source file itself\n"
            "codeprism: 3 sources, 3 bytes: 0 converted, 3 failed\n");
  EXPECT_EQ(Read(Dir + "src/z.pas"), "z");
  ASSERT_EQ(::symlink("elsewhere.HTM", (Dir + "src/y_pas.HTM").c_str()), 0);
  TRun beside = Run({"-j", "2", "src/y.pas"});
  EXPECT_EQ(beside.Status, 0);
  EXPECT_EQ(beside.Err, "codeprism: 1 source, 1 byte: 0 converted, 1 kept (pages of an earlier run; --force "
                        "replaces them, --update those older than their sources), 0 failed\n");
  EXPECT_NE(::access((Dir + "src/elsewhere.HTM").c_str(), F_OK), 0);
}

// --css=FILE with -d: the stylesheet is written inside the folder once, and each page links
// it by a path relative to itself; an existing stylesheet is kept.
TEST_F(CodeprismTest, TreeLinksOneStyleSheet) {
  Write("src/a.pas", "a");
  Write("src/sub/b.pas", "b");
  TRun run = Run({"-r", "-d", "out", "--css=css/style.css", "--line-numbers", "src"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(Read(Dir + "out/css/style.css").find(".kw {"), std::string::npos);
  EXPECT_NE(Read(Dir + "out/a_pas.HTM").find("HREF=\"css/style.css\""), std::string::npos);
  EXPECT_NE(Read(Dir + "out/sub/b_pas.HTM").find("HREF=\"../css/style.css\""), std::string::npos);
  Write("mine.css", "mine");
  EXPECT_EQ(Run({"--css=../mine.css", "-o", "out/page.HTM", "src/a.pas"}).Status, 0);
  EXPECT_EQ(Read(Dir + "mine.css"), "mine");
  EXPECT_NE(Read(Dir + "out/page.HTM").find("HREF=\"../../mine.css\""), std::string::npos);
}

// On a terminal one question covers every existing page; no keeps them all and is no failure.
TEST_F(CodeprismTest, TreeAsksOnceOnATerminal) {
  Write("src/a.pas", "a");
  Write("src/b.pas", "b");
  Write("src/c.pas", "c");
  Write("out/a_pas.HTM", "mine");
  Write("out/b_pas.HTM", "mine");
  TRun no = RunOnTerminal({"-r", "-d", "out", "src"}, "n\n");
  EXPECT_EQ(no.Status, 0);
  EXPECT_NE(no.Err.find("codeprism: Overwrite the 2 existing pages in out? [y/N] "), std::string::npos) << no.Err;
  EXPECT_NE(no.Err.find("codeprism: 3 sources, 3 bytes: 1 converted, 2 kept as they were, 0 failed"), std::string::npos)
      << no.Err;
  EXPECT_EQ(Read(Dir + "out/a_pas.HTM"), "mine");
  EXPECT_NE(Read(Dir + "out/c_pas.HTM"), "");
  TRun yes = RunOnTerminal({"-r", "-d", "out", "src"}, "y\n");
  EXPECT_EQ(yes.Status, 0);
  EXPECT_NE(yes.Err.find("Overwrite the 3 existing pages in out? [y/N] "), std::string::npos) << yes.Err;
  EXPECT_EQ(Read(Dir + "out/a_pas.HTM"), Run({"-o", "-", "src/a.pas"}).Out);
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

// A large page, written into its new file as it grows, is the page that goes to standard
// output in one write.
TEST_F(CodeprismTest, LargePageIsThePageInOneWrite) {
  Write("big.pas", Repeated("begin x := '<&>'; { \"c\" } end;\r\n", 40000));
  EXPECT_EQ(Run({"big.pas"}).Status, 0);
  std::string page = Read(Dir + "big_pas.HTM");
  EXPECT_GT(page.size(), std::size_t{2} << 20);
  EXPECT_EQ(page, Run({"-o", "-", "big.pas"}).Out);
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
      // A page larger than the pieces a new file is written in: most of it is written already.
      {"text after a zero byte in a large page", Repeated("x;\r\n", 100000) + std::string("\0y", 2), 100001},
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

// A re-run keeps the pages that exist and links them in the index as kept; --update replaces
// only those older than their sources, as make would.
TEST_F(CodeprismTest, TreeRerunsKeepAndUpdatePages) {
  Write("src/a.pas", "a");
  Write("src/b.pas", "b");
  Write("src/f.lfm", "object F: TF\r\nend\r\n");
  TRun first = Run({"-r", "--index", "-d", "out", "src"});
  EXPECT_EQ(first.Status, 0) << first.Err;
  EXPECT_EQ(first.Err, "codeprism: 3 sources, 21 bytes: 3 converted, 0 failed\n");
  EXPECT_NE(Read(Dir + "out/f_lfm.HTM").find("<B>object</B> F: TF"), std::string::npos);
  Write("out/a_pas.HTM", "mine");
  TRun again = Run({"-r", "--index", "-d", "out", "src"});
  EXPECT_EQ(again.Status, 0);
  EXPECT_EQ(Read(Dir + "out/a_pas.HTM"), "mine");
  std::string index = Read(Dir + "out/index.html");
  EXPECT_NE(index.find("<p>3 pages (3 kept from an earlier run), 0 failures.</p>"), std::string::npos) << index;
  EXPECT_NE(index.find("<li><a href=\"a_pas.HTM\">src/a.pas</a> <span class=\"kept\">(kept)</span></li>"),
            std::string::npos);

  // Pages newer than their sources stay; an older one is made again.
  auto age = [&](const std::string& Name, int Seconds) {
    struct timespec times[2] = {{Seconds, 0}, {Seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (Dir + Name).c_str(), times, 0), 0);
  };
  age("src/a.pas", 2000000000);
  age("src/b.pas", 1000000000);
  age("out/b_pas.HTM", 1000000000);  // as new as its source: up to date
  TRun update = Run({"-r", "--update", "-d", "out", "src"});
  EXPECT_EQ(update.Status, 0);
  EXPECT_EQ(update.Err, "codeprism: 3 sources, 21 bytes: 1 converted, 2 up to date, 0 failed\n");
  EXPECT_EQ(Read(Dir + "out/a_pas.HTM"), Run({"-o", "-", "src/a.pas"}).Out);
  EXPECT_EQ(Run({"-f", "-u", "src/a.pas"}).Status, 2);
  // One source: an up-to-date page is left as it is, an older one replaced without asking.
  Write("one.pas", "x");
  Write("one_pas.HTM", "mine");
  EXPECT_EQ(Run({"-u", "one.pas"}).Status, 0);
  EXPECT_EQ(Read(Dir + "one_pas.HTM"), "mine");
  age("one_pas.HTM", 1000000000);
  EXPECT_EQ(Run({"--update", "one.pas"}).Status, 0);
  EXPECT_EQ(Read(Dir + "one_pas.HTM"), Run({"-o", "-", "one.pas"}).Out);
}

// In a folder of the run's own, a pipe, a socket or a device where a page or the index goes is
// refused at once, and the rest converts.
TEST_F(CodeprismTest, TreeRefusesPipesWherePagesGo) {
  Write("src/a.pas", "a");
  Write("src/b.pas", "b");
  ASSERT_EQ(::mkdir((Dir + "out").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((Dir + "out/a_pas.HTM").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((Dir + "out/index.html").c_str(), 0644), 0);
  TRun run = Run({"-f", "-r", "--index", "-d", "out", "src"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err,
            "codeprism: out/a_pas.HTM: Cannot create file out/a_pas.HTM: a named pipe, not a file for a page\n"
            "codeprism: out/index.html: Cannot create file out/index.html: a named pipe, not a file for a page\n"
            "codeprism: 2 sources, 2 bytes: 1 converted, 1 failed\n");
  EXPECT_NE(Read(Dir + "out/b_pas.HTM"), "");
}

// Names reach the terminal with their control characters escaped.
TEST_F(CodeprismTest, MessagesEscapeControlCharacters) {
  Write("src/\x1B[31mred\x07.pas", "x := 'open");
  Write("one\x1B]0;title\x07.pas", "x := 'open");
  TRun tree = Run({"-r", "-d", "out", "src"});
  EXPECT_EQ(tree.Status, 1);
  EXPECT_EQ(tree.Err, "codeprism: src/\\x1B[31mred\\x07.pas: Invalid string constant on line 1\n"
                      "codeprism: 1 source, 10 bytes: 0 converted, 1 failed\n");
  TRun one = Run({"one\x1B]0;title\x07.pas", "missing\xC2\x9B" "2J.pas"});
  EXPECT_EQ(one.Status, 1);
  EXPECT_EQ(one.Err, "codeprism: one\\x1B]0;title\\x07.pas: Invalid string constant on line 1\n"
                     "codeprism: missing\\xC2\\x9B2J.pas: Cannot open file missing\\xC2\\x9B2J.pas: No such file or "
                     "directory\n");
  // Letters of UTF-8 and of other code pages stay as they are.
  EXPECT_EQ(Run({"caf\xC3\xA9\xC4\x80\xE9.pas"}).Err,
            "codeprism: caf\xC3\xA9\xC4\x80\xE9.pas: Cannot open file caf\xC3\xA9\xC4\x80\xE9.pas: No such file or directory\n");
}

// A relative stylesheet that would lie outside the output folder is refused before anything is written.
TEST_F(CodeprismTest, TreeRefusesAStyleSheetOutsideTheFolder) {
  Write("src/a.pas", "a");
  for (const char* css : {"../../x.css", "..", "a/../../x.css"}) {
    SCOPED_TRACE(css);
    TRun run = Run({"-r", "-d", "html/out", std::string("--css=") + css, "src"});
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, "codeprism: --css=" + std::string(css) +
                           " lies outside the output folder html/out (with -d, a relative FILE is taken inside it)\n" + Try);
    EXPECT_NE(::access((Dir + "html").c_str(), F_OK), 0);
  }
  // A link on the way out is refused too.
  ASSERT_EQ(::mkdir((Dir + "out").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((Dir + "elsewhere").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("../elsewhere", (Dir + "out/css").c_str()), 0);
  TRun linked = Run({"-r", "-d", "out", "--css=css/x.css", "src"});
  EXPECT_EQ(linked.Status, 1);
  EXPECT_EQ(linked.Err, "codeprism: out/css/x.css: Cannot create file out/css/x.css: out/css is a link\n");
  EXPECT_NE(::access((Dir + "elsewhere/x.css").c_str(), F_OK), 0);
  EXPECT_EQ(Run({"-r", "-d", "out", "--css=a/./../x.css", "src"}).Status, 0);
}

// --verbatim shows the source as it is: lines of any length, CR-only line ends, zero bytes.
TEST_F(CodeprismTest, VerbatimTakesWhatTheDefaultPageRefuses) {
  std::string longLine = "x := 1;" + std::string(9000, ' ') + "y;\r\n";
  Write("long.pas", longLine + longLine);
  std::string crOnly;
  for (int i = 0; i < 600; ++i) crOnly += "  a := b;\r";
  Write("cr.pas", crOnly + std::string("\0z", 2));
  EXPECT_EQ(Run({"-o", "-", "long.pas"}).Err, "codeprism: long.pas: Line too long on line 1\n");
  for (const char* source : {"long.pas", "cr.pas"}) {
    SCOPED_TRACE(source);
    TRun run = Run({"--verbatim", "--tab-size=8", "-o", "-", source});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("</PRE>"), std::string::npos);
  }
  EXPECT_NE(Run({"--verbatim", "-o", "-", "cr.pas"}).Out.find("&#9216;z"), std::string::npos);
  TRun usage = Run({"--tab-size=4", "cr.pas"});
  EXPECT_EQ(usage.Status, 2);
  EXPECT_EQ(usage.Err, "codeprism: --tab-size needs --verbatim\n" + Try);
}

// --xref links the units of uses clauses to their pages (the nearest first, any case), gives
// each page an outline of its routines and types, and lists the units by name in the index.
// A unit whose source fails has no page, and no link.
TEST_F(CodeprismTest, TreeCrossReferences) {
  Write("src/app/main.pas", "program Main;\r\nuses\r\n  Tools, {$IFDEF X} Other, {$ENDIF} Lib.Core, Missing, Broken;\r\n"
                            "type\r\n  TFoo = class(TObject)\r\n    procedure Bar;\r\n  end;\r\n  TProc = procedure of object;\r\n"
                            "procedure TFoo.Bar;\r\nbegin\r\nend;\r\nfunction Twice(X: Integer): Integer; forward;\r\n"
                            "begin\r\nend.\r\n");
  Write("src/app/TOOLS.PAS", "unit Tools;\r\ninterface\r\nimplementation\r\nend.\r\n");
  Write("src/tools.pp", "unit Tools;\r\nend.\r\n");
  Write("src/other.pas", "unit Other;\r\nend.\r\n");
  Write("src/lib/lib.core.pas", "unit Lib.Core;\r\nend.\r\n");
  Write("src/broken.pas", "unit Broken;\r\nconst S = 'open\r\nend.\r\n");
  TRun run = Run({"--xref", "--index", "-r", "-d", "out", "src"});
  EXPECT_EQ(run.Status, 1) << run.Err;
  EXPECT_NE(run.Err.find("broken.pas: Invalid string constant on line 2\n"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("codeprism: 3 of 5 units named in uses clauses (60 %) link to their pages\n"), std::string::npos)
      << run.Err;
  std::string page = Read(Dir + "out/app/main_pas.HTM");
  EXPECT_NE(page.find("  <A HREF=\"TOOLS_PAS.HTM\">Tools</A>, <FONT COLOR=\"#000080\"><I>{$IFDEF X}</I></FONT> "
                      "<A HREF=\"../other_pas.HTM\">Other</A>, <FONT COLOR=\"#000080\"><I>{$ENDIF}</I></FONT> "
                      "<A HREF=\"../lib/lib.core_pas.HTM\">Lib.Core</A>, Missing, Broken;"),
            std::string::npos)
      << page;
  // A page of an earlier run is still a page to link to.
  Write("out/broken_pas.HTM", "<HTML></HTML>");
  run = Run({"--xref", "-f", "-r", "-d", "out", "src"});
  EXPECT_NE(Read(Dir + "out/app/main_pas.HTM").find("<A HREF=\"../broken_pas.HTM\">Broken</A>;"), std::string::npos);
  std::filesystem::remove(Dir + "out/broken_pas.HTM");
  run = Run({"--xref", "--index", "-f", "-r", "-d", "out", "src"});
  EXPECT_NE(page.find("<UL CLASS=\"outline\">\r\n<LI>type <A HREF=\"#L5\">TFoo</A></LI>\r\n"
                      "<LI>type <A HREF=\"#L8\">TProc</A></LI>\r\n<LI>procedure <A HREF=\"#L9\">TFoo.Bar</A></LI>\r\n"
                      "<LI>function <A HREF=\"#L12\">Twice</A></LI>\r\n</UL>\r\n<PRE>"),
            std::string::npos)
      << page;
  for (const char* line : {"5", "8", "9", "12"})
    EXPECT_NE(page.find("<A ID=\"L" + std::string(line) + "\"></A>"), std::string::npos) << line;
  std::string index = Read(Dir + "out/index.html");
  std::size_t units = index.find("<h2 id=\"units\">Units</h2>");
  ASSERT_NE(units, std::string::npos) << index;
  EXPECT_LT(index.find(">lib.core</a>", units), index.find(">other</a>", units));
  EXPECT_LT(index.find(">other</a>", units), index.find(">TOOLS</a>", units));
  EXPECT_EQ(Run({"--xref", "src/tools.pp"}).Status, 2);
}
