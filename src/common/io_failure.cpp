#include "common/io_failure.h"

namespace tokensurvey {

void RaiseIoFailure(Status status) { throw IoFailure(status.code()); }

}  // namespace tokensurvey
