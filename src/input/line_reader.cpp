#include "input/line_reader.h"

#include <bit>

#include "common/io_failure.h"
#include "common/text_search.h"
#include "input/line_break_variants.h"

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define TOKENSURVEY_SSE2 1
#endif

namespace tokensurvey {
namespace {

constexpr char kLf = 10;
constexpr char kCr = 13;
constexpr char kEndOfFile = 26;

bool IsLineBreak(char byte) { return byte == kLf || byte == kCr; }

// Where the line holding position p begins: just after the last LF or CR
// before p, or at begin when there is none. One byte after another: it only
// ever goes back over part of one line, and never past the block's start.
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

const char* StartOfLine(const char* begin, const char* p) {
#ifdef TOKENSURVEY_SSE2
  return StartOfLineSse2(begin, p);
#else
  return StartOfLinePlainly(begin, p);
#endif
}

}  // namespace

std::vector<LineBreakVariant> LineBreakVariants() {
  std::vector<LineBreakVariant> variants;
#ifdef TOKENSURVEY_SSE2
  variants.push_back({"sse2", FindLineBreakSse2, StartOfLineSse2, ""});
#elif defined(__i386__) || defined(_M_IX86)
  variants.push_back(
      {"sse2", nullptr, nullptr, "not built: this 32-bit x86 target does not assume SSE2"});
#else
  variants.push_back({"sse2", nullptr, nullptr, "not built: SSE2 is x86 only"});
#endif
  variants.push_back({"memchr", FindLineBreakMemchr, StartOfLinePlainly, ""});
  return variants;
}

const char* FindLineBreak(const char* begin, const char* end) {
#ifdef TOKENSURVEY_SSE2
  return FindLineBreakSse2(begin, end);
#else
  return FindLineBreakMemchr(begin, end);
#endif
}

LineReader::LineReader(SourceFile& file, char* buffer, std::size_t capacity)
    : file_(file), buffer_(buffer), capacity_(capacity), next_(buffer), end_(buffer) {}

bool LineReader::Refill() {
  std::size_t got = 0;
  CheckIo(file_.Read(buffer_, capacity_, &got));
  next_ = buffer_;
  end_ = buffer_ + got;
  return got != 0;
}

bool LineReader::AtEnd() {
  if (next_ == end_ && !Refill()) return true;
  return *next_ == kEndOfFile;  // stays put, so the file stays at its end
}

void LineReader::PassBreak(const char* stop) {
  // A 26 is never consumed: it keeps the file at its end.
  next_ = (*stop == kEndOfFile) ? stop : stop + 1;
}

std::string_view LineReader::ReadLine() {
  const char* stop = FindLineBreak(next_, end_);
  if (stop != end_) {
    const std::string_view line(next_, static_cast<std::size_t>(stop - next_));
    PassBreak(stop);
    return line;
  }
  CurrentLine.assign(next_, end_);
  while (Refill()) {
    stop = FindLineBreak(next_, end_);
    CurrentLine.append(next_, stop);
    if (stop != end_) {
      PassBreak(stop);
      return CurrentLine;
    }
  }
  return CurrentLine;
}

bool LineReader::ReadLineHolding(std::string_view text, std::string_view* line) {
  while (!AtEnd()) {
    // A byte 26 before any occurrence ends the file: neither the lines
    // before it nor the part of a line up to it hold text.
    const char* hit = FindTextOrStop(next_, end_, text, kEndOfFile);
    if (hit != end_ && *hit == kEndOfFile) {
      next_ = hit;
      return false;
    }
    if (hit != end_) {
      next_ = StartOfLine(next_, hit);
      *line = ReadLine();
      return true;
    }
    // No whole occurrence in the buffer: pass over its complete lines, then
    // read the line that runs past its end whole, since text may straddle
    // the two blocks.
    next_ = StartOfLine(next_, end_);
    if (next_ == end_) continue;
    const std::string_view rest = ReadLine();
    if (rest.find(text) != std::string_view::npos) {
      *line = rest;
      return true;
    }
  }
  return false;
}

}  // namespace tokensurvey
