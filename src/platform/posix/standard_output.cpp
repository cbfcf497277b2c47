#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/output_channel.h"

namespace tokensurvey {
namespace {

// Standard output may have been left non-blocking by whoever made it: a
// full pipe or terminal then refuses a write with EAGAIN although its
// reader is still there. Wait for room as a blocking write would. A reader
// that has gone makes the next write fail for real.
bool WaitUntilWritable() {
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  for (;;) {
    if (poll(&out, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

class StandardOutput final : public OutputChannel {
 public:
  StandardOutput() {
    // A reader that quits early must give a write error, not kill the run;
    // so must a write past a file size limit ("ulimit -f"), which fails with
    // EFBIG once its signal is ignored.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // With standard output closed, the next file opened would take its
    // number and the report would be written into it. Hold the number with a
    // read-only descriptor instead, so every write fails as it should.
    if (fcntl(STDOUT_FILENO, F_GETFD) < 0) {
      const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd >= 0 && fd != STDOUT_FILENO) {
        dup2(fd, STDOUT_FILENO);
        close(fd);
      }
    }
    console_ = isatty(STDOUT_FILENO) != 0;
  }

  bool IsConsole() const override { return console_; }

  Status Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitUntilWritable()) continue;
        return Status::Error(errno);
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return Status::Ok();
  }

 private:
  bool console_ = false;
};

}  // namespace

std::unique_ptr<OutputChannel> OpenStandardOutput() { return std::make_unique<StandardOutput>(); }

}  // namespace tokensurvey
