#include "support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace tokensurvey::testing {
namespace {

[[noreturn]] void StartChild(const std::string& executable, const ProcessOptions& options,
                             int pipe_write) {
  const int null_in = open("/dev/null", O_RDONLY);
  dup2(null_in, STDIN_FILENO);
  switch (options.stdout_target) {
    case StdoutTarget::kPipe:
      dup2(pipe_write, STDOUT_FILENO);
      break;
    case StdoutTarget::kClosed:
      close(STDOUT_FILENO);
      break;
    case StdoutTarget::kDevFull: {
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, STDOUT_FILENO);
      break;
    }
  }
  if (chdir(options.working_directory.c_str()) != 0) _exit(126);
  if (options.run_as_user != 0) {
    if (setgid(options.run_as_user) != 0 || setuid(options.run_as_user) != 0) _exit(125);
  }
  signal(SIGPIPE, SIG_DFL);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(executable.c_str()));
  for (const std::string& argument : options.arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(executable.c_str(), argv.data());
  _exit(127);
}

}  // namespace

ProcessResult RunProcess(const std::string& executable, const ProcessOptions& options) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) StartChild(executable, options, fds[1]);
  close(fds[1]);

  ProcessResult result;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  char buffer[65536];
  bool timed_out = false;
  for (;;) {
    if (options.read_limit != 0 && result.output.size() >= options.read_limit) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd poll_fd{fds[0], POLLIN, 0};
    if (poll(&poll_fd, 1, static_cast<int>(left.count())) <= 0) continue;
    std::size_t want = sizeof buffer;
    if (options.read_limit != 0) want = std::min(want, options.read_limit - result.output.size());
    const ssize_t n = read(fds[0], buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (timed_out) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (timed_out) throw std::runtime_error("the child did not finish in time");
  return result;
}

}  // namespace tokensurvey::testing
