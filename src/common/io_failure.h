// The one way an input or output failure travels: thrown where the failing
// call returns, caught only at the top of the run, which writes the failure
// report and ends with status 1.
#pragma once

#include <exception>

#include "platform/status.h"

namespace tokensurvey {

class IoFailure : public std::exception {
 public:
  explicit IoFailure(int code) : code_(code) {}
  int code() const { return code_; }  // the platform's error number
  const char* what() const noexcept override { return "EInOutError"; }

 private:
  int code_;
};

// Throws IoFailure for a failed status. Its address is the one the failure
// report shows, so it stays a function of its own.
[[noreturn]] void RaiseIoFailure(Status status);

inline void CheckIo(Status status) {
  if (!status.ok()) RaiseIoFailure(status);
}

// For a failure the caller may pass over, such as a directory that cannot be
// listed: raises it all the same when it says the process itself ran short,
// for then the run could not be complete. Too many open files raise
// IoFailure; memory running out, std::bad_alloc.
void RaiseIfShortOfResources(Status status);

}  // namespace tokensurvey
