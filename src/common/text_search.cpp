#include "common/text_search.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define TOKENSURVEY_SSE2 1
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define TOKENSURVEY_AVX2 1
#endif

namespace tokensurvey {
namespace {

// Whether text begins at p, given that its first byte already matched.
bool RestMatches(const char* p, std::string_view text) {
  return text.size() == 1 || std::memcmp(p + 1, text.data() + 1, text.size() - 1) == 0;
}

// Goes through the candidate places of one vector step in order; returns the
// first that is a stop byte or the start of text, or nullptr.
const char* FirstInMask(const char* p, unsigned mask, std::string_view text, char stop) {
  while (mask != 0) {
    const char* candidate = p + std::countr_zero(mask);
    if (*candidate == stop || RestMatches(candidate, text)) return candidate;
    mask &= mask - 1;
  }
  return nullptr;
}

// A place is a candidate for text only when both its first and its last byte
// stand where they should, which in source code is rare; only candidates get
// a full compare. Each step looks at a vector of places at once and returns
// the hit, or where the plain loop takes over.

#ifdef TOKENSURVEY_SSE2
const char* FindSse2(const char* p, const char* last_start, std::string_view text, char stop) {
  const std::size_t tail = text.size() - 1;
  const __m128i first = _mm_set1_epi8(text.front());
  const __m128i last = _mm_set1_epi8(text.back());
  const __m128i stops = _mm_set1_epi8(stop);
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
  return p;
}
#endif

#ifdef TOKENSURVEY_AVX2
__attribute__((target("avx2"))) const char* FindAvx2(const char* p, const char* last_start,
                                                     std::string_view text, char stop) {
  const std::size_t tail = text.size() - 1;
  const __m256i first = _mm256_set1_epi8(text.front());
  const __m256i last = _mm256_set1_epi8(text.back());
  const __m256i stops = _mm256_set1_epi8(stop);
  while (last_start - p >= 32) {
    const __m256i at_first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i at_last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + tail));
    const __m256i hits = _mm256_or_si256(
        _mm256_and_si256(_mm256_cmpeq_epi8(at_first, first), _mm256_cmpeq_epi8(at_last, last)),
        _mm256_cmpeq_epi8(at_first, stops));
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(hits));
    if (mask != 0) {
      if (const char* found = FirstInMask(p, mask, text, stop)) return found;
    }
    p += 32;
  }
  return p;
}
#endif

// Runs the widest vector step this processor has.
const char* FindVectorized(const char* p, const char* last_start, std::string_view text,
                           char stop) {
#ifdef TOKENSURVEY_AVX2
  if (__builtin_cpu_supports("avx2")) return FindAvx2(p, last_start, text, stop);
#endif
#ifdef TOKENSURVEY_SSE2
  return FindSse2(p, last_start, text, stop);
#else
  (void)last_start;
  (void)text;
  (void)stop;
  return p;
#endif
}

}  // namespace

const char* FindByte(const char* begin, const char* end, char byte) {
  if (begin == end) return end;
  const void* hit =
      std::memchr(begin, static_cast<unsigned char>(byte), static_cast<std::size_t>(end - begin));
  return hit == nullptr ? end : static_cast<const char*>(hit);
}

const char* FindTextOrStop(const char* begin, const char* end, std::string_view text, char stop) {
  if (static_cast<std::size_t>(end - begin) < text.size()) return FindByte(begin, end, stop);
  const char* last_start = end - text.size();  // the last place text can begin
  const char* p = FindVectorized(begin, last_start, text, stop);
  for (; p <= last_start; ++p) {
    if (*p == stop || (*p == text.front() && RestMatches(p, text))) return p;
  }
  return FindByte(p, end, stop);  // text no longer fits, a stop byte still may
}

}  // namespace tokensurvey
