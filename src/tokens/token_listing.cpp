/*
 * Turns stored tokens into report rows, leaving the mark columns to WriteMarkColumns.
 */
#include "tokens/token_listing.h"

#include <string>

#include "tokens/token_marks.h"

namespace tokensurvey {

void ListSortedTokens(ReportStream& report, const TTokenTable& table) {
  // Reused for every entry, which keeps its storage.
  std::string piece;
  for (const TTokenEntry& entry : table) {
    piece.assign(1, ',');
    piece += entry.Name;
    piece += ',';
    report.Write(piece);
    WriteMarkColumns(report, entry.Marks);
  }
}

}  // namespace tokensurvey
