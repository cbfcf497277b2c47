// An output channel that keeps the report in a string, for in-process runs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/output_channel.h"

namespace tokensurvey::testing {

class StringChannel : public OutputChannel {
 public:
  explicit StringChannel(bool console = false) : console_(console) {}

  bool IsConsole() const override { return console_; }
  Status Write(std::string_view bytes) override;

  // Every write that succeeded, in order; their concatenation is the report.
  const std::vector<std::string>& writes() const { return writes_; }
  std::string bytes() const;

  // Makes the write of index (counted from 0) fail with code, and every
  // write after it as well unless stays is false.
  void FailFrom(std::size_t write_index, int code, bool stays = true) {
    fail_from_ = write_index;
    fail_code_ = code;
    fail_stays_ = stays;
  }

 private:
  bool console_;
  std::vector<std::string> writes_;
  std::size_t attempts_ = 0;
  std::size_t fail_from_ = static_cast<std::size_t>(-1);
  int fail_code_ = 0;
  bool fail_stays_ = true;
};

}  // namespace tokensurvey::testing
