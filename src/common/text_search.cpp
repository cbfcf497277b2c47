#include "common/text_search.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "common/cpu_features.h"
#include "common/text_search_variants.h"

#ifdef TOKENSURVEY_SSE2
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define TOKENSURVEY_AVX2 1
#endif
// GCC's and clang's generic vectors: written once, compiled to the target's
// own 16-byte vector instructions where it has them (NEON, AltiVec, the
// z/Architecture vector facility, SSE2, ...) and to plain word operations
// where it has none.
#if defined(__GNUC__)
#define TOKENSURVEY_GENERIC_VECTORS 1
#endif
#if defined(__SSE2__) || defined(__ARM_NEON) || defined(__ALTIVEC__) || defined(__VX__) || \
    defined(__loongarch_sx) || defined(__mips_msa)
#define TOKENSURVEY_VECTOR_UNIT 1
#endif

namespace tokensurvey {
namespace {

// What the vector paths share; built only where one of them is, so that no
// unused function breaks a -Werror build elsewhere.
#if defined(TOKENSURVEY_SSE2) || defined(TOKENSURVEY_AVX2) || defined(TOKENSURVEY_GENERIC_VECTORS)

// Whether text begins at p, given that its first byte already matched. A
// loop rather than memcmp: the texts are short, and without a call the
// vector searches keep their vectors in registers instead of reloading them
// from the stack at every step.
bool RestMatches(const char* p, std::string_view text) {
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (p[i] != text[i]) return false;
  }
  return true;
}

// From p on, one place after another: the plain loop that finishes what a
// vector step leaves, where fewer places remain than one step covers.
const char* FindPlainly(const char* p, const char* end, std::string_view text, char stop) {
  const char* last_start = end - text.size();  // the last place text can begin
  for (; p <= last_start; ++p) {
    if (*p == stop || (*p == text.front() && RestMatches(p, text))) return p;
  }
  return FindByte(p, end, stop);  // text no longer fits, a stop byte still may
}

#endif

#if defined(TOKENSURVEY_SSE2) || defined(TOKENSURVEY_AVX2)

// Goes through the candidate places of one vector step in order; returns the
// first that is a stop byte or the start of text, or nullptr.
const char* FirstInMask(const char* p, std::uint64_t mask, std::string_view text, char stop) {
  while (mask != 0) {
    const char* candidate = p + std::countr_zero(mask);
    if (*candidate == stop || RestMatches(candidate, text)) return candidate;
    mask &= mask - 1;
  }
  return nullptr;
}

#endif

// A place is a candidate for text only when both its first and its last byte
// stand where they should, which in source code is rare; only candidates get
// a full compare. Each step looks at a vector of places at once.

#ifdef TOKENSURVEY_SSE2
const char* FindTextOrStopSse2(const char* begin, const char* end, std::string_view text,
                               char stop) {
  if (static_cast<std::size_t>(end - begin) < text.size()) return FindByte(begin, end, stop);
  const char* last_start = end - text.size();
  const std::size_t tail = text.size() - 1;
  const __m128i first = _mm_set1_epi8(text.front());
  const __m128i last = _mm_set1_epi8(text.back());
  const __m128i stops = _mm_set1_epi8(stop);
  const char* p = begin;
  while (last_start - p >= 16) {
    const __m128i at_first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i at_last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + tail));
    const __m128i hits =
        _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(at_first, first), _mm_cmpeq_epi8(at_last, last)),
                     _mm_cmpeq_epi8(at_first, stops));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) {
      if (const char* found = FirstInMask(p, mask, text, stop)) return found;
    }
    p += 16;
  }
  return FindPlainly(p, end, text, stop);
}
#endif

#ifdef TOKENSURVEY_AVX2
// The candidates and stop bytes among the 32 places from p on.
__attribute__((target("avx2"), always_inline)) inline __m256i HitsAvx2(const char* p,
                                                                       std::size_t tail,
                                                                       __m256i first, __m256i last,
                                                                       __m256i stops) {
  const __m256i at_first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i at_last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + tail));
  return _mm256_or_si256(
      _mm256_and_si256(_mm256_cmpeq_epi8(at_first, first), _mm256_cmpeq_epi8(at_last, last)),
      _mm256_cmpeq_epi8(at_first, stops));
}

