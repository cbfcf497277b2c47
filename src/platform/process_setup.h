// The process-wide set-up the run relies on, made once by main before
// anything is written.
#pragma once

namespace tokensurvey {

// On POSIX: a reader that quits early and a write past the file size limit
// ("ulimit -f") give failed writes instead of ending the process by a signal
// (SIGPIPE and SIGXFSZ are ignored), and a closed standard output or error is
// held by a descriptor that refuses writes, so that no file the run opens
// takes its number and receives report bytes. Windows needs nothing of the
// kind. Allocates nothing.
void SetUpProcess();

}  // namespace tokensurvey
