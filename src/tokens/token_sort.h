// Sorts the token table by name in the tool's fixed order, equal names
// included: that order shows in the sorted listing.
#pragma once

#include "tokens/token_table.h"

namespace tokensurvey {

// Names compare byte by byte as unsigned values; a proper prefix comes first.
void SortTokens(TTokenTable& table);

}  // namespace tokensurvey
