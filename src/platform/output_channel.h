// Where the report's bytes go: standard output in the tool, a string in
// tests; and standard error, which hears of a failed standard output.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/directory_search.h"
#include "platform/status.h"

namespace tokensurvey {

class OutputChannel {
 public:
  virtual ~OutputChannel() = default;
  // True for a console: the reader watches the report as it is written, so
  // every piece goes out at once instead of in blocks.
  virtual bool IsConsole() const = 0;
  // Writes all of bytes, or fails.
  virtual Status Write(std::string_view bytes) = 0;
  // True, with its identity, when the bytes go to a regular file, which
  // could lie in the surveyed tree.
  virtual bool IdentifyFile(FileId* /*id*/) const { return false; }
};

enum class StandardStreamKind { kOutput, kError };

// The process's standard output or standard error, in binary mode. A reader
// that goes away or a full disk shows up as a failed Write, never as a
// signal, once SetUpProcess (process_setup.h) has run. Making one allocates
// nothing, so the run can report running out of memory at its very start.
class StandardStream final : public OutputChannel {
 public:
  explicit StandardStream(StandardStreamKind kind);
  StandardStream(const StandardStream&) = delete;
  StandardStream& operator=(const StandardStream&) = delete;

  bool IsConsole() const override { return console_; }
  Status Write(std::string_view bytes) override;
  bool IdentifyFile(FileId* id) const override;

 private:
  std::intptr_t handle_;  // file descriptor or HANDLE
  bool console_ = false;
};

}  // namespace tokensurvey
