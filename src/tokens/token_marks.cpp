#include "tokens/token_marks.h"

#include <algorithm>
#include <array>
#include <string>

#include "tokens/token_vocabulary.h"

namespace tokensurvey {
namespace {

// The table, taken apart once at compile time into what each step needs:
// every row and column of kVocabulary, nothing written twice. The hot loops
// then run over short arrays with no test of a row's kind.

struct MarkedWord {
  std::string_view text;
  TTokenMarks mark;
};

struct ColumnTexts {
  std::string_view set;
  std::string_view clear;
};

constexpr std::size_t CountWords(WordPlace place, bool with_column) {
  std::size_t count = 0;
  for (const VocabularyWord& word : kVocabulary) {
    if (word.place == place && (!with_column || HasColumn(word))) ++count;
  }
  return count;
}

// The words of place that carry a mark, each with its bit.
template <WordPlace kPlace>
constexpr auto MarkedWordsOf() {
  std::array<MarkedWord, CountWords(kPlace, true)> words{};
  std::size_t next = 0;
  unsigned bit = 0;
  for (const VocabularyWord& word : kVocabulary) {
    if (!HasColumn(word)) continue;
    if (word.place == kPlace) words[next++] = {word.text, static_cast<TTokenMarks>(1U << bit)};
    ++bit;
  }
  return words;
}

constexpr auto KindNames() {
  std::array<std::string_view, CountWords(WordPlace::kLine, false)> names{};
  std::size_t next = 0;
  for (const VocabularyWord& word : kVocabulary) {
    if (word.place == WordPlace::kLine) names[next++] = word.text;
  }
  return names;
}

constexpr auto Columns() {
  std::array<ColumnTexts, kMarkColumnCount> columns{};
  std::size_t next = 0;
  for (const VocabularyWord& word : kVocabulary) {
    if (HasColumn(word)) columns[next++] = {word.set, word.clear};
  }
  return columns;
}

constexpr auto kKindNames = KindNames();
constexpr auto kLineMarks = MarkedWordsOf<WordPlace::kLine>();
constexpr auto kPathMarks = MarkedWordsOf<WordPlace::kPath>();
constexpr auto kColumns = Columns();

constexpr std::size_t WidestColumn() {
  std::size_t widest = 0;
  for (const ColumnTexts& column : kColumns) widest = std::max(widest, column.set.size());
  return widest;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

bool HoldsKindName(const SourceLine& line) {
  // std::any_of, not std::ranges::any_of: libc++ 14 (Debian 12's) lacks the
  // ranges algorithms.
  return std::any_of(kKindNames.begin(), kKindNames.end(),
                     [&line](std::string_view name) { return line.Holds(name); });
}

void AppendKindNames(std::vector<std::string_view>& texts) {
  texts.insert(texts.end(), kKindNames.begin(), kKindNames.end());
}

TTokenMarks MarksForLine(std::string_view path, const SourceLine& line) {
  TTokenMarks marks = 0;
  for (const MarkedWord& word : kPathMarks) {
    if (Contains(path, word.text)) marks = word.mark;  // replaces, does not add
  }
  for (const MarkedWord& word : kLineMarks) {
    if (line.Holds(word.text)) marks |= word.mark;
  }
  return marks;
}

void WriteMarkColumns(ReportStream& report, TTokenMarks marks) {
  for (std::size_t i = 0; i + 1 < kColumns.size(); ++i) {
    report.Write((marks & (1U << i)) != 0 ? kColumns[i].set : kColumns[i].clear);
  }
  // The last column goes with the line end, as one piece; put together here,
  // as no row should cost an allocation for it.
  const ColumnTexts& column = kColumns.back();
  const std::string_view text =
      (marks & (1U << (kColumns.size() - 1))) != 0 ? column.set : column.clear;
  std::array<char, WidestColumn() + kLineEnd.size()> last{};
  const std::size_t size = text.copy(last.data(), text.size());
  report.Write(
      std::string_view(last.data(), size + kLineEnd.copy(last.data() + size, kLineEnd.size())));
}

}  // namespace tokensurvey
