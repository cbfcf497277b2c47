// The run: collect and scan the header files, sort and list their tokens,
// collect and scan the C files. The executable wires it to the real root
// and standard output; tests run it on a tree of their own.
#pragma once

#include <string_view>

#include "input/file_list.h"
#include "platform/output_channel.h"

namespace tokensurvey {

// The survey's root as the report shows it.
inline constexpr std::string_view kSourceRoot = "..\\Source";

// Writes the whole report to out. Returns the exit status: 0 after a complete
// run, 1 after an input or output failure or running out of memory, once the
// failure report has followed everything written before it.
int RunSurvey(const SourcePath& root, OutputChannel& out);

}  // namespace tokensurvey
