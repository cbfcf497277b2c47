// Sorting the token table by name. The report lists equal names in the order a
// plain exchange sort leaves them; SortTokens reproduces that order in
// O(n log n) time instead of the exchange sort's O(n^2).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "tokens/token_table.h"

namespace tokensurvey {

// The exchange sort's result as a permutation: element k is the index in
// `names` of the name that ends at position k. Names compare byte by byte as
// unsigned values; a proper prefix is smaller.
std::vector<std::size_t> SortedOrder(std::span<const std::string_view> names);

// Sorts the table by name in the exchange sort's order. Each entry's marks move
// with its name; names are moved, never copied.
void SortTokens(TTokenTable& table);

}  // namespace tokensurvey
