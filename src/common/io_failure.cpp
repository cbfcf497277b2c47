/*
 * Turns a failed status into an exception whose type depends on what ran short.
 */
#include "common/io_failure.h"

#include <new>

#include "platform/failure_info.h"

namespace tokensurvey {

void RaiseIoFailure(Status status) { throw IoFailure(status.code()); }

void RaiseIfShortOfResources(Status status) {
  if (status.ok()) return;
  const Shortage shortage = ShortageOf(status.code());
  if (shortage == Shortage::kDescriptors) RaiseIoFailure(status);
  // Any other failure returns normally, leaving it to the caller.
  if (shortage == Shortage::kMemory) throw std::bad_alloc();
}

}  // namespace tokensurvey
