/*
 * Builds the columns by plain substring search, each giving its mark or as many spaces, so the
 * width stays fixed.
 */
#include "support/mark_columns.h"

namespace tokensurvey::testing {
namespace {

bool Holds(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

std::string ExpectedMarkColumns(std::string_view line, std::string_view path) {
  const bool mx470 = Holds(path, "MX470");
  const bool mx170 = Holds(path, "MX170") && !mx470;
  std::string columns;
  // The search knows no word ends: a line holding T_NAME sets NT just as T_NA does.
  columns += Holds(line, "T_CMD") ? "C," : " ,";
  columns += Holds(line, "T_FUN") ? "fP," : "  ,";
  columns += Holds(line, "T_FNA") ? "fN," : "  ,";
  columns += Holds(line, "T_OPER") ? "O," : " ,";
  columns += Holds(line, "T_NA") ? "NT," : "  ,";
  columns += mx170 ? "1," : " ,";
  columns += mx470 ? "4\r\n" : " \r\n";
  return columns;
}

}  // namespace tokensurvey::testing
