#include "input/line_break_search.h"

#include <array>
#include <bit>

#include "common/cpu_features.h"
#include "common/text_search.h"
#include "input/line_break_variants.h"

#ifdef TOKENSURVEY_SSE2
#include <emmintrin.h>
#endif

namespace tokensurvey {
namespace {

constexpr char kLf = 10;
constexpr char kCr = 13;

bool IsLineBreak(char byte) { return byte == kLf || byte == kCr; }

// One byte after another: it only ever goes back over part of one line, and
// never past the block's start.
const char* StartOfLinePlainly(const char* begin, const char* p) {
  while (p != begin && !IsLineBreak(p[-1])) --p;
  return p;
}

// Built on memchr, which the C library vectorises on every architecture: the
// first LF, then the first CR before it, then the first 26 before that. The
// window searched starts small, so a short line costs three short searches,
// and doubles while it holds none of the three, so a long line is searched
// at memchr's speed, and a file whose lines end in CR alone never has
// memchr run far past a line's end.
const char* FindLineBreakMemchr(const char* begin, const char* end) {
  constexpr std::size_t kFirstWindow = 64;
  constexpr std::size_t kLargestWindow = std::size_t{64} * 1024;
  std::size_t window = kFirstWindow;
  for (const char* p = begin; p != end;) {
    const char* limit = static_cast<std::size_t>(end - p) > window ? p + window : end;
    const char* stop = FindByte(p, limit, kLf);
    stop = FindByte(p, stop, kCr);
    stop = FindByte(p, stop, kEndOfFile);
    if (stop != limit) return stop;
    p = limit;
    if (window < kLargestWindow) window *= 2;
  }
  return end;
}

#ifdef TOKENSURVEY_SSE2

const char* StartOfLineSse2(const char* begin, const char* p) {
  const __m128i lf = _mm_set1_epi8(kLf);
  const __m128i cr = _mm_set1_epi8(kCr);
  while (p - begin >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 16));
    const auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr))));
    if (mask != 0) return p - 16 + (32 - std::countl_zero(mask));
    p -= 16;
  }
  return StartOfLinePlainly(begin, p);
}

// Sixteen bytes a step: lines are found at memory speed.
const char* FindLineBreakSse2(const char* begin, const char* end) {
  const char* p = begin;
  const __m128i lf = _mm_set1_epi8(kLf);
  const __m128i cr = _mm_set1_epi8(kCr);
  const __m128i eof = _mm_set1_epi8(kEndOfFile);
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)),
                     _mm_cmpeq_epi8(bytes, eof));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return p + std::countr_zero(mask);
    p += 16;
  }
  for (; p != end; ++p) {
    if (IsLineBreak(*p) || *p == kEndOfFile) return p;
  }
  return end;
}

#endif

// One row per implementation, in the order the line reader prefers them; a
// row whose functions this build lacks holds null ones and says why. No row
// asks the processor, so the searches below are direct calls.
constexpr std::array kLineBreakRows = {
#ifdef TOKENSURVEY_SSE2
    LineBreakVariant{"sse2", {FindLineBreakSse2, StartOfLineSse2}, nullptr, ""},
#else
    LineBreakVariant{"sse2", {}, nullptr, kSse2Missing},
#endif
    LineBreakVariant{"memchr", {FindLineBreakMemchr, StartOfLinePlainly}, nullptr, ""},
};

}  // namespace

std::vector<LineBreakVariant> LineBreakVariants() { return ListCpuVariants(kLineBreakRows); }

LineBreakFunctions FirstRunningLineBreakSearch() { return FirstRunning<kLineBreakRows>(); }

const char* FindLineBreak(const char* begin, const char* end) {
  return CallFirstRunning<kLineBreakRows>(
      [=](const LineBreakFunctions& search) { return search.find_line_break(begin, end); });
}

const char* StartOfLine(const char* begin, const char* p) {
  return CallFirstRunning<kLineBreakRows>(
      [=](const LineBreakFunctions& search) { return search.start_of_line(begin, p); });
}

}  // namespace tokensurvey
