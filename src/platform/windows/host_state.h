// What the Windows layer keeps from one call to the next: nothing. Long
// paths go through "\\?\" whole, and files are opened one at a time.
#pragma once

namespace tokensurvey {

struct HostState {};

}  // namespace tokensurvey
