// The implementations behind FindTextOrStop (text_search.h), one per
// instruction set, each callable on its own: the tests hold every one this
// processor can run against the same reference, and the search benchmark
// times them side by side. The scans call FindTextOrStop, which picks the
// fastest one the processor runs.
#pragma once

#include <string_view>
#include <vector>

namespace tokensurvey {

// The contract of FindTextOrStop.
using FindTextOrStopFunction = const char* (*)(const char* begin, const char* end,
                                               std::string_view text, char stop);

struct SearchVariant {
  std::string_view name;
  // Null when this build has no such implementation (another architecture).
  FindTextOrStopFunction find = nullptr;
  // Why it cannot run here (not built, or the processor lacks the
  // instructions); empty when it can.
  std::string_view missing;
};

// Every implementation, those this build or processor lacks included, the
// one FindTextOrStop picks first among those that run:
// "avx2" (x86-64), "sse2" (x86 with SSE2) and "portable" (every host).
std::vector<SearchVariant> SearchVariants();

}  // namespace tokensurvey
