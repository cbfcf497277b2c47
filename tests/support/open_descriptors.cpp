/*
 * Counts the entries of /proc/self/fd through one directory stream; a process at its descriptor
 * limit gets -1 too.
 */
#include "support/open_descriptors.h"

#include <dirent.h>

namespace tokensurvey::testing {

int CountOpenDescriptors() {
  DIR* listing = opendir("/proc/self/fd");
  if (listing == nullptr) return -1;
  int entries = 0;
  while (readdir(listing) != nullptr) ++entries;
  closedir(listing);
  return entries - 3;  // ".", ".." and the listing's own descriptor
}

}  // namespace tokensurvey::testing
