#include "Classes.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

using namespace Classes;

namespace {
std::string TempPath(const char* name) { return ::testing::TempDir() + name; }
}  // namespace

TEST(Classes, FileStreamCreateWriteReadSeek) {
  std::string path = TempPath("classes_file.bin");
  {
    TFileStream out(path, fmCreate);
    out.WriteBuffer("hello world");
    EXPECT_EQ(out.Size(), 11);
  }
  TFileStream in(path, fmOpenRead);
  char buffer[32] = {};
  EXPECT_EQ(in.Read(buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(in.Seek(-2, soCurrent), 3);
  EXPECT_EQ(in.Read(buffer, 32), 8);
  EXPECT_EQ(std::string(buffer, 8), "lo world");
  EXPECT_THROW(in.ReadBuffer(buffer, 1), EReadError);
  std::remove(path.c_str());
}

TEST(Classes, FileStreamErrorsNameTheFile) {
  try {
    TFileStream("/nonexistent-dir/x.htm", fmCreate);
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file /nonexistent-dir/x.htm");
  }
  try {
    TFileStream("/nonexistent-dir/x.pas", fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file /nonexistent-dir/x.pas");
  }
}

TEST(Classes, WriteBufferReportsShortWrite) {
  TFileStream full("/dev/full", fmOpenWrite);
  try {
    full.WriteBuffer("x");
    FAIL();
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message(), "Stream write error");
  }
}

TEST(Classes, ReadGathersTheShortReadsOfAPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    for (char c : std::string("abcdef")) {
      ASSERT_EQ(::write(fds[1], &c, 1), 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::close(fds[1]);
  });
  THandleStream in(fds[0]);
  char buffer[16];
  EXPECT_EQ(in.Read(buffer, 4), 4);
  EXPECT_EQ(in.Read(buffer + 4, 16), 2);
  EXPECT_EQ(std::string(buffer, 6), "abcdef");
  EXPECT_EQ(in.Seek(0, soCurrent), -1);
  writer.join();
  ::close(fds[0]);
}

TEST(Classes, MemoryStream) {
  TMemoryStream m;
  m.WriteBuffer("abc");
  m.SetPosition(1);
  m.WriteBuffer("XYZ");
  EXPECT_EQ(m.DataString(), "aXYZ");
  m.SetPosition(0);
  char buffer[8];
  EXPECT_EQ(m.Read(buffer, 8), 4);
  EXPECT_EQ(m.Seek(-1, soBeginning), -1);
  m.SetSize(2);
  EXPECT_EQ(m.DataString(), "aX");
  EXPECT_EQ(m.Position(), 2);
}

TEST(Classes, StringListIndexOfIgnoresCase) {
  TStringList list;
  list.Add("object");
  list.Add("end");
  list.Add("End");
  EXPECT_EQ(list.IndexOf("END"), 1);
  EXPECT_EQ(list.IndexOf("Object"), 0);
  EXPECT_EQ(list.IndexOf("ends"), -1);
  EXPECT_EQ(list.IndexOf(""), -1);
  EXPECT_EQ(list.Text(), "object\r\nend\r\nEnd\r\n");
}

TEST(Classes, StringListRefusesIndexesOutsideTheList) {
  TStringList list;
  list.Insert(0, "b");
  list.Insert(0, "a");
  list.Insert(2, "c");
  list.Delete(1);
  EXPECT_EQ(list.Text(), "a\r\nc\r\n");
  for (int index : {-1, 2, 1000}) {
    SCOPED_TRACE(index);
    try {
      list.Delete(index);
      ADD_FAILURE() << "deleted";
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(index) + ")");
    }
    EXPECT_THROW(list[index], EStringListError);
  }
  EXPECT_THROW(list.Insert(3, "x"), EStringListError);
  EXPECT_THROW(list.Insert(-1, "x"), EStringListError);
  EXPECT_EQ(list.Count(), 2);
}

TEST(Classes, ReadReportsAFailingDeviceInsteadOfAnEnd) {
  int folder = ::open(::testing::TempDir().c_str(), O_RDONLY);
  ASSERT_GE(folder, 0);
  THandleStream in(folder);
  char buffer[8];
  EXPECT_THROW(in.Read(buffer, sizeof buffer), EReadError);
  ::close(folder);
}
