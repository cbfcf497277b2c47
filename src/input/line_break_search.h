// The line reader's two searches for line breaks: forward to the end of a
// line, and back to the start of the line holding a position. Each comes in
// one variant per instruction set (line_break_variants.h); these call the
// fastest one this build has.
#pragma once

namespace tokensurvey {

// A byte 26 ends the file, in the middle of a line too; nothing after it is
// read.
inline constexpr char kEndOfFile = 26;

// Whether byte ends a line: LF, CR or 26.
inline bool EndsLine(char byte) { return byte == 10 || byte == 13 || byte == kEndOfFile; }

// The first byte in [begin, end) that is LF, CR or 26, or end.
const char* FindLineBreak(const char* begin, const char* end);

// Where the line holding position p begins: just after the last LF or CR in
// [begin, p), or begin when there is none.
const char* StartOfLine(const char* begin, const char* p);

}  // namespace tokensurvey
