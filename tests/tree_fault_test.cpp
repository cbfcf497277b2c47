// Every call the run makes of its tree failed in turn, in-process, with the
// whole outcome checked byte for byte against the one fault table's oracle
// (support/fault_table.h): each open, listing, read, stamp, read again and
// close, with each error that matters, once and from there on.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "support/fault_table.h"
#include "support/report_check.h"

namespace tokensurvey::testing {
namespace {

TEST(TreeFaultTest, TheCleanRunGivesTheWholeReport) {
  for (const bool console : {true, false}) {
    const Outcome run = RunFaultTree({}, console);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(SameBytes(run.output, FaultTreeReport()));
  }
}

// The table holds every method of the tree interface: a method the run
// stopped calling would leave its failures untested unseen.
TEST(TreeFaultTest, TheCleanRunCallsEveryMethodThatCanFail) {
  std::vector<std::size_t> calls(kTreeMethods);
  for (const FaultCase& c : FaultCases()) ++calls[static_cast<std::size_t>(c.call.method)];
  for (std::size_t method = 0; method < kTreeMethods; ++method) {
    // The root is opened by its path, sub from the root, which is held.
    EXPECT_GT(calls[method], 0U) << NameOf(static_cast<TreeMethod>(method));
  }
}

class EveryCallFailedTest : public ::testing::TestWithParam<TreeMethod> {};

TEST_P(EveryCallFailedTest, EndsAsTheOracleSays) {
  std::size_t runs = 0;
  for (const FaultCase& c : FaultCases()) {
    if (c.call.method != GetParam()) continue;
    ++runs;
    const Outcome expected = ExpectedOutcome(c);
    const Outcome run = RunFaultTree(c.fault, c.console);
    EXPECT_EQ(run.exit_status, expected.exit_status) << Describe(c);
    EXPECT_TRUE(SameBytes(run.output, expected.output)) << Describe(c);
    EXPECT_EQ(run.errors, expected.errors) << Describe(c);
  }
  EXPECT_GT(runs, 0U);
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, EveryCallFailedTest,
                         ::testing::Values(TreeMethod::kOpenDirectory,
                                           TreeMethod::kOpenSubdirectory,
                                           TreeMethod::kListDirectory, TreeMethod::kOpenFile,
                                           TreeMethod::kRead, TreeMethod::kStamp,
                                           TreeMethod::kReadAgain, TreeMethod::kClose),
                         [](const ::testing::TestParamInfo<TreeMethod>& info) {
                           return std::string(NameOf(info.param));
                         });

// Every write of the report failed in turn, on the output channel.
TEST(TreeFaultTest, EveryWriteFailedEndsAsTheOracleSays) {
  const std::vector<WriteFaultCase> cases = WriteFaultCases();
  for (const WriteFaultCase& c : cases) {
    const Outcome expected = ExpectedOutcome(c);
    const Outcome run = RunFaultTree({}, c.console, nullptr, c.fault);
    EXPECT_EQ(run.exit_status, expected.exit_status) << Describe(c);
    EXPECT_TRUE(SameBytes(run.output, expected.output)) << Describe(c);
    EXPECT_EQ(run.errors, expected.errors) << Describe(c);
  }
  EXPECT_GT(cases.size(), 60U);
}

}  // namespace
}  // namespace tokensurvey::testing
