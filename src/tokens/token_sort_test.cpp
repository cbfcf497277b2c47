// Tests for SortTokens and SortedOrder against the plain exchange sort whose
// order of equal names the report shows.
#include "tokens/token_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/exchange_sort.h"

namespace tokensurvey {
namespace {

using testing::ExchangeSort;

// A name with its place in the unsorted table. The index is a full size_t, so tables far longer
// than the 256 entries a mark byte can number keep distinct tags.
struct Tagged {
  std::string_view Name;
  std::size_t index;
};

// Gets the exchange sort's permutation by tagging each name with its position, sorting, and
// reading the tags back. The names B, B, A give 2, 1, 0, the same form as SortedOrder's result.
std::vector<std::size_t> ReferenceOrder(const std::vector<std::string_view>& names) {
  std::vector<Tagged> tagged;
  for (std::size_t i = 0; i < names.size(); ++i) tagged.push_back({names[i], i});
  ExchangeSort(tagged);
  std::vector<std::size_t> order;
  for (const Tagged& entry : tagged) order.push_back(entry.index);
  return order;
}

// The views borrow the strings' bytes, so names must outlive the result and stay unchanged while
// it is used.
std::vector<std::string_view> ViewsOf(const std::vector<std::string>& names) {
  return {names.begin(), names.end()};
}

// Each entry's marks hold its original index, so tables stay under 256 entries.
TTokenTable MakeIndexedTable(const std::vector<std::string>& names) {
  TTokenTable table;
  for (std::size_t i = 0; i < names.size(); ++i) {
    table.push_back({names[i], static_cast<TTokenMarks>(i)});
  }
  return table;
}

bool SameEntries(const TTokenTable& a, const TTokenTable& b) {
  // With both end iterators given, tables of different length compare unequal instead of being
  // read past the shorter one's end. Comparing the marks too is what reveals equal names that came
  // out in the wrong order.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const TTokenEntry& x, const TTokenEntry& y) {
                      return x.Name == y.Name && x.Marks == y.Marks;
                    });
}

std::string Describe(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += "\"" + name + "\" ";
  return text;
}

// Sixteen bytes, so that names built on it differ only further on.
constexpr std::string_view kStem = "ABCDEFGHIJKLMNOP";

// The first `length` bytes of the stem (all of it by default), then `tail`.
std::string OnStem(std::string_view tail, std::size_t length = kStem.size()) {
  // A tail holding a zero byte has to come with its length, as in {"\0", 1}; a bare literal would
  // become a view that stops before the zero.
  return std::string(kStem.substr(0, length)) + std::string(tail);
}

struct Example {
  const char* title;
  std::vector<std::string> found;
  std::vector<std::size_t> expected;  // original indices, in sorted order
};

TEST(SortTokensTest, OrdersHandWorkedExamples) {
  // In the example with three copies, the first pass swaps copy 0 with the A at 3, leaving the
  // copies as 1, 2, 0. The second pass swaps copy 1 with the A at 4, leaving 2, 0, 1, which follow
  // 3, 4 in the expected order.
  const Example examples[] = {
      {"empty table", {}, {}},
      {"one entry", {"A"}, {0}},
      {"two copies before a smaller name turn once", {"B", "B", "A"}, {2, 1, 0}},
      {"a smaller name between two copies leaves them", {"B", "A", "B"}, {1, 0, 2}},
      {"three copies before two smaller names turn twice",
       {"B", "B", "B", "A", "A"},
       {3, 4, 2, 0, 1}},
      {"a larger name changes nothing", {"B", "C", "B", "A"}, {3, 2, 0, 1}},
      {"copies of the smallest name keep their order", {"A", "A", "B", "A"}, {0, 1, 3, 2}},
      {"two smaller names turn a pair fully round", {"B", "B", "A", "A"}, {2, 3, 0, 1}},
      {"empty name first, prefix before extension", {"AB", "A", ""}, {2, 1, 0}},
      {"bytes compare unsigned, capitals first", {"\x80", "a", "A", "b"}, {2, 1, 3, 0}},
      {"a zero byte sorts after the end of a name",
       {std::string("A\0", 2), "A", "A\x01"},
       {1, 0, 2}},
      {"long names differing past sixteen bytes",
       {OnStem("B"), OnStem(""), OnStem("A"), OnStem({"\0", 1}), OnStem("", 15)},
       {4, 1, 3, 2, 0}},
      {"names of a million bytes",
       {std::string(1000000, 'x') + "B", std::string(1000000, 'x'), std::string(1000000, 'x') + "A",
        std::string(1000000, 'x')},
       {1, 3, 2, 0}},
  };
  for (const Example& example : examples) {
    SCOPED_TRACE(example.title);
    const std::vector<std::string_view> names = ViewsOf(example.found);
    // The hand-worked order is held against the reference sort as well, so a failure shows whether
    // the example or SortedOrder is off.
    EXPECT_EQ(ReferenceOrder(names), example.expected);
    EXPECT_EQ(SortedOrder(names), example.expected);

    TTokenTable table = MakeIndexedTable(example.found);
    SortTokens(table);
    // The loop below indexes expected by table position, so a wrong size has to end the test
    // first.
    ASSERT_EQ(table.size(), example.expected.size());
    for (std::size_t k = 0; k < table.size(); ++k) {
      EXPECT_EQ(std::size_t{table[k].Marks}, example.expected[k]);
      EXPECT_EQ(table[k].Name, example.found[example.expected[k]]);
    }
  }
}

