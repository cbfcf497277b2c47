#include "tokens/token_marks.h"

#include <algorithm>
#include <string>

#include "tokens/token_vocabulary.h"

namespace tokensurvey {
namespace {

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

bool HoldsKindName(const SourceLine& line) {
  // std::any_of, not std::ranges::any_of: libc++ 14 (Debian 12's) lacks the
  // ranges algorithms.
  return std::any_of(kVocabulary.begin(), kVocabulary.end(), [&line](const VocabularyWord& word) {
    return word.place == WordPlace::kLine && line.Holds(word.text);
  });
}

void AppendKindNames(std::vector<std::string_view>& texts) {
  for (const VocabularyWord& word : kVocabulary) {
    if (word.place == WordPlace::kLine) texts.push_back(word.text);
  }
}

TTokenMarks MarksForLine(std::string_view path, const SourceLine& line) {
  TTokenMarks marks = 0;
  TTokenMarks path_marks = 0;
  TTokenMarks mark = 1;
  for (const VocabularyWord& word : kVocabulary) {
    if (!HasColumn(word)) continue;
    if (word.place == WordPlace::kPath && Contains(path, word.text)) {
      path_marks = mark;  // replaces, does not add
    } else if (word.place == WordPlace::kLine && line.Holds(word.text)) {
      marks |= mark;
    }
    mark = static_cast<TTokenMarks>(mark << 1U);
  }
  return marks | path_marks;
}

void WriteMarkColumns(ReportStream& report, TTokenMarks marks) {
  TTokenMarks mark = 1;
  std::size_t column = 0;
  for (const VocabularyWord& word : kVocabulary) {
    if (!HasColumn(word)) continue;
    const std::string_view text = (marks & mark) != 0 ? word.set : word.clear;
    if (++column < kMarkColumnCount) {
      report.Write(text);
    } else {
      std::string last(text);  // with the line end, as one piece
      last += kLineEnd;
      report.Write(last);
    }
    mark = static_cast<TTokenMarks>(mark << 1U);
  }
}

}  // namespace tokensurvey
