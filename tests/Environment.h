// An environment variable set for the life of the object, and given back as it was (or
// unset) when it goes: for the tests' locales, search paths and passwords.
#pragma once

#include <cstdlib>
#include <string>

class TEnvironment {
public:
  TEnvironment(const char* AName, const std::string& Value) : FName(AName) {
    if (const char* old = std::getenv(AName)) FOld = old, FHadOld = true;
    ::setenv(AName, Value.c_str(), 1);
  }
  ~TEnvironment() {
    if (FHadOld)
      ::setenv(FName, FOld.c_str(), 1);
    else
      ::unsetenv(FName);
  }
  TEnvironment(const TEnvironment&) = delete;
  TEnvironment& operator=(const TEnvironment&) = delete;

private:
  const char* FName;
  std::string FOld;
  bool FHadOld = false;
};