// Runs SortTokens and the exchange sort on every table of up to `max_length`
// names from `alphabet`; returns the first table they disagree on, or "".
std::string FindDisagreement(const std::vector<std::string>& alphabet, std::size_t max_length) {
  // Lengths go upwards, so a table that is returned has the smallest length at which the two sorts
  // disagree.
  for (std::size_t length = 0; length <= max_length; ++length) {
    // The digits count in base alphabet.size(), and names[d] is kept equal to alphabet[digits[d]]
    // at the top of each round.
    std::vector<std::size_t> digits(length, 0);
    std::vector<std::string> names(length, alphabet[0]);
    while (true) {
      TTokenTable expected = MakeIndexedTable(names);
      // Both sorts work in place, so the copy must be taken before either one runs.
      TTokenTable actual = expected;
      ExchangeSort(expected);
      SortTokens(actual);
      if (!SameEntries(expected, actual)) return Describe(names);

      // Position 0 turns fastest: A and B at length 2 give AA, BA, AB, BB, and then d reaches 2
      // and the length is done. At length 0 the loop ends after its single empty table.
      std::size_t d = 0;  // advance the odometer
      while (d < length && ++digits[d] == alphabet.size()) {
        digits[d] = 0;
        names[d] = alphabet[0];
        ++d;
      }
      if (d == length) break;
      names[d] = alphabet[digits[d]];
    }
  }
  return "";
}

struct AlphabetCase {
  const char* title;
  std::vector<std::string> alphabet;
  std::size_t max_length;
};

TEST(SortTokensTest, MatchesExchangeSortOnEveryShortTable) {
  // The number of tables is a power of the length, so larger alphabets get lower limits: 2^16 is
  // 65536 tables, while 5^8 is already 390625. In the last alphabet the first two names load
  // identical windows, because short names are padded with zeros, and only their sizes 8 and 9
  // separate them. The last two fill the first window alike and are told apart in the second.
  const AlphabetCase cases[] = {
      {"two names", {"A", "B"}, 16},
      {"three names", {"A", "B", "C"}, 11},
      {"four names", {"", "A", "AB", "B"}, 9},
      {"empty, prefix, case and high byte", {"", "A", "AB", "a", "\xC3"}, 8},
      {"long names alike in their first bytes",
       {OnStem("", 8), OnStem({"\0", 1}, 8), OnStem(""), OnStem("A"), OnStem("B")},
       7},
  };
  for (const AlphabetCase& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(FindDisagreement(c.alphabet, c.max_length), "");
  }
}

// `count` names drawn from a vocabulary of `distinct` names. Each is a piece of
// up to `stem_length` bytes of one stem followed by up to four bytes from a small
// set, so that prefixes, case variants, zero and high bytes all occur.
std::vector<std::string> MakeRandomNames(std::size_t count, std::size_t distinct,
                                         std::size_t stem_length, unsigned seed) {
  // The standard fixes this generator's output, and plain remainders are taken from it, so a seed
  // gives the same table everywhere. The library's distributions do not promise that.
  std::mt19937 random(seed);
  // Three stems in a row make 48 bytes, so a stem_length of 40 can carry names into a third
  // sixteen-byte window.
  const std::string stem = OnStem(OnStem(kStem));
  // The count of 9 is needed because the first byte is zero: without it the string would be empty,
  // and the remainder by its size below undefined.
  const std::string bytes("\0AaBb_\x7F\x80\xFF", 9);
  std::vector<std::string> vocabulary;
  for (std::size_t v = 0; v < distinct; ++v) {
    std::string name = stem.substr(0, random() % (stem_length + 1));
    for (std::size_t k = random() % 5; k > 0; --k) name += bytes[random() % bytes.size()];
    // Draws may repeat, the empty name above all when stem_length is 0, so distinct is an upper
    // bound on the different names.
    vocabulary.push_back(name);
  }
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) names.push_back(vocabulary[random() % distinct]);
  return names;
}

struct RandomCase {
  std::size_t count;
  std::size_t distinct;
  std::size_t stem_length;
  unsigned seed;
};

