// The run: collect and scan the header files, sort and list their tokens,
// collect and scan the C files. The executable wires it to the host's tree
// and standard streams; tests run it on a tree of their own, in memory.
#pragma once

#include <string_view>

#include "platform/host_files.h"
#include "platform/output_channel.h"

namespace tokensurvey {

// The survey's root as the report shows it.
inline constexpr std::string_view kSourceRoot = "..\\Source";

// The root in the report's spelling and in the host's. Views, so that
// naming the root allocates nothing before the run can report a failure.
struct SurveyRoot {
  std::string_view report;
  std::string_view host;
};

// Walks and reads root through tree and writes the whole report to out. Returns the exit status: 0
// after a complete run, 1 after an input or output failure or running out of memory, once the
// failure report has followed everything written before it. When a write
// to out failed, of the report or of the failure report itself, the failure
// report goes to errors as well, unless out's reader has gone away; nothing
// else is written to errors. When out is a file in the tree, that file is
// passed over as if it were empty: the report is not its own input.
int RunSurvey(SurveyRoot root, HostFiles& tree, OutputChannel& out, OutputChannel& errors);

// For std::set_terminate in the executable. The C++ runtime ends the process
// through its terminate handler when it has no memory left even to raise a
// failure; this ends the run with the out-of-memory report and status 1
// instead of a signal. Whatever the report still held back is lost then.
// Any other reason to terminate is a fault of the program and aborts.
[[noreturn]] void EndOutOfMemoryAtTerminate() noexcept;

}  // namespace tokensurvey
