// The implementations behind FindTextOrStop (text_search.h), one per
// instruction set, each callable on its own: the tests hold every one this
// processor can run against the same reference, and the search benchmark
// times them side by side. FindTextOrStop picks the fastest one the
// processor runs at every call; the line reader takes it once, from
// FirstRunningSearch.
#pragma once

#include <string_view>
#include <vector>

#include "common/cpu_features.h"

namespace tokensurvey {

// The contract of FindTextOrStop.
using FindTextOrStopFunction = const char* (*)(const char* begin, const char* end,
                                               std::string_view text, char stop);

// The first place in [begin, end) where text begins, or end: the same
// search without a stop byte, which costs a compare less a vector. text
// is not empty.
using FindTextFunction = const char* (*)(const char* begin, const char* end, std::string_view text);

struct SearchFunctions {
  FindTextOrStopFunction find = nullptr;
  // Where a variant has a search of text alone that is cheaper than find;
  // null where it has none.
  FindTextFunction find_text = nullptr;
  constexpr bool operator==(const SearchFunctions&) const = default;
};

using SearchVariant = CpuVariant<SearchFunctions>;

// Every implementation, those this build or processor lacks included, in the
// order FindTextOrStop prefers them: "avx2" (x86-64, when the processor has
// AVX2), "sse2" (x86 with SSE2), then "vector" (GCC's and clang's generic
// vectors, on every target) and "memchr" (every host), the vector one first
// where the target has a vector unit (NEON on arm64, for one), memchr first
// where it has none (i686, armhf and s390x at Debian's baselines).
std::vector<SearchVariant> SearchVariants();

// The functions of the implementation FindTextOrStop calls on this
// processor: the first of SearchVariants that runs here.
SearchFunctions FirstRunningSearch();

}  // namespace tokensurvey
