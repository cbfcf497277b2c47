/*
 * Walks both names to their first differing byte; equal names give false, so ExchangeSort never
 * swaps them.
 */
#include "support/exchange_sort.h"

namespace tokensurvey::testing {

bool NameComesBefore(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

}  // namespace tokensurvey::testing
