#include "tokens/header_scan.h"

#include <optional>
#include <string>
#include <utility>

#include "common/cut_quoted.h"
#include "common/report_stream.h"
#include "tokens/token_marks.h"
#include "tokens/token_vocabulary.h"

namespace tokensurvey {
namespace {

// Names shorter than this are padded with spaces, so short names line up.
constexpr std::size_t kNameWidth = 15;

void WriteTokenRow(ReportStream& report, const SourceLine& line, LineRange name,
                   TTokenMarks marks) {
  // The padding and the comma after the name: at most 15 spaces and the
  // comma, a view of a constant, so that no row allocates for them.
  static constexpr std::string_view kPaddedEnd = "               ,";
  static_assert(kPaddedEnd.size() == kNameWidth + 1);
  const std::size_t spaces = name.size < kNameWidth ? kNameWidth - name.size : 0;
  line.WritePiece(report, ",", name, kPaddedEnd.substr(kNameWidth - spaces));
  WriteMarkColumns(report, marks);
}

// The bytes every kind name begins with ("T_"). Of the lines that hold
// "{", few hold them, and one search for them spares the others the
// searches for the braces and for each kind name.
constexpr std::string_view KindNamePrefix() {
  std::string_view prefix;
  bool first = true;
  for (const VocabularyWord& word : kVocabulary) {
    if (word.place != WordPlace::kLine) continue;
    if (first) {
      prefix = word.text;
      first = false;
    }
    std::size_t same = 0;
    while (same < prefix.size() && same < word.text.size() && prefix[same] == word.text[same]) {
      ++same;
    }
    prefix = prefix.substr(0, same);
  }
  return prefix;
}

constexpr std::string_view kKindNamePrefix = KindNamePrefix();
static_assert(!kKindNamePrefix.empty(), "the line reader looks for no empty text");

// IsTokenLine past its first condition.
[[gnu::noinline]] bool IsTokenLineHoldingPrefix(const SourceLine& line) {
  const std::uint64_t open = line.Find(kTokenLineRequiredText);
  if (open == kNotInLine) return false;
  const std::uint64_t close = line.Find(kTokenLineRequiredAfter);
  if (close == kNotInLine || close < open) return false;
  return HoldsKindName(line);
}

// The rarest condition first: of the lines the scan hands over, all of
// which hold "{", few hold the kind names' prefix, and one search for it
// spares the others those for the braces. Inline, so that the scan turns
// those others away within its own call.
inline bool HoldsTokenLineShape(const SourceLine& line) {
  return line.Holds(kKindNamePrefix) && IsTokenLineHoldingPrefix(line);
}

// The row of a token line. Apart from the test, so that the many lines the
// test turns away cost no more than it does.
[[gnu::noinline]] void WriteTokenLine(ScanState& state, TTokenTable& table, std::string_view path,
                                      const SourceLine& line) {
  const std::optional<LineRange> name = CutQuoted(line);
  // The token is taken before anything of its row is written: a name too
  // long to hold ends the run with no part of its row in the report.
  TTokenEntry token{name ? line.Copy(*name) : std::string(), MarksForLine(path, line)};
  state.WriteFileHeading({path});
  if (!name) {
    line.WritePiece(state.report, "FORMAT ERROR: ", line.Whole(), kLineEnd);
    return;
  }
  WriteTokenRow(state.report, line, *name, token.Marks);
  table.push_back(std::move(token));
}

// HandleHeaderLine, written into the handler the pass calls as well.
inline void HandleTokenLine(ScanState& state, TTokenTable& table, std::string_view path,
                            const SourceLine& line) {
  if (HoldsTokenLineShape(line)) WriteTokenLine(state, table, path, line);
}

}  // namespace

bool IsTokenLine(const SourceLine& line) { return HoldsTokenLineShape(line); }

void HandleHeaderLine(ScanState& state, TTokenTable& table, std::string_view path,
                      const SourceLine& line) {
  HandleTokenLine(state, table, path, line);
}

LineHandler HeaderLineHandler(TTokenTable& table) {
  LineHandler handler;
  handler.required_text = kTokenLineRequiredText;
  handler.required_after = kTokenLineRequiredAfter;
  handler.texts = {kTokenLineRequiredText, kTokenLineRequiredAfter, kQuote, kKindNamePrefix};
  AppendKindNames(handler.texts);
  handler.handle = [](void* table, ScanState& state, std::string_view path,
                      const SourceLine& line) {
    HandleTokenLine(state, *static_cast<TTokenTable*>(table), path, line);
  };
  handler.context = &table;
  return handler;
}

}  // namespace tokensurvey
