// The words the header scan knows, one row each: the kind names a token line
// holds and the variant texts of a header file's path, with the mark column
// each one gives a report row. Every use reads this one table: the test for a
// token line, the marks of a line, the columns of a row and the "##" cells of
// the first section header (checked against it where the header is written).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tokensurvey {

enum class WordPlace {
  kLine,  // a kind name: a line holding it is a token line
  kPath,  // a variant text of the header file's path
};

struct VocabularyWord {
  std::string_view text;
  WordPlace place;
  // The word's mark column, set and clear; both empty for a word without a
  // mark (T_INV). The last column closes the row and has no comma.
  std::string_view set;
  std::string_view clear;
};

// The columns in report order, which is also the order of the mark bits. Of
// the path words a later one found replaces an earlier one's mark: a path
// holding both "MX170" and "MX470" carries only the MX470 mark.
inline constexpr std::array kVocabulary = {
    VocabularyWord{"T_CMD", WordPlace::kLine, "C,", " ,"},
    VocabularyWord{"T_FUN", WordPlace::kLine, "fP,", "  ,"},
    VocabularyWord{"T_FNA", WordPlace::kLine, "fN,", "  ,"},
    VocabularyWord{"T_OPER", WordPlace::kLine, "O,", " ,"},
    VocabularyWord{"T_NA", WordPlace::kLine, "NT,", "  ,"},
    VocabularyWord{"MX170", WordPlace::kPath, "1,", " ,"},
    VocabularyWord{"MX470", WordPlace::kPath, "4", " "},
    VocabularyWord{"T_INV", WordPlace::kLine, "", ""},
};

constexpr bool HasColumn(const VocabularyWord& word) { return !word.set.empty(); }

constexpr std::size_t CountMarkColumns() {
  std::size_t columns = 0;
  for (const VocabularyWord& word : kVocabulary) {
    if (HasColumn(word)) ++columns;
  }
  return columns;
}

inline constexpr std::size_t kMarkColumnCount = CountMarkColumns();

// The bit of the word's mark: bit n for the n-th column. A text that is not
// a word with a column fails to compile where a constant is made from it.
constexpr std::uint8_t MarkOfWord(std::string_view text) {
  unsigned bit = 0;
  for (const VocabularyWord& word : kVocabulary) {
    if (!HasColumn(word)) continue;
    if (word.text == text) return static_cast<std::uint8_t>(1U << bit);
    ++bit;
  }
  throw "not a word with a mark column";  // a compile error in a constant
}

constexpr bool ColumnsKeepTheirWidth() {
  return std::all_of(kVocabulary.begin(), kVocabulary.end(), [](const VocabularyWord& word) {
    return word.set.size() == word.clear.size();
  });
}

// Only the last column lacks the comma that separates it from the next.
constexpr bool OnlyTheLastColumnLacksAComma() {
  std::size_t column = 0;
  for (const VocabularyWord& word : kVocabulary) {
    if (!HasColumn(word)) continue;
    const bool last = ++column == kMarkColumnCount;
    if ((word.set.back() == ',') == last || (word.clear.back() == ',') == last) return false;
  }
  return true;
}

static_assert(kMarkColumnCount <= 8, "the marks are one byte");
static_assert(ColumnsKeepTheirWidth(), "a clear column is as wide as a set one");
static_assert(OnlyTheLastColumnLacksAComma(), "columns are separated by commas");

}  // namespace tokensurvey
