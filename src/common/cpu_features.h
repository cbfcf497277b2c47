// Whether a build may use an instruction set without asking the processor,
// tested once here for each set that both searches with variants (the block
// search and the line-break search) build on.
#pragma once

#include <string_view>

// SSE2: every x86-64 processor, and 32-bit x86 builds that assume it.
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#define TOKENSURVEY_SSE2 1
#endif

namespace tokensurvey {

// Why this build has no variant built on SSE2.
#if !defined(TOKENSURVEY_SSE2) && (defined(__i386__) || defined(_M_IX86))
inline constexpr std::string_view kSse2Missing =
    "not built: this 32-bit x86 target does not assume SSE2";
#elif !defined(TOKENSURVEY_SSE2)
inline constexpr std::string_view kSse2Missing = "not built: SSE2 is x86 only";
#endif

}  // namespace tokensurvey
