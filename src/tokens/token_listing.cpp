#include "tokens/token_listing.h"

#include "tokens/token_marks.h"

namespace tokensurvey {

// The name is written from the table, never copied: it is the one copy of
// a name of any length, and a row whose piece had to be allocated could be
// cut short by memory running out.
void ListSortedTokens(ReportStream& report, const TTokenTable& table) {
  for (const TTokenEntry& entry : table) {
    report.Write(",");
    report.Write(entry.Name);
    report.Write(",");
    WriteMarkColumns(report, entry.Marks);
  }
}

}  // namespace tokensurvey
