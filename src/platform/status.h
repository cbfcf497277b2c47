// The outcome of a platform call: success, or the platform's own error
// number (errno on POSIX, GetLastError() on Windows).
#pragma once

namespace tokensurvey {

class Status {
 public:
  static Status Ok() { return Status(0); }
  static Status Error(int code) { return Status(code == 0 ? -1 : code); }

  bool ok() const { return code_ == 0; }
  int code() const { return code_; }

 private:
  explicit Status(int code) : code_(code) {}
  int code_;
};

}  // namespace tokensurvey
