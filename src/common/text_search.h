// Fast search for a short text in a block of bytes: the scans use it to skip
// the lines that cannot matter to them without looking at every line.
#pragma once

#include <string_view>

namespace tokensurvey {

// The first occurrence of text in [begin, end), or end. text is not empty.
const char* FindText(const char* begin, const char* end, std::string_view text);

// The first occurrence of byte in [begin, end), or end.
const char* FindByte(const char* begin, const char* end, char byte);

}  // namespace tokensurvey
