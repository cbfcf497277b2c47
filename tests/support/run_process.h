// Runs the real executable as a child process, for end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace tokensurvey::testing {

enum class StdoutTarget {
  kPipe,     // captured whole
  kClosed,   // standard output not open at all
  kDevFull,  // every write fails: the disk is full
};

struct ProcessResult {
  std::string output;    // what the child wrote to standard output
  int exit_status = -1;  // when it exited
  int signal = 0;        // when a signal ended it
};

struct ProcessOptions {
  std::string working_directory;
  std::vector<std::string> arguments;
  StdoutTarget stdout_target = StdoutTarget::kPipe;
  // Stop reading after this many bytes and close the pipe (a reader that
  // quits early); 0 reads everything.
  std::size_t read_limit = 0;
  // Run under this user id (and group id) when not 0: root sees through
  // permissions, so real permission faults need another user.
  unsigned run_as_user = 0;
  int timeout_seconds = 120;
};

ProcessResult RunProcess(const std::string& executable, const ProcessOptions& options);

}  // namespace tokensurvey::testing
