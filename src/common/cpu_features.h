// Whether a build may use an instruction set without asking the processor,
// tested once here for each set that the searches with variants (the block
// search and the line-break search) build on; and the one table mechanism
// both choose their variant by.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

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

// One implementation of a search for one instruction set. Functions is a
// struct of function pointers, all null when this build lacks the
// implementation (another architecture), and comparable, so that a row can
// tell whether it is built.
template <typename Functions>
struct CpuVariant {
  std::string_view name;
  Functions functions{};
  // Asks the processor; null when the build alone decides.
  bool (*runs_here)() = nullptr;
  // Why it cannot run here (not built, or the processor lacks the
  // instructions); in a listed variant, empty when it can.
  std::string_view missing;

  constexpr bool Built() const { return !(functions == Functions{}); }
};

// Every row of a table of variants, in the table's order of preference,
// with missing emptied where the row runs here: what the tests hold every
// variant to, and what the search benchmark times side by side.
template <typename Functions, std::size_t kCount>
std::vector<CpuVariant<Functions>> ListCpuVariants(
    const std::array<CpuVariant<Functions>, kCount>& rows) {
  std::vector<CpuVariant<Functions>> variants;
  for (const CpuVariant<Functions>& row : rows) {
    CpuVariant<Functions> variant = row;
    if (row.Built() && (row.runs_here == nullptr || row.runs_here())) variant.missing = {};
    variants.push_back(variant);
  }
  return variants;
}

// Calls call with the functions of the first row of kRows from kRow on that
// is built and runs here. The rows are constants, so the choice is made by
// the compiler, down to direct calls: only a row that asks the processor
// costs a test at run time. The last row must run everywhere.
template <const auto& kRows, std::size_t kRow = 0, typename Call>
decltype(auto) CallFirstRunning(const Call& call) {
  static_assert(kRow < kRows.size(), "the last row runs everywhere");
  constexpr auto kThis = kRows[kRow];
  if constexpr (!kThis.Built()) {
    return CallFirstRunning<kRows, kRow + 1>(call);
  } else if constexpr (kThis.runs_here == nullptr) {
    return call(kThis.functions);
  } else {
    if (kThis.runs_here()) return call(kThis.functions);
    return CallFirstRunning<kRows, kRow + 1>(call);
  }
}

// The functions of the row CallFirstRunning calls, for a caller that makes
// many searches: it chooses once and then calls them straight, without the
// processor's test at every call.
template <const auto& kRows>
auto FirstRunning() {
  return CallFirstRunning<kRows>([](const auto& functions) { return functions; });
}

}  // namespace tokensurvey
