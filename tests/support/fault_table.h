// One fault table and one oracle for every call the run makes of its tree:
// a small tree in memory, a clean run of it traced, and for each call of
// that run, each error and each mode (once, or from there on) the whole
// outcome the run must give (report bytes, standard error, exit status),
// derived from the rules and the report written out below, never from an
// earlier run's output. The unit tests run the table in-process, so it runs
// natively, under Wine and under every emulated build alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/faulty_tree.h"
#include "support/memory_tree.h"

namespace tokensurvey::testing {

// The tree: the root and sub, each with headers and a C file; sub/b.h ends
// in a line longer than the read block, so its row is read again.
void WriteFaultTree(MemoryTree& tree);

// Which directories the walk passed over: none, sub, or the root (and so
// everything).
enum class Dropped { kNothing, kSub, kRoot };

// The fault tree's report when the walk passes over what is named.
std::string FaultTreeReport(Dropped dropped = Dropped::kNothing);

struct Outcome {
  std::string output;
  std::string errors;
  int exit_status = 0;
};

// One run: the call failed, how, and where the report goes.
struct FaultCase {
  TreeCall call;
  TreeFault fault;
  bool console = false;
};

// A write of the report that fails: the index-th (from 1; 0 for none), once
// or with every write after it.
struct WriteFault {
  std::size_t index = 0;
  int error = 0;
  bool stays = false;
};

// One run with a write failed: the fault, the report bytes out before the
// write, and where the report goes.
struct WriteFaultCase {
  WriteFault fault;
  std::size_t written = 0;
  bool console = false;
};

// A run of the fault tree in-process with fault and write, the address in a
// failure report masked; *trace, when given, receives the calls it made.
Outcome RunFaultTree(const TreeFault& fault, bool console, std::vector<TreeCall>* trace = nullptr,
                     const WriteFault& write = {});

// Every call of a clean run failed with each error that matters, once and
// from there on, to a console and redirected.
std::vector<FaultCase> FaultCases();

// Every write of a clean run's report failed with each error that matters,
// once and from there on, to a console (a write per piece) and redirected
// (a write per block).
std::vector<WriteFaultCase> WriteFaultCases();

// What the run in c must give.
Outcome ExpectedOutcome(const FaultCase& c);
Outcome ExpectedOutcome(const WriteFaultCase& c);

// "ReadAgain 1 of ../Source/sub/b.h, error 13, once, redirected".
std::string Describe(const FaultCase& c);
std::string Describe(const WriteFaultCase& c);

}  // namespace tokensurvey::testing
