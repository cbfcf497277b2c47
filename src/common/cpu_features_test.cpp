/*
 * Checks how a table of variants is searched and listed, using two tables that differ only in what
 * the middle row's processor test answers. Each function returns its own row's name, so the string
 * that comes back shows which row was chosen.
 */
#include "common/cpu_features.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

namespace tokensurvey {
namespace {

// A table of the shape both searches use: a row this build lacks, one that
// asks the processor, and one that runs everywhere.
struct NameFunctions {
  std::string_view (*name)() = nullptr;
  // Built() compares a row's functions with an empty value through this; it is constexpr because
  // CallFirstRunning asks at compile time.
  constexpr bool operator==(const NameFunctions&) const = default;
};

std::string_view Asking() { return "asking"; }
std::string_view Everywhere() { return "everywhere"; }
bool Yes() { return true; }
bool No() { return false; }

constexpr std::array kRowsThatAskNo = {
    CpuVariant<NameFunctions>{"lacking", {}, nullptr, "not built: another architecture"},
    CpuVariant<NameFunctions>{"asking", {Asking}, No, "this processor says no"},
    CpuVariant<NameFunctions>{"everywhere", {Everywhere}, nullptr, ""},
};

constexpr std::array kRowsThatAskYes = {
    CpuVariant<NameFunctions>{"lacking", {}, nullptr, "not built: another architecture"},
    CpuVariant<NameFunctions>{"asking", {Asking}, Yes, "this processor says no"},
    CpuVariant<NameFunctions>{"everywhere", {Everywhere}, nullptr, ""},
};

std::string_view Call(const NameFunctions& functions) { return functions.name(); }

TEST(CpuVariantsTest, TheFirstRowThatIsBuiltAndRunsIsCalled) {
  // Row 0 is dropped at compile time, No turns row 1 down at run time, and row 2 has no test to
  // pass.
  EXPECT_EQ(CallFirstRunning<kRowsThatAskNo>(Call), "everywhere");
  EXPECT_EQ(CallFirstRunning<kRowsThatAskYes>(Call), "asking");
}

TEST(CpuVariantsTest, FirstRunningGivesTheFunctionsOfTheRowThatIsCalled) {
  EXPECT_EQ(FirstRunning<kRowsThatAskNo>().name(), "everywhere");
  EXPECT_EQ(FirstRunning<kRowsThatAskYes>().name(), "asking");
}

TEST(CpuVariantsTest, TheListSaysWhyARowCannotRun) {
  const std::vector<CpuVariant<NameFunctions>> no = ListCpuVariants(kRowsThatAskNo);
  // Stops the test here on a wrong size, before the rows are indexed.
  ASSERT_EQ(no.size(), 3U);
  EXPECT_FALSE(no[0].Built());
  EXPECT_EQ(no[0].missing, "not built: another architecture");
  EXPECT_EQ(no[1].missing, "this processor says no");
  EXPECT_EQ(no[2].missing, "");
  const std::vector<CpuVariant<NameFunctions>> yes = ListCpuVariants(kRowsThatAskYes);
  ASSERT_EQ(yes.size(), 3U);
  // Yes makes the list clear the reason this row was declared with.
  EXPECT_EQ(yes[1].missing, "");
  EXPECT_EQ(yes[1].name, "asking");
}

}  // namespace
}  // namespace tokensurvey
