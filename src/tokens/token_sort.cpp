// The exchange sort's order, computed without its quadratic cost.
//
// The exchange sort visits each position i in turn and scans the rest of the
// table, swapping whenever it meets a name smaller than the one now at i. So in
// one pass only the running minima of the scan move: each steps into the slot
// of the next, smaller one, and the smallest lands at i.
//
// Watch one name v. While names smaller than v remain beyond i, each pass takes
// one of them away, in effect the first. If copies of v stand before that first
// smaller name, the leading copy is a running minimum and steps into the smaller
// name's slot, behind the other copies: that run of copies turns left by one.
// Once no smaller name remains, the copies come out in the order they stand.
// Larger names never displace a copy, and which smaller name it is does not
// matter. Hence the copies join up in table order: the run of the first L copies
// turns left once for each smaller name between copy L and copy L + 1 (after
// copy L, for the last one), and then takes copy L + 1 in at its back.
//
// SortedOrder therefore sorts stably by name, counts the smaller names before
// each copy, and rebuilds the order of the copies of every name whose run
// turned. The tests check this against the exchange sort on every short table.
#include "tokens/token_sort.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

namespace tokensurvey {
namespace {

// A Fenwick tree of counts over slots 0..size-1; element 0 is unused.
using FenwickTree = std::vector<std::size_t>;

FenwickTree MakeFenwick(std::size_t size) {
  FenwickTree tree(size + 1, 0);
  return tree;
}

// A tree in which every slot holds 1, built in linear time.
FenwickTree MakeFenwickOfOnes(std::size_t size) {
  FenwickTree tree(size + 1);
  for (std::size_t k = 1; k <= size; ++k) tree[k] = k & (~k + 1);
  return tree;
}

void IncrementSlot(FenwickTree& tree, std::size_t slot) {
  for (std::size_t k = slot + 1; k < tree.size(); k += k & (~k + 1)) ++tree[k];
}

void DecrementSlot(FenwickTree& tree, std::size_t slot) {
  for (std::size_t k = slot + 1; k < tree.size(); k += k & (~k + 1)) --tree[k];
}

// Sum of the slots before `slot`.
std::size_t SumBelow(const FenwickTree& tree, std::size_t slot) {
  std::size_t sum = 0;
  for (std::size_t k = slot; k > 0; k &= k - 1) sum += tree[k];
  return sum;
}

// The slot holding the one of rank `rank` (from 0) in a tree of 0s and 1s.
std::size_t FindSlotOfRank(const FenwickTree& tree, std::size_t rank) {
  std::size_t pos = 0;
  for (std::size_t step = std::bit_floor(tree.size() - 1); step > 0; step >>= 1) {
    if (pos + step < tree.size() && tree[pos + step] <= rank) {
      pos += step;
      rank -= tree[pos];
    }
  }
  return pos;  // the 1-based tree index pos + 1 is slot pos
}

// A name for sorting, seen through a window of bytes held as numbers whose
// order is the bytes' order, so that comparisons need not reach the name's
// bytes, which lie scattered across the table.
struct SortKey {
  std::uint64_t window[2];
  std::size_t size;  // the name's size, but no more than one past the window
  std::string_view name;
  std::size_t index;
  bool repeat;  // once sorted: the name equals the one before it
};

constexpr std::size_t kWindowBytes = sizeof(SortKey::window);

// Eight bytes of the name from `offset`, big-endian, zero past its end.
std::uint64_t LoadWord(std::string_view name, std::size_t offset) {
  std::uint64_t word = 0;
  for (std::size_t k = offset; k < offset + 8; ++k) {
    const unsigned char byte = k < name.size() ? static_cast<unsigned char>(name[k]) : 0;
    word = word << 8 | byte;
  }
  return word;
}

void LoadWindow(SortKey& key, std::size_t offset) {
  key.window[0] = LoadWord(key.name, offset);
  key.window[1] = LoadWord(key.name, offset + 8);
  key.size = std::min(key.name.size(), offset + kWindowBytes + 1);
}

// For names alike before the window. Where the windows are equal and a name
// ends inside its window, the shorter name is a prefix of the other, so the
// sizes decide; two names that both go on past it stay tied.
bool WindowLess(const SortKey& a, const SortKey& b) {
  if (a.window[0] != b.window[0]) return a.window[0] < b.window[0];
  if (a.window[1] != b.window[1]) return a.window[1] < b.window[1];
  return a.size < b.size;
}

bool WindowEqual(const SortKey& a, const SortKey& b) {
  return !WindowLess(a, b) && !WindowLess(b, a);
}

// A stretch of keys whose names agree in their first `offset` bytes.
struct TiedRun {
  std::size_t begin;
  std::size_t end;
  std::size_t offset;
};

// Sorts a tied run by the window at its offset. Stretches that are still tied
// and go on past the window are left in `tied` for the next window; the rest
// hold equal names, marked as repeats.
void SortRunByWindow(std::vector<SortKey>& keys, const TiedRun& run, std::vector<TiedRun>& tied) {
  const auto first = keys.begin() + static_cast<std::ptrdiff_t>(run.begin);
  const auto last = keys.begin() + static_cast<std::ptrdiff_t>(run.end);
  for (auto key = first; key != last; ++key) LoadWindow(*key, run.offset);
  std::sort(first, last, WindowLess);
  const std::size_t next_offset = run.offset + kWindowBytes;
  for (std::size_t begin = run.begin; begin < run.end;) {
    std::size_t end = begin + 1;
    while (end < run.end && WindowEqual(keys[begin], keys[end])) ++end;
    if (end - begin > 1 && keys[begin].size > next_offset) {
      tied.push_back({begin, end, next_offset});
    } else {
      for (std::size_t k = begin + 1; k < end; ++k) keys[k].repeat = true;
    }
    begin = end;
  }
}

// Sorts keys by name one window at a time, so that a long common prefix costs
// a pass per window rather than slow comparisons. A list of pending runs, not
// recursion, keeps very long equal names from exhausting the stack.
void SortKeysByName(std::vector<SortKey>& keys) {
  std::vector<TiedRun> tied = {{0, keys.size(), 0}};
  while (!tied.empty()) {
    const TiedRun run = tied.back();
    tied.pop_back();
    SortRunByWindow(keys, run, tied);
  }
}

// Each entry's rank among the distinct names: equal names share a rank and
// smaller names have lower ones.
std::vector<std::size_t> RankNames(std::span<const std::string_view> names,
                                   std::size_t& distinct_count) {
  std::vector<SortKey> keys(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) keys[i] = {{0, 0}, 0, names[i], i, false};
  SortKeysByName(keys);

  std::vector<std::size_t> ranks(names.size());
  distinct_count = 0;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (k > 0 && !keys[k].repeat) ++distinct_count;
    ranks[keys[k].index] = distinct_count;
  }
  if (!keys.empty()) ++distinct_count;
  return ranks;
}

// The sorted position of each rank's first copy, which is also the number of
// names smaller than it; one more element holds the table size.
std::vector<std::size_t> FindRankStarts(const std::vector<std::size_t>& ranks,
                                        std::size_t distinct_count) {
  std::vector<std::size_t> starts(distinct_count + 1, 0);
  for (std::size_t rank : ranks) ++starts[rank + 1];
  for (std::size_t r = 1; r <= distinct_count; ++r) starts[r] += starts[r - 1];
  return starts;
}

// Entry indices by rank, in table order within a rank: the stable sort by name.
std::vector<std::size_t> OrderByRank(const std::vector<std::size_t>& ranks,
                                     std::vector<std::size_t> next) {
  std::vector<std::size_t> order(ranks.size());
  for (std::size_t i = 0; i < ranks.size(); ++i) order[next[ranks[i]]++] = i;
  return order;
}

// For each entry, how many smaller names lie before it in the table.
std::vector<std::size_t> CountSmallerBefore(const std::vector<std::size_t>& ranks,
                                            std::size_t distinct_count) {
  FenwickTree seen = MakeFenwick(distinct_count);
  std::vector<std::size_t> smaller(ranks.size());
  for (std::size_t p = 0; p < ranks.size(); ++p) {
    smaller[p] = SumBelow(seen, ranks[p]);
    IncrementSlot(seen, ranks[p]);
  }
  return smaller;
}

// How far the run of the first L copies turns before copy L + 1 joins it, for
// L = 1..c, stored at L - 1; each taken mod L, a full turn being no turn.
std::vector<std::size_t> FindTurns(std::span<const std::size_t> copies,
                                   const std::vector<std::size_t>& smaller_before,
                                   std::size_t smaller_total) {
  std::vector<std::size_t> turns(copies.size());
  for (std::size_t l = 1; l <= copies.size(); ++l) {
    const std::size_t next = l < copies.size() ? smaller_before[copies[l]] : smaller_total;
    turns[l - 1] = (next - smaller_before[copies[l - 1]]) % l;
  }
  return turns;
}

// Puts the copies, given in table order, into the order their turns leave
// them. The run of L copies is the run of L - 1 copies followed by copy L, turned
// left by turns[L - 1]; so copy L sits L - 1 - turns[L - 1] places from the
// run's head, and the shorter run continues cyclically right after it. Walking
// L downwards places each copy among the slots still free.
void ArrangeCopies(std::span<std::size_t> copies, const std::vector<std::size_t>& turns) {
  const std::size_t count = copies.size();
  FenwickTree free = MakeFenwickOfOnes(count);
  std::vector<std::size_t> arranged(count);
  std::size_t head = 0;  // where the run's first copy sits, as a rank among the free slots
  for (std::size_t l = count; l >= 1; --l) {
    const std::size_t rank = (head + l - 1 - turns[l - 1]) % l;
    const std::size_t slot = FindSlotOfRank(free, rank);
    DecrementSlot(free, slot);
    arranged[slot] = copies[l - 1];
    head = l > 1 ? rank % (l - 1) : 0;
  }
  std::copy(arranged.begin(), arranged.end(), copies.begin());
}

bool HasTurns(const std::vector<std::size_t>& turns) {
  return std::any_of(turns.begin(), turns.end(), [](std::size_t t) { return t != 0; });
}

}  // namespace

