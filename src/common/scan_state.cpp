/*
 * Writes a file's heading once, guarded by FileHeaderWritten.
 */
#include "common/scan_state.h"

#include <string>

#include "common/report_stream.h"

namespace tokensurvey {

void ScanState::WriteFileHeading(std::initializer_list<std::string_view> parts) {
  if (FileHeaderWritten) return;
  std::string heading;
  for (const std::string_view part : parts) heading += part;
  report.Write(heading);
  // Set last: if Write throws, the heading does not count as written.
  FileHeaderWritten = true;
}

}  // namespace tokensurvey
