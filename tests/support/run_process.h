// Runs the real executable as a child process, for end-to-end tests.
#pragma once

#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace tokensurvey::testing {

enum class StdoutTarget {
  kPipe,             // captured whole
  kClosed,           // standard output not open at all
  kDevFull,          // every write fails: the disk is full
  kNonBlockingPipe,  // captured whole, but a full pipe makes a write fail with EAGAIN
  kTerminal,         // a pseudo-terminal in raw mode, the child's controlling terminal
  kFile,             // the file at stdout_path, created or emptied first
};

struct ProcessResult {
  std::string output;        // what the child wrote to standard output
  std::string errors;        // what it wrote to standard error
  int exit_status = -1;      // when it exited
  int signal = 0;            // when a signal ended it
  long peak_memory_kib = 0;  // the child's largest resident set
};

struct ProcessOptions {
  std::string working_directory;
  std::vector<std::string> arguments;
  StdoutTarget stdout_target = StdoutTarget::kPipe;
  std::string stdout_path;  // for StdoutTarget::kFile
  // Stop reading after this many bytes and close the pipe or terminal (a
  // reader that quits early); 0 reads everything.
  std::size_t read_limit = 0;
  // When not empty, every byte read from standard output is written at once
  // to this file too (created or emptied before the child starts), as
  // "| tee FILE" does: a file the child may read while it grows.
  std::string tee_path;
  // When not 0, the child may write files of at most this many bytes, as
  // under "ulimit -f"; a larger write fails with EFBIG.
  std::size_t file_size_limit = 0;
  // When not 0, the child's address space is limited to this many bytes, so
  // an allocation past it fails.
  std::size_t memory_limit = 0;
  // When not 0, the child may have at most this many descriptors open, as
  // under "ulimit -n".
  std::size_t open_file_limit = 0;
  // When not 0, the child's stack may grow to at most this many bytes, as
  // under "ulimit -s"; a deeper stack ends it with SIGSEGV.
  std::size_t stack_limit = 0;
  // Start the child with SIGHUP ignored, as nohup does.
  bool ignore_hangup = false;
  // Variables added to the child's environment, each "NAME=value".
  std::vector<std::string> environment;
  // Run under this user id (and group id) when not 0: root sees through
  // permissions, so real permission faults need another user.
  unsigned run_as_user = 0;
  // A child still running after this is killed and the run reported as
  // timed out. Wide, since a sanitized build under qemu on a busy 2-core
  // host runs many times slower than a native one.
  int timeout_seconds = 600;
};

ProcessResult RunProcess(const std::string& executable, const ProcessOptions& options);

// Runs executable in tree's working directory. Under another user it runs a
// copy kept in the tree instead, so that where the build lies (a clone under
// /root, say) cannot make it fail.
ProcessResult RunInTree(const std::string& executable, const TempTree& tree,
                        ProcessOptions options);

// The user id to put in run_as_user so that permissions hold: "nobody" when
// the tests run as root, 0 (the tests' own user) otherwise.
unsigned UserBoundByPermissions();

}  // namespace tokensurvey::testing
