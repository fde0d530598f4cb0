// System: the unit sections of modules, run forwards on the first load and backwards on
// the last unload.
#include "System.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

std::string Log;
bool FailInB = false;

void InitA() { Log += "+A "; }
void DoneA() { Log += "-A "; }
void InitB() {
  if (FailInB) throw std::runtime_error("B failed");
  Log += "+B ";
}
void DoneB() { Log += "-B "; }
void InitC() { Log += "+C "; }
void DoneC() { Log += "-C "; }

constexpr System::TUnitSection BaseUnits[] = {{"A", &InitA, &DoneA}, {"Quiet"}, {"B", &InitB, &DoneB}};
const System::TPackageInfoTable& BaseInfo() {
  static constexpr System::TPackageInfoTable info{"base", {}, BaseUnits};
  return info;
}

constexpr System::TPackageInfoProc TopRequires[] = {&BaseInfo};
constexpr System::TUnitSection TopUnits[] = {{"C", &InitC, &DoneC}};
const System::TPackageInfoTable& TopInfo() {
  static constexpr System::TPackageInfoTable info{"top", TopRequires, TopUnits};
  return info;
}

}  // namespace

TEST(SystemTest, SectionsRunOnceForwardsAndBackwardsAfterTheModulesRequired) {
  Log.clear();
  System::PackageLoad(TopInfo());
  System::PackageLoad(TopInfo());  // loaded already: nothing runs again
  EXPECT_EQ(Log, "+A +B +C ");
  EXPECT_EQ(System::PackageLoadCount(TopInfo()), 2);
  EXPECT_EQ(System::PackageLoadCount(BaseInfo()), 1);
  System::PackageUnload(TopInfo());
  EXPECT_EQ(Log, "+A +B +C ");
  System::PackageUnload(TopInfo());
  EXPECT_EQ(Log, "+A +B +C -C -B -A ");
  EXPECT_EQ(System::PackageLoadCount(BaseInfo()), 0);
  System::PackageUnload(TopInfo());  // not loaded: left alone
  EXPECT_EQ(Log, "+A +B +C -C -B -A ");

  // A later load starts afresh.
  Log.clear();
  {
    System::TInitialization units(TopInfo());
    EXPECT_EQ(Log, "+A +B +C ");
  }
  EXPECT_EQ(Log, "+A +B +C -C -B -A ");
}

TEST(SystemTest, AFailingInitializationUndoesWhatTheLoadDid) {
  Log.clear();
  FailInB = true;
  EXPECT_THROW(System::PackageLoad(TopInfo()), std::runtime_error);
  FailInB = false;
  // A was finalized, C never started, and neither module counts as loaded.
  EXPECT_EQ(Log, "+A -A ");
  EXPECT_EQ(System::PackageLoadCount(TopInfo()), 0);
  EXPECT_EQ(System::PackageLoadCount(BaseInfo()), 0);
  Log.clear();
  System::PackageLoad(TopInfo());
  EXPECT_EQ(Log, "+A +B +C ");
  System::PackageUnload(TopInfo());
}
