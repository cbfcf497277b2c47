// tokensurvey: surveys the C source tree at ..\Source for keyword tokens and
// writes the report to standard output. Arguments are ignored.
#include <exception>

#include "driver/run_survey.h"
#include "platform/directory_search.h"
#include "platform/native_host_files.h"
#include "platform/output_channel.h"
#include "platform/process_setup.h"

int main() {
  tokensurvey::SetUpProcess();
  std::set_terminate(tokensurvey::EndOutOfMemoryAtTerminate);
  // Nothing here allocates, so running out of memory at once is reported too.
  tokensurvey::StandardStream out(tokensurvey::StandardStreamKind::kOutput);
  tokensurvey::StandardStream errors(tokensurvey::StandardStreamKind::kError);
  tokensurvey::NativeHostFiles tree;
  return tokensurvey::RunSurvey({tokensurvey::kSourceRoot, tokensurvey::kHostSourceRoot}, tree, out,
                                errors);
}
