// What the failure report needs from the host: the words for an error
// number, the program's own file name, where in the program code lies, and
// which errors say that the process itself ran short. Nothing here
// allocates: the report must be made when memory has run out as well.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tokensurvey {

// The words of failure_words.h for a file not found, an invalid filename,
// too many open files or access denied; empty for any other error number,
// which the report gives as "I/O error N".
std::string_view ErrorWords(int code);

// The file name of the running program, without its directory, written into
// buffer; cut short if it does not fit.
std::string_view ProgramName(std::span<char> buffer);

// The offset of code from the start of the program's image in memory.
std::uint32_t CodeOffset(const void* code);

// What an error says about the process as a whole rather than about one
// file or directory.
enum class Shortage {
  kNone,
  kDescriptors,  // too many files open, in the process or in the system
  kMemory,
};
Shortage ShortageOf(int code);

// Whether a failed write met a pipe that nobody reads any more.
bool IsBrokenPipe(int code);

}  // namespace tokensurvey