__attribute__((target("avx2"))) const char* FindTextOrStopAvx2(const char* begin, const char* end,
                                                               std::string_view text, char stop) {
  if (static_cast<std::size_t>(end - begin) < text.size()) return FindByte(begin, end, stop);
  const char* last_start = end - text.size();
  const std::size_t tail = text.size() - 1;
  const __m256i first = _mm256_set1_epi8(text.front());
  const __m256i last = _mm256_set1_epi8(text.back());
  const __m256i stops = _mm256_set1_epi8(stop);
  const char* p = begin;
  // Two vectors a step, tested together: most steps hold no candidate and
  // cost one test, without moving a mask out of the vector unit.
  while (last_start - p >= 64) {
    const __m256i low = HitsAvx2(p, tail, first, last, stops);
    const __m256i high = HitsAvx2(p + 32, tail, first, last, stops);
    const __m256i both = _mm256_or_si256(low, high);
    if (_mm256_testz_si256(both, both) == 0) {
      const std::uint64_t mask =
          static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
          std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
      if (const char* found = FirstInMask(p, mask, text, stop)) return found;
    }
    p += 64;
  }
  if (last_start - p >= 32) {
    const auto mask =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(HitsAvx2(p, tail, first, last, stops)));
    if (mask != 0) {
      if (const char* found = FirstInMask(p, mask, text, stop)) return found;
    }
    p += 32;
  }
  return FindPlainly(p, end, text, stop);
}

bool HasAvx2() { return __builtin_cpu_supports("avx2"); }
#endif

#ifdef TOKENSURVEY_GENERIC_VECTORS
using ByteVector = unsigned char __attribute__((vector_size(16)));

// The same step with generic vectors. Without a mask instruction common to
// every target, a step only tells whether it holds a candidate; its 16
// places are then gone through one by one, which in source code is rare.
// The vectors stay inside this one function: passed by value they would
// change the calling convention on targets without a vector unit.
const char* FindTextOrStopVector(const char* begin, const char* end, std::string_view text,
                                 char stop) {
  constexpr std::size_t kStep = sizeof(ByteVector);
  if (static_cast<std::size_t>(end - begin) < text.size()) return FindByte(begin, end, stop);
  const char* last_start = end - text.size();
  const std::size_t tail = text.size() - 1;
  ByteVector first{};
  ByteVector last{};
  ByteVector stops{};
  for (std::size_t i = 0; i < kStep; ++i) {
    first[i] = static_cast<unsigned char>(text.front());
    last[i] = static_cast<unsigned char>(text.back());
    stops[i] = static_cast<unsigned char>(stop);
  }
  const char* p = begin;
  while (static_cast<std::size_t>(last_start - p) >= kStep) {
    ByteVector at_first;
    ByteVector at_last;
    std::memcpy(&at_first, p, kStep);
    std::memcpy(&at_last, p + tail, kStep);
    const auto hits = ((at_first == first) & (at_last == last)) | (at_first == stops);
    std::array<std::uint64_t, 2> words{};
    static_assert(sizeof hits == sizeof words);
    std::memcpy(words.data(), &hits, sizeof words);
    if ((words[0] | words[1]) != 0) {
      for (const char* candidate = p; candidate != p + kStep; ++candidate) {
        if (*candidate == stop || (*candidate == text.front() && RestMatches(candidate, text))) {
          return candidate;
        }
      }
    }
    p += kStep;
  }
  return FindPlainly(p, end, text, stop);
}
#endif

// The printable bytes, tab and LF by how often they occur in C source (the
// Linux tree's .c and .h files), the most frequent first. Bytes missing here
// are rarer than any listed.
constexpr std::string_view kBytesByFrequency =
    " _et\n\ti0rnsdaEcoTASCRfIluPDpLN,MmxFO)(*1;hg2vbG-"
    "UB#=H/>3VkX4.wKy86\"{}5WY&7q9:Q<[]\\z+Z|%!j@'J?~^$`";

// For every byte value, how rare it is in source code: 0 for the most
// frequent byte, higher for rarer ones.
constexpr std::array<unsigned char, 256> RankBytesByRarity() {
  std::array<unsigned char, 256> rarity{};
  rarity.fill(static_cast<unsigned char>(kBytesByFrequency.size()));
  for (std::size_t i = 0; i < kBytesByFrequency.size(); ++i) {
    rarity[static_cast<unsigned char>(kBytesByFrequency[i])] = static_cast<unsigned char>(i);
  }
  return rarity;
}

constexpr std::array<unsigned char, 256> kRarity = RankBytesByRarity();

// Where in text its rarest byte stands: the byte the memchr search looks
// for, so it stops at as few places as it can ("k" in "checkstring").
std::size_t RarestByteOf(std::string_view text) {
  std::size_t rarest = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (kRarity[static_cast<unsigned char>(text[i])] >
        kRarity[static_cast<unsigned char>(text[rarest])]) {
      rarest = i;
    }
  }
  return rarest;
}

