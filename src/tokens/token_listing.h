// The sorted listing: every stored token once per occurrence, with its marks.
#pragma once

#include "common/report_stream.h"
#include "tokens/token_table.h"

namespace tokensurvey {

// One line per entry, in table order: a comma, the name, a comma and the mark
// columns. Unlike the header rows, no path and no padding.
void ListSortedTokens(ReportStream& report, const TTokenTable& table);

}  // namespace tokensurvey
