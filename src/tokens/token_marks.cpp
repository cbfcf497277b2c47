#include "tokens/token_marks.h"

#include <array>

namespace tokensurvey {
namespace {

struct MarkColumn {
  TTokenMarks mark;
  std::string_view set;
  std::string_view clear;
};

constexpr std::array<MarkColumn, 6> kCommaColumns = {{
    {tmCmd, "C,", " ,"},
    {tmFun, "fP,", "  ,"},
    {tmFna, "fN,", "  ,"},
    {tmOper, "O,", " ,"},
    {tmNa, "NT,", "  ,"},
    {tmMx170, "1,", " ,"},
}};

struct KindMark {
  std::string_view kind;
  TTokenMarks mark;
};

constexpr std::array<KindMark, 5> kKindMarks = {{
    {"T_CMD", tmCmd},
    {"T_FUN", tmFun},
    {"T_FNA", tmFna},
    {"T_OPER", tmOper},
    {"T_NA", tmNa},
}};

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

TTokenMarks MarksForLine(std::string_view path, const SourceLine& line) {
  TTokenMarks marks = 0;
  if (Contains(path, "MX170")) marks = tmMx170;
  if (Contains(path, "MX470")) marks = tmMx470;  // replaces, does not add
  for (const KindMark& kind : kKindMarks) {
    if (line.Holds(kind.kind)) marks |= kind.mark;
  }
  return marks;
}

void WriteMarkColumns(ReportStream& report, TTokenMarks marks) {
  for (const MarkColumn& column : kCommaColumns) {
    report.Write((marks & column.mark) != 0 ? column.set : column.clear);
  }
  report.Write((marks & tmMx470) != 0 ? "4\r\n" : " \r\n");
}

}  // namespace tokensurvey
