// Times SortTokens on tables with many duplicate names, and the exchange sort
// whose order it reproduces at sizes where that still finishes. Prints figures
// only.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/exchange_sort.h"
#include "tokens/token_sort.h"

namespace tokensurvey {
namespace {

// The quadratic exchange sort, as SortTokens' point of comparison.
void ExchangeSort(TTokenTable& table) { testing::ExchangeSort(table); }

// `count` entries drawn from `distinct` token-like names: `prefix` bytes that
// every name shares, then 4 to 12 capitals.
TTokenTable MakeTable(std::size_t count, std::size_t distinct, std::size_t prefix) {
  std::mt19937 random(static_cast<unsigned>(count * 7 + distinct));
  std::vector<std::string> vocabulary;
  for (std::size_t v = 0; v < distinct; ++v) {
    std::string name(prefix + 4 + random() % 9, '_');
    for (std::size_t k = prefix; k < name.size(); ++k) {
      name[k] = static_cast<char>('A' + random() % 26);
    }
    vocabulary.push_back(name);
  }
  TTokenTable table;
  for (std::size_t i = 0; i < count; ++i) {
    table.push_back({vocabulary[random() % distinct], static_cast<TTokenMarks>(i & 0x7F)});
  }
  return table;
}

template <void (*kSort)(TTokenTable&)>
void TimeSort(benchmark::State& state) {
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  const std::size_t distinct = static_cast<std::size_t>(state.range(1));
  const std::size_t prefix = static_cast<std::size_t>(state.range(2));
  const TTokenTable found = MakeTable(count, distinct, prefix);
  TTokenTable table;
  for (auto _ : state) {
    state.PauseTiming();
    table = found;  // the last round's table is freed here, outside the timing
    state.ResumeTiming();
    kSort(table);
    benchmark::DoNotOptimize(table.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}

// Sizes with a tenth as many names as entries, and with only ten names; then
// with a tenth as many names that all share a 24-byte prefix.
void SortSizes(benchmark::internal::Benchmark* b, std::int64_t largest) {
  for (std::int64_t prefix : {0, 24}) {
    for (std::int64_t count : {1000, 10000, 20000, 100000, 1000000}) {
      if (count > largest) break;
      b->Args({count, count / 10, prefix});
      if (prefix == 0) b->Args({count, 10, prefix});
    }
  }
}

BENCHMARK(TimeSort<SortTokens>)
    ->Name("SortTokens")
    ->Apply([](benchmark::internal::Benchmark* b) { SortSizes(b, 1000000); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(TimeSort<ExchangeSort>)
    ->Name("ExchangeSort")
    ->Apply([](benchmark::internal::Benchmark* b) { SortSizes(b, 20000); })
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tokensurvey

BENCHMARK_MAIN();
