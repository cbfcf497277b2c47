#include "input/line_reader.h"

#include <bit>

#include "common/io_failure.h"
#include "common/text_search.h"

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define TOKENSURVEY_SSE2 1
#endif

namespace tokensurvey {
namespace {

constexpr char kLf = 10;
constexpr char kCr = 13;
constexpr char kEndOfFile = 26;

// Where the line holding position p begins: just after the last LF or CR
// before p, or at begin when there is none.
const char* StartOfLine(const char* begin, const char* p) {
#ifdef TOKENSURVEY_SSE2
  const __m128i lf = _mm_set1_epi8(kLf);
  const __m128i cr = _mm_set1_epi8(kCr);
  while (p - begin >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 16));
    const auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr))));
    if (mask != 0) return p - 16 + (32 - std::countl_zero(mask));
    p -= 16;
  }
#endif
  while (p != begin && p[-1] != kLf && p[-1] != kCr) --p;
  return p;
}

}  // namespace

const char* FindLineBreak(const char* begin, const char* end) {
  const char* p = begin;
#ifdef TOKENSURVEY_SSE2
  // Sixteen bytes a step: lines are found at memory speed.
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
#endif
  for (; p != end; ++p) {
    if (*p == kLf || *p == kCr || *p == kEndOfFile) return p;
  }
  return end;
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
