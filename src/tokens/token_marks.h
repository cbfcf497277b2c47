// The seven mark columns that close every token row: which kind names the
// token's line holds and which variant its header file belongs to.
#pragma once

#include <string_view>

#include "common/report_stream.h"
#include "common/source_line.h"
#include "tokens/token_table.h"

namespace tokensurvey {

// The marks for one line of the header file at path (the report's form of
// the path, directories included). A path holding both "MX170" and "MX470"
// carries only tmMx470.
TTokenMarks MarksForLine(std::string_view path, const SourceLine& line);

// Writes the seven columns, each a piece of its own, the last together with
// the line end. A clear column is as wide as a set one, so columns line up.
void WriteMarkColumns(ReportStream& report, TTokenMarks marks);

}  // namespace tokensurvey
