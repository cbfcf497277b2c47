// What a line handler is given by the file pass: the file's block in the
// report, and the shape of a handler. The header and C scans meet the pass
// (input/) here alone, below both, so that neither includes the other.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "common/source_line.h"

namespace tokensurvey {

class ReportStream;

// The scratch state a handler works in while one file is being scanned.
class ScanState {
 public:
  explicit ScanState(ReportStream& report) : report(report) {}

  // Writes the file's heading, its parts joined into one piece, unless it
  // has been written already: a file's block has one heading.
  void WriteFileHeading(std::initializer_list<std::string_view> parts);

  ReportStream& report;
  // Cleared by the pass as each file is opened, set once its heading is
  // written: the pass then closes the file's block with an empty line.
  bool FileHeaderWritten = false;
};

struct LineHandler {
  // Lines without this text are passed over unseen, since the handler would
  // ignore them; empty hands over every line.
  std::string_view required_text;
  // Lines that do not hold this after their first required_text are passed
  // over unseen too, for the same reason; empty asks for nothing more.
  std::string_view required_after;
  // Every text the handler looks for in a line (SourceLine::Find): a line
  // too long to hold is scanned for these.
  std::vector<std::string_view> texts;
  // Called with context, the file's report path and one line, without its
  // line end. A plain function and what it works on: a std::function would
  // cost a call more for every line handed over.
  void (*handle)(void* context, ScanState& state, std::string_view path,
                 const SourceLine& line) = nullptr;
  void* context = nullptr;
};

}  // namespace tokensurvey
