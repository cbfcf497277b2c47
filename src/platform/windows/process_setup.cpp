#include "platform/process_setup.h"

namespace tokensurvey {

// No signal ends a Windows process for a broken pipe or a full disk: the
// write fails. A standard stream the process was started without has no
// handle, which StandardStream refuses to write to, and a file opened later
// does not take its place.
void SetUpProcess() {}

}  // namespace tokensurvey
