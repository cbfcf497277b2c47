/*
 * Keeps each successful write as its own string and fails attempts chosen by index.
 */
#include "support/string_channel.h"

namespace tokensurvey::testing {

Status StringChannel::Write(std::string_view bytes) {
  // Failed attempts count too, so a retry gets past a failure that does not stay.
  const std::size_t attempt = attempts_++;
  if (attempt == fail_from_ || (fail_stays_ && attempt > fail_from_)) {
    return Status::Error(fail_code_);
  }
  writes_.emplace_back(bytes);
  return Status::Ok();
}

std::string StringChannel::bytes() const {
  std::string all;
  for (const std::string& write : writes_) all += write;
  return all;
}

}  // namespace tokensurvey::testing
