// Tests that involve text run in both code pages of the platform: a suite of TEST_P cases
// instantiated with INSTANTIATE_IN_BOTH_CODE_PAGES(Suite), whose fixture holds a
// TCodePageScope(GetParam()) before it makes any text, and spells its text with Text(u8"...").
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "CodePage.h"
#include "System.h"

namespace CodePageTesting {

// The code page for the life of the scope; the one before it afterwards.
class TCodePageScope {
public:
  explicit TCodePageScope(int CodePage) : FOld(System::DefaultSystemCodePage()) {
    System::SetDefaultSystemCodePage(CodePage);
  }
  ~TCodePageScope() { System::SetDefaultSystemCodePage(FOld); }
  TCodePageScope(const TCodePageScope&) = delete;
  TCodePageScope& operator=(const TCodePageScope&) = delete;

private:
  int FOld;
};

// UTF-8 text in the code page's bytes; every character of it must be one the code page has.
inline std::string Text(std::u8string_view Utf8) {
  std::string text;
  bool held = CodePage::TryUtf8ToText(std::string_view(reinterpret_cast<const char*>(Utf8.data()), Utf8.size()), text);
  EXPECT_TRUE(held) << "the code page lacks a character of the test's text";
  return text;
}

inline std::string CodePageName(const ::testing::TestParamInfo<int>& Info) {
  return Info.param == System::CP_UTF8 ? "UTF8" : "Windows1252";
}

inline bool IsUtf8() { return CodePage::IsUtf8(); }

}  // namespace CodePageTesting

#define INSTANTIATE_IN_BOTH_CODE_PAGES(Suite)                                                              \
  INSTANTIATE_TEST_SUITE_P(CodePages, Suite, ::testing::Values(1252, System::CP_UTF8), \
                           ::CodePageTesting::CodePageName)
