#include "platform/process_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace tokensurvey {
namespace {

// With a standard stream closed, the next file opened would take its number
// and report bytes would be written into it. Hold the number with a
// read-only descriptor instead, so every write fails as it should.
void HoldIfClosed(int fd) {
  if (fcntl(fd, F_GETFD) >= 0) return;
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null >= 0 && null != fd) {
    dup2(null, fd);
    close(null);
  }
}

}  // namespace

void SetUpProcess() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG
  HoldIfClosed(STDOUT_FILENO);
  HoldIfClosed(STDERR_FILENO);
}

}  // namespace tokensurvey
