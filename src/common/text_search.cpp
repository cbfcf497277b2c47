#include "common/text_search.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define TOKENSURVEY_SSE2 1
#endif

namespace tokensurvey {

const char* FindByte(const char* begin, const char* end, char byte) {
  if (begin == end) return end;
  const void* hit =
      std::memchr(begin, static_cast<unsigned char>(byte), static_cast<std::size_t>(end - begin));
  return hit == nullptr ? end : static_cast<const char*>(hit);
}

const char* FindText(const char* begin, const char* end, std::string_view text) {
  const std::size_t length = text.size();
  if (length == 1) return FindByte(begin, end, text[0]);
  if (static_cast<std::size_t>(end - begin) < length) return end;
  const char* last_start = end - length;  // the last place text can begin
  const char* p = begin;
#ifdef TOKENSURVEY_SSE2
  // Sixteen candidate starts a step: a place is worth a full compare only
  // when both the first and the last byte of text stand where they should,
  // which in source code is rare.
  const __m128i first = _mm_set1_epi8(text.front());
  const __m128i last = _mm_set1_epi8(text.back());
  while (last_start - p >= 16) {
    const __m128i at_first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i at_last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + length - 1));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(at_first, first), _mm_cmpeq_epi8(at_last, last))));
    while (mask != 0) {
      const char* candidate = p + std::countr_zero(mask);
      if (std::memcmp(candidate + 1, text.data() + 1, length - 2) == 0) return candidate;
      mask &= mask - 1;
    }
    p += 16;
  }
#endif
  for (; p <= last_start; ++p) {
    p = FindByte(p, last_start + 1, text.front());
    if (p > last_start) break;
    if (std::memcmp(p, text.data(), length) == 0) return p;
  }
  return end;
}

}  // namespace tokensurvey
