// The seven mark columns of a token row, written plainly from the rule as
// the reference the tests and the fuzzer hold the tool's rows to.
#pragma once

#include <string>
#include <string_view>

namespace tokensurvey::testing {

// The mark columns, line end included, of a token line found in the header
// file at path: each of the five kind names the line holds sets its column;
// a path holding "MX470" sets the last column, and one holding "MX170" but
// not "MX470" the one before it.
std::string ExpectedMarkColumns(std::string_view line, std::string_view path);

}  // namespace tokensurvey::testing
