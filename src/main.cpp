// tokensurvey: surveys the C source tree at ..\Source for keyword tokens and
// writes the report to standard output. Arguments are ignored.
#include "driver/run_survey.h"
#include "platform/directory_search.h"
#include "platform/output_channel.h"

int main() {
  const auto out = tokensurvey::OpenStandardOutput();
  return tokensurvey::RunSurvey(
      {std::string(tokensurvey::kSourceRoot), tokensurvey::kHostSourceRoot}, *out);
}
