// How many descriptors this process holds open, for tests that check that
// nothing is left open or that a walk holds only a few at a time.
#pragma once

namespace tokensurvey::testing {

// The process's open descriptors, the standard streams included; -1 where
// the host does not list them (no /proc/self/fd).
int CountOpenDescriptors();

}  // namespace tokensurvey::testing
