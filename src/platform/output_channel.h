// Where the report's bytes go: standard output in the tool, a string in tests.
#pragma once

#include <memory>
#include <string_view>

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
};

// The process's standard output, in binary mode. A reader that goes away or a
// full disk shows up as a failed Write, never as a signal.
std::unique_ptr<OutputChannel> OpenStandardOutput();

}  // namespace tokensurvey