// Built on memchr, which the C library runs with the widest vector
// instructions the processor has on every architecture it supports: it
// searches for the rarest byte of text and compares the whole text where one
// stands, then looks for a stop byte only before the text found. Every byte
// is looked at by memchr at most twice.
const char* FindTextOrStopMemchr(const char* begin, const char* end, std::string_view text,
                                 char stop) {
  if (static_cast<std::size_t>(end - begin) < text.size()) return FindByte(begin, end, stop);
  const std::size_t anchor = RarestByteOf(text);
  // The anchor byte of every place text can begin: [begin, end - size].
  const char* from = begin + anchor;
  const char* const to = end - text.size() + anchor + 1;
  const char* found = end;
  while (from != to) {
    const char* at = FindByte(from, to, text[anchor]);
    if (at == to) break;
    const char* start = at - anchor;
    // The first and last bytes first: most places fail there, without a call.
    if (start[0] == text.front() && start[text.size() - 1] == text.back() &&
        std::memcmp(start, text.data(), text.size()) == 0) {
      found = start;
      break;
    }
    from = at + 1;
  }
  return FindByte(begin, found, stop);  // found itself when no stop byte comes first
}

// One row per implementation, in the order FindTextOrStop prefers them; a
// row whose function this build lacks holds a null one and says why.
struct SearchRow {
  std::string_view name;
  FindTextOrStopFunction find;
  bool (*runs_here)();       // asks the processor; null when the build decides
  std::string_view missing;  // why it is not built, or why runs_here fails
};

#ifdef TOKENSURVEY_GENERIC_VECTORS
constexpr SearchRow kVector{"vector", FindTextOrStopVector, nullptr, ""};
#else
constexpr SearchRow kVector{"vector", nullptr, nullptr,
                            "not built: needs GCC's or clang's generic vectors"};
#endif
constexpr SearchRow kMemchr{"memchr", FindTextOrStopMemchr, nullptr, ""};

constexpr std::array kSearchRows = {
#ifdef TOKENSURVEY_AVX2
    SearchRow{"avx2", FindTextOrStopAvx2, HasAvx2, "this processor lacks AVX2"},
#else
    SearchRow{"avx2", nullptr, nullptr, "not built: AVX2 is x86-64 only (GCC or clang)"},
#endif
#ifdef TOKENSURVEY_SSE2
    SearchRow{"sse2", FindTextOrStopSse2, nullptr, ""},
#else
    SearchRow{"sse2", nullptr, nullptr, kSse2Missing},
#endif
// Without a vector unit the generic vectors become plain word operations,
// which memchr outruns.
#ifdef TOKENSURVEY_VECTOR_UNIT
    kVector,
    kMemchr,
#else
    kMemchr,
    kVector,
#endif
};

// The search of the first row from kRow on that is built and runs here. The
// rows are constants, so the choice is made by the compiler, down to direct
// calls: only a row that asks the processor (AVX2) costs a test at run time.
// A plain loop over the rows, which the compiler leaves a loop with an
// indirect call, made the warm kernel tree 1 to 4 % slower (median of paired
// ratios, twice); this is as fast as the #if chain it replaced.
template <std::size_t kRow = 0>
const char* SearchByFirstRunningRow(const char* begin, const char* end, std::string_view text,
                                    char stop) {
  static_assert(kRow < kSearchRows.size(), "the memchr row runs everywhere");
  constexpr SearchRow kThis = kSearchRows[kRow];
  if constexpr (kThis.find == nullptr) {
    return SearchByFirstRunningRow<kRow + 1>(begin, end, text, stop);
  } else if constexpr (kThis.runs_here == nullptr) {
    return kThis.find(begin, end, text, stop);
  } else {
    if (kThis.runs_here()) return kThis.find(begin, end, text, stop);
    return SearchByFirstRunningRow<kRow + 1>(begin, end, text, stop);
  }
}

}  // namespace

std::vector<SearchVariant> SearchVariants() {
#ifdef TOKENSURVEY_AVX2
  // Called while static objects are still being made (the tests list the
  // variants then), perhaps before the run-time support has looked at the
  // processor by itself.
  __builtin_cpu_init();
#endif
  std::vector<SearchVariant> variants;
  for (const SearchRow& row : kSearchRows) {
    const bool runs = row.find != nullptr && (row.runs_here == nullptr || row.runs_here());
    variants.push_back({row.name, row.find, runs ? std::string_view() : row.missing});
  }
  return variants;
}

const char* FindByte(const char* begin, const char* end, char byte) {
  if (begin == end) return end;
  const void* hit =
      std::memchr(begin, static_cast<unsigned char>(byte), static_cast<std::size_t>(end - begin));
  return hit == nullptr ? end : static_cast<const char*>(hit);
}

const char* FindTextOrStop(const char* begin, const char* end, std::string_view text, char stop) {
  return SearchByFirstRunningRow(begin, end, text, stop);
}

}  // namespace tokensurvey
