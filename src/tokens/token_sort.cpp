#include "tokens/token_sort.h"

#include <utility>

namespace tokensurvey {

void SortTokens(TTokenTable& table) {
  // The exchange procedure: entry i is swapped with every later entry whose
  // name is smaller. Equal names are never swapped, which fixes their order.
  for (std::size_t i = 0; i < table.size(); ++i) {
    for (std::size_t j = i; j < table.size(); ++j) {
      if (table[j].Name < table[i].Name) std::swap(table[i], table[j]);
    }
  }
}

}  // namespace tokensurvey
