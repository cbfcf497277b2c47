#include "support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace tokensurvey::testing {
namespace {

// Where the child's standard output goes: the write end the child takes as
// its standard output, and the read end the test reads.
struct Capture {
  int read_end = -1;
  int write_end = -1;
};

// A pseudo-terminal in raw mode, so the bytes come through as written.
Capture OpenTerminal() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    throw std::runtime_error("pseudo-terminal");
  }
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios mode{};
  if (slave < 0 || tcgetattr(slave, &mode) != 0) throw std::runtime_error("terminal side");
  cfmakeraw(&mode);
  tcsetattr(slave, TCSANOW, &mode);
  return {master, slave};
}

Capture OpenCapture(StdoutTarget target) {
  if (target == StdoutTarget::kTerminal) return OpenTerminal();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (target == StdoutTarget::kNonBlockingPipe) {
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  }
  return {fds[0], fds[1]};
}

[[noreturn]] void StartChild(const std::string& executable, const ProcessOptions& options,
                             int capture_write, int errors_write) {
  const int null_in = open("/dev/null", O_RDONLY);
  dup2(null_in, STDIN_FILENO);
  close(null_in);
  dup2(errors_write, STDERR_FILENO);
  switch (options.stdout_target) {
    case StdoutTarget::kPipe:
    case StdoutTarget::kNonBlockingPipe:
      dup2(capture_write, STDOUT_FILENO);
      break;
    case StdoutTarget::kTerminal:
      // A session of its own with the terminal as its controlling terminal,
      // as a shell's job has: a hang-up then reaches the child as SIGHUP.
      if (setsid() < 0 || ioctl(capture_write, TIOCSCTTY, 0) != 0) _exit(120);
      dup2(capture_write, STDOUT_FILENO);
      break;
    case StdoutTarget::kClosed:
      close(STDOUT_FILENO);
      break;
    case StdoutTarget::kDevFull: {
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, STDOUT_FILENO);
      break;
    }
    case StdoutTarget::kFile: {
      const int file = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (file < 0) _exit(124);
      dup2(file, STDOUT_FILENO);
      break;
    }
  }
  // The child starts with the three standard streams only, whatever the
  // test process has open, so that descriptor limits mean the same in every
  // run.
  closefrom(STDERR_FILENO + 1);
  if (chdir(options.working_directory.c_str()) != 0) _exit(126);
  if (options.file_size_limit != 0) {
    const rlimit limit{options.file_size_limit, options.file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(123);
  }
  if (options.memory_limit != 0) {
    const rlimit limit{options.memory_limit, options.memory_limit};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(122);
  }
  if (options.open_file_limit != 0) {
    const rlimit limit{options.open_file_limit, options.open_file_limit};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(121);
  }
  if (options.stack_limit != 0) {
    const rlimit limit{options.stack_limit, options.stack_limit};
    if (setrlimit(RLIMIT_STACK, &limit) != 0) _exit(120);
  }
  for (const std::string& variable : options.environment) {
    putenv(const_cast<char*>(variable.c_str()));
  }
  if (options.run_as_user != 0) {
    if (setgid(options.run_as_user) != 0 || setuid(options.run_as_user) != 0) _exit(125);
  }
  signal(SIGPIPE, SIG_DFL);
  signal(SIGHUP, options.ignore_hangup ? SIG_IGN : SIG_DFL);
  std::vector<char*> argv;
#ifdef TOKENSURVEY_EMULATOR
  // A program built for another machine is started by its emulator, with no
  // shell between: the limits set above hold for the emulator and the tool
  // alone. A test that itself runs under qemu-user cannot limit the address
  // space that way (qemu keeps a guest's RLIMIT_AS to itself, or it would
  // bind the emulator), so prlimit, a program of this machine, sets that
  // limit as it starts the emulator.
  std::string address_space_limit;
  if (options.memory_limit != 0) {
    address_space_limit = "--as=" + std::to_string(options.memory_limit);
    argv.push_back(const_cast<char*>("prlimit"));
    argv.push_back(address_space_limit.data());
  }
  static const char* const kEmulator[] = {TOKENSURVEY_EMULATOR};
  for (const char* word : kEmulator) argv.push_back(const_cast<char*>(word));
#endif
  argv.push_back(const_cast<char*>(executable.c_str()));
  for (const std::string& argument : options.arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execvp(argv.front(), argv.data());  // the emulator may be named without its path
  _exit(127);
}

// Reads what is there from fd into text; false once it is closed (a
// terminal whose other side is closed gives EIO).
bool ReadSome(int fd, std::size_t want, std::string& text) {
  char buffer[65536];
  const ssize_t n = read(fd, buffer, std::min(want, sizeof buffer));
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) return false;
  text.append(buffer, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

ProcessResult RunProcess(const std::string& executable, const ProcessOptions& options) {
  const Capture capture = OpenCapture(options.stdout_target);
  const int tee_fd = options.tee_path.empty()
                         ? -1
                         : open(options.tee_path.c_str(),
                                O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (!options.tee_path.empty() && tee_fd < 0) throw std::runtime_error("tee file");
  int errors_pipe[2];
  if (pipe2(errors_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // A busy host may refuse a new process for a moment; only its start is
  // tried again, never the run.
  pid_t child = fork();
  for (int tries = 0; child < 0 && errno == EAGAIN && tries < 50; ++tries) {
    usleep(100 * 1000);
    child = fork();
  }
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) StartChild(executable, options, capture.write_end, errors_pipe[1]);
  close(capture.write_end);
  close(errors_pipe[1]);

  ProcessResult result;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  bool timed_out = false;
  int output_fd = capture.read_end;
  int errors_fd = errors_pipe[0];
  while (output_fd >= 0 || errors_fd >= 0) {
    if (output_fd >= 0 && options.read_limit != 0 && result.output.size() >= options.read_limit) {
      close(output_fd);  // the reader quits
      output_fd = -1;
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd poll_fds[2] = {{output_fd, POLLIN, 0}, {errors_fd, POLLIN, 0}};
    if (poll(poll_fds, 2, static_cast<int>(left.count())) <= 0) continue;
    if (poll_fds[0].revents != 0) {
      std::size_t want = SIZE_MAX;
      if (options.read_limit != 0) want = options.read_limit - result.output.size();
      const std::size_t before = result.output.size();
      if (!ReadSome(output_fd, want, result.output)) {
        close(output_fd);
        output_fd = -1;
      }
      if (tee_fd >= 0 && result.output.size() > before) {
        const std::string_view fresh = std::string_view(result.output).substr(before);
        if (write(tee_fd, fresh.data(), fresh.size()) != static_cast<ssize_t>(fresh.size())) {
          throw std::runtime_error("tee write");
        }
      }
    }
    if (poll_fds[1].revents != 0 && !ReadSome(errors_fd, SIZE_MAX, result.errors)) {
      close(errors_fd);
      errors_fd = -1;
    }
  }
  if (output_fd >= 0) close(output_fd);
  if (errors_fd >= 0) close(errors_fd);
  if (tee_fd >= 0) close(tee_fd);
  if (timed_out) kill(child, SIGKILL);
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.peak_memory_kib = usage.ru_maxrss;
  if (timed_out) throw std::runtime_error("the child did not finish in time");
  return result;
}

ProcessResult RunInTree(const std::string& executable, const TempTree& tree,
                        ProcessOptions options) {
  namespace fs = std::filesystem;
  options.working_directory = tree.work();
  if (options.run_as_user == 0) return RunProcess(executable, options);
  const fs::path bin = fs::path(tree.top()) / "bin";
  fs::create_directories(bin);
  // The same file name: the failure report names the program by it.
  const fs::path copy = bin / fs::path(executable).filename();
  fs::copy_file(executable, copy, fs::copy_options::overwrite_existing);
  const fs::perms open_to_all = fs::perms::owner_all | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec;
  fs::permissions(bin, open_to_all);
  fs::permissions(copy, open_to_all);
  return RunProcess(copy.string(), options);
}

unsigned UserBoundByPermissions() { return geteuid() == 0 ? 65534U : 0U; }

}  // namespace tokensurvey::testing