TEST(SortTokensTest, MatchesExchangeSortOnRandomTables) {
  const RandomCase cases[] = {
      {1000, 1, 0, 1},      {1000, 2, 0, 2},     {3000, 3, 0, 3},      {3000, 10, 0, 4},
      {3000, 100, 0, 5},    {3000, 3000, 0, 6},  {5000, 40, 0, 7},     {5000, 700, 0, 8},
      {3000, 20, 24, 9},    {3000, 300, 24, 10}, {5000, 2000, 24, 11}, {12000, 6, 0, 12},
      {12000, 300, 24, 13}, {3000, 200, 40, 17},
  };
  for (const RandomCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.count << " names, " << c.distinct << " distinct, seed " << c.seed);
    const std::vector<std::string> found =
        MakeRandomNames(c.count, c.distinct, c.stem_length, c.seed);
    const std::vector<std::string_view> names = ViewsOf(found);
    // Permutations are compared here, not tables, because these indices do not fit in a mark byte.
    EXPECT_EQ(SortedOrder(names), ReferenceOrder(names));
  }
}

TEST(SortTokensTest, MatchesExchangeSortOnOrderedTables) {
  std::vector<std::string> ascending;
  // Dividing by 3 gives each number three copies, except the last, which gets two. Starting at
  // 10000 keeps five digits throughout, so byte order is numeric order. In the descending table
  // the three copies of 10001 stand before the three of 10000, turn three times and so end in
  // table order again.
  for (int i = 0; i < 2000; ++i) ascending.push_back(std::to_string(10000 + i / 3));
  const std::vector<std::string> descending(ascending.rbegin(), ascending.rend());
  for (const auto& found : {ascending, descending}) {
    const std::vector<std::string_view> names = ViewsOf(found);
    EXPECT_EQ(SortedOrder(names), ReferenceOrder(names));
  }
}

TEST(SortTokensTest, MovesMarksWithNamesOnRandomTable) {
  const std::vector<std::string> found = MakeRandomNames(4000, 30, 24, 14);
  std::mt19937 random(15);
  TTokenTable expected;
  for (const std::string& name : found) {
    // The marks are drawn independently of the names, so copies of one name mostly differ and a
    // swapped pair shows. The mask keeps the seven mark bits.
    expected.push_back({name, static_cast<TTokenMarks>(random() & 0x7F)});
  }
  TTokenTable actual = expected;
  ExchangeSort(expected);
  SortTokens(actual);
  EXPECT_TRUE(SameEntries(expected, actual));
}

// The marks are a function of the name, so they show whether they travelled.
TTokenMarks MarksFor(std::string_view name) {
  // Reads the first byte, so name must not be empty; the vocabulary below has names of at least
  // four bytes.
  return static_cast<TTokenMarks>((name.size() * 31 + static_cast<unsigned char>(name[0])) & 0x7F);
}

// The exchange sort would need about 5 * 10^11 comparisons here, so the expected table comes from
// counting instead. Copies of a name carry equal marks, which means this test checks that names
// are sorted and keep their marks, not the order among copies.
TEST(SortTokensTest, SortsMillionEntries) {
  std::mt19937 random(16);
  std::vector<std::string> vocabulary;
  for (int v = 0; v < 50000; ++v) {
    // Lengths run from 4 to 24, on both sides of the sixteen-byte window, and three letters give
    // many shared prefixes.
    std::string name(4 + random() % 21, ' ');
    for (char& byte : name) byte = static_cast<char>('A' + random() % 3);
    vocabulary.push_back(name);
  }
  std::sort(vocabulary.begin(), vocabulary.end());
  // Short names repeat, as there are only 81 of four letters. Since std::unique drops adjacent
  // duplicates only, the sort has to come first.
  vocabulary.erase(std::unique(vocabulary.begin(), vocabulary.end()), vocabulary.end());

  // The sorted table is each vocabulary name, in order, as often as it was found.
  std::vector<std::size_t> found(vocabulary.size(), 0);
  TTokenTable table;
  for (int i = 0; i < 1000000; ++i) {
    const std::size_t v = random() % vocabulary.size();
    ++found[v];
    table.push_back({vocabulary[v], MarksFor(vocabulary[v])});
  }
  SortTokens(table);

  ASSERT_EQ(table.size(), 1000000U);
  // k runs on across the vocabulary names, so each name's copies must start right where the
  // previous name's end.
  std::size_t k = 0;
  for (std::size_t v = 0; v < vocabulary.size(); ++v) {
    for (std::size_t copy = 0; copy < found[v]; ++copy, ++k) {
      ASSERT_EQ(table[k].Name, vocabulary[v]) << "at " << k;
      ASSERT_EQ(int{table[k].Marks}, int{MarksFor(vocabulary[v])}) << "at " << k;
    }
  }
}

}  // namespace
}  // namespace tokensurvey