std::vector<std::size_t> SortedOrder(std::span<const std::string_view> names) {
  std::size_t distinct_count = 0;
  const std::vector<std::size_t> ranks = RankNames(names, distinct_count);
  const std::vector<std::size_t> starts = FindRankStarts(ranks, distinct_count);
  std::vector<std::size_t> order = OrderByRank(ranks, starts);
  if (distinct_count == names.size()) return order;  // no copies, nothing turns

  const std::vector<std::size_t> smaller_before = CountSmallerBefore(ranks, distinct_count);
  for (std::size_t r = 0; r < distinct_count; ++r) {
    const std::span<std::size_t> copies(order.data() + starts[r], starts[r + 1] - starts[r]);
    if (copies.size() < 2) continue;
    const std::vector<std::size_t> turns = FindTurns(copies, smaller_before, starts[r]);
    if (HasTurns(turns)) ArrangeCopies(copies, turns);
  }
  return order;
}

void SortTokens(TTokenTable& table) {
  std::vector<std::string_view> names;
  names.reserve(table.size());
  for (const TTokenEntry& entry : table) names.push_back(entry.Name);
  const std::vector<std::size_t> order = SortedOrder(names);

  // The views point into the table, so nothing moves until the order is known.
  TTokenTable sorted;
  sorted.reserve(table.size());
  for (std::size_t index : order) sorted.push_back(std::move(table[index]));
  table = std::move(sorted);
}

}  // namespace tokensurvey
