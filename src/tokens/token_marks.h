// The seven mark columns that close every token row: which kind names the
// token's line holds and which variant its header file belongs to.
#pragma once

#include <string_view>
#include <vector>

#include "common/report_stream.h"
#include "common/source_line.h"
#include "tokens/token_table.h"

namespace tokensurvey {

// Whether line holds one of the kind names of token_vocabulary.h, one of the
// three tests of a token line.
bool HoldsKindName(const SourceLine& line);

// Appends the kind names to texts: what the header scan asks the line reader
// to find in a line.
void AppendKindNames(std::vector<std::string_view>& texts);

// The marks for one line of the header file at path (the report's form of
// the path, directories included). A path holding both "MX170" and "MX470"
// carries only tmMx470.
TTokenMarks MarksForLine(std::string_view path, const SourceLine& line);

// Writes the seven columns, each a piece of its own, the last together with
// the line end. A clear column is as wide as a set one, so columns line up.
void WriteMarkColumns(ReportStream& report, TTokenMarks marks);

}  // namespace tokensurvey
