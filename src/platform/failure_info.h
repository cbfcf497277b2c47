// What the failure report needs from the host: the words for an error
// number, the program's own file name and where in the program code lies.
#pragma once

#include <cstdint>
#include <string>

namespace tokensurvey {

// "File not found", "Invalid filename", "Too many open files",
// "File access denied", or "I/O error N" for any other error number.
std::string ErrorText(int code);

// The file name of the running program, without its directory.
std::string ProgramName();

// The offset of code from the start of the program's image in memory.
std::uint32_t CodeOffset(const void* code);

}  // namespace tokensurvey
