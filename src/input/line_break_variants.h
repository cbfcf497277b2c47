// The implementations behind the line reader's two searches for line breaks,
// FindLineBreak and StartOfLine (line_break_search.h), one per instruction
// set, each callable on its own: the tests hold every one this processor can
// run against the same reference. The line reader takes the first one this
// build has once, from FirstRunningLineBreakSearch.
#pragma once

#include <string_view>
#include <vector>

#include "common/cpu_features.h"

namespace tokensurvey {

// The contracts of FindLineBreak and StartOfLine.
using FindLineBreakFunction = const char* (*)(const char* begin, const char* end);
using StartOfLineFunction = const char* (*)(const char* begin, const char* p);

struct LineBreakFunctions {
  FindLineBreakFunction find_line_break = nullptr;
  StartOfLineFunction start_of_line = nullptr;
  constexpr bool operator==(const LineBreakFunctions&) const = default;
};

using LineBreakVariant = CpuVariant<LineBreakFunctions>;

// Every implementation, those this build lacks included, in the order the
// line reader prefers them: "sse2" (x86 with SSE2) and "memchr" (every host).
std::vector<LineBreakVariant> LineBreakVariants();

// The functions FindLineBreak and StartOfLine call: the first of
// LineBreakVariants that runs here.
LineBreakFunctions FirstRunningLineBreakSearch();

}  // namespace tokensurvey
