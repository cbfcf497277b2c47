// The fixed exchange procedure whose order of equal names the sorted listing
// shows, written plainly as the reference that the sort is held to by the
// tests, the fuzzer and the sort benchmark. Quadratic, so for small tables.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace tokensurvey::testing {

// Whether name a comes before name b: byte by byte as unsigned values, and a
// name before every longer name that begins with it.
bool NameComesBefore(std::string_view a, std::string_view b);

// Entry i is swapped with every later entry whose name comes before its own,
// for i from the first entry to the last. name_of gives an entry's name.
template <class TEntry, class TNameOf>
void ExchangeSort(std::vector<TEntry>& entries, TNameOf name_of) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (std::size_t j = i + 1; j < entries.size(); ++j) {
      if (NameComesBefore(name_of(entries[j]), name_of(entries[i]))) {
        std::swap(entries[i], entries[j]);
      }
    }
  }
}

// The same for entries that carry their name as Name, as TTokenEntry does.
template <class TEntry>
void ExchangeSort(std::vector<TEntry>& entries) {
  ExchangeSort(entries, [](const TEntry& entry) -> std::string_view { return entry.Name; });
}

}  // namespace tokensurvey::testing
