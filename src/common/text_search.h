// Fast search for a short text in a block of bytes: the scans use it to skip
// the lines that cannot matter to them without looking at every line.
#pragma once

#include <string_view>

namespace tokensurvey {

// The first place in [begin, end) where text begins or the byte stop stands,
// whichever comes first; end when there is neither. text is not empty.
const char* FindTextOrStop(const char* begin, const char* end, std::string_view text, char stop);

// The first occurrence of byte in [begin, end), or end.
const char* FindByte(const char* begin, const char* end, char byte);

}  // namespace tokensurvey
