// The implementations behind the line reader's two searches for line breaks,
// FindLineBreak and StartOfLine (line_break_search.h), one per instruction
// set, each callable on its own: the tests hold every one this processor can
// run against the same reference. The line reader uses the first one this
// build has.
#pragma once

#include <string_view>
#include <vector>

namespace tokensurvey {

// The contracts of FindLineBreak and StartOfLine.
using FindLineBreakFunction = const char* (*)(const char* begin, const char* end);
using StartOfLineFunction = const char* (*)(const char* begin, const char* p);

struct LineBreakVariant {
  std::string_view name;
  // Null when this build has no such implementation (another architecture).
  FindLineBreakFunction find_line_break = nullptr;
  StartOfLineFunction start_of_line = nullptr;
  // Why it cannot run here; empty when it can.
  std::string_view missing;
};

// Every implementation, those this build lacks included, in the order the
// line reader prefers them: "sse2" (x86 with SSE2) and "memchr" (every host).
std::vector<LineBreakVariant> LineBreakVariants();

}  // namespace tokensurvey
