// Lines longer than the read block, through the real pass and both handlers:
// every kind of line that matters to a scan, with each text it decides on
// cut by a block boundary at every position, gives the report the rules say,
// whether the line is known by its texts and read again where written or
// held whole, as it is where a file cannot be read again.
#include <gtest/gtest.h>

#ifdef __linux__
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "checks/c_file_scan.h"
#include "common/report_stream.h"
#include "input/file_pass.h"
#include "platform/native_host_files.h"
#include "support/string_channel.h"
#include "support/temp_tree.h"
#include "tokens/header_scan.h"

namespace tokensurvey::testing {
namespace {

struct LongLineCase {
  std::string name;
  std::string line;         // the line the blocks cut, with its line end
  std::string header_rows;  // what the header scan writes for it in a.h
  std::string c_rows;       // what the C scan writes for it in a.c
};

const std::string kLongName(40, 'N');

// The line follows a line of filler bytes and comes before one that gives a
// row of its own, so that the reader must find its way past it.
constexpr std::string_view kAfter = "checkstring(\"AFTER\") { T_NA }\n";
constexpr std::string_view kHeaderAfter = ",AFTER          , ,  ,  , ,NT, , \r\n";
constexpr std::string_view kCAfter = " ,AFTER\r\n";

std::vector<LongLineCase> LongLineCases() {
  return {
      {"no brace", "\"NAME\", T_CMD } and no opening brace checkstrin\n", "", ""},
      {"brace, no kind name", "{ \"NAME\", T_CMX, T_IN } T_OPE T_N_A T_FN\n", "", ""},
      {"closing brace first", "} { \"NAME\", T_CMD, T_FUN }\n", "", ""},
      {"token with a long name", "{ \"" + kLongName + "\", T_CMD, T_FNA, T_OPER }\n",
       "," + kLongName + ",C,  ,fN,O,  , , \r\n", ""},
      {"kind names anywhere", "T_FUN \"Q\" { x } T_INV T_CMD\n",
       ",Q              ,C,fP,  , ,  , , \r\n", ""},
      {"quotes around the brace", "\"\" { \" } T_INV \"\n", ",               , ,  ,  , ,  , , \r\n",
       ""},
      {"format error", "{ T_OPER \"no closing quote } here\n",
       "FORMAT ERROR: { T_OPER \"no closing quote } here\r\n", ""},
      {"no checkstring", "x = \"a\"; checkstrin g(\"b\"); check string\n", "", ""},
      {"quote before checkstring", "\"a\" checkstring(p, \"b\")\n", "", ""},
      {"checkstring, long quoted text", "checkstring(p, \"" + kLongName + "\") \"second\"\n", "",
       " ," + kLongName + "\r\n"},
      {"checkstring, one quote", "if (checkstring(p, \"OPEN)) return;\n", "",
       "if (checkstring(p, \"OPEN)) return;\r\n"},
      {"checkstring, empty quoted text", "checkstringcheckstring(\"\")\n", "", " ,\r\n"},
      {"byte 26 inside the line", std::string("checkstring(p, \"A\x1a\"B\")\n"), "",
       "checkstring(p, \"A\r\n"},
  };
}

void PrintTo(const LongLineCase& c, std::ostream* out) { *out << c.name; }

struct Reports {
  std::string header;
  std::vector<std::string> names;  // the table, in the order found
  std::string c;
};

Reports ScanBoth(const TempTree& tree, std::size_t block_size, LongLines long_lines) {
  Reports reports;
  StringChannel out;
  ReportStream report(out);
  ScanState state(report);
  NativeHostFiles host;
  FileList headers;
  headers.Append("..\\Source\\a.h", tree.source() + "/a.h");
  TTokenTable table;
  ScanFileList(host, headers, state, HeaderLineHandler(table),
               {.block_size = block_size, .long_lines = long_lines});
  report.Flush();
  reports.header = out.bytes();
  for (const TTokenEntry& entry : table) reports.names.push_back(entry.Name);
  StringChannel c_out;
  ReportStream c_report(c_out);
  ScanState c_state(c_report);
  FileList c_files;
  c_files.Append("..\\Source\\a.c", tree.source() + "/a.c");
  ScanFileList(host, c_files, c_state, CLineHandler(),
               {.block_size = block_size, .long_lines = long_lines});
  c_report.Flush();
  reports.c = c_out.bytes();
  return reports;
}

// The report of one file whose rows are rows: the path first, the closing
// empty line last; nothing at all without rows.
std::string Block(std::string_view heading, std::string_view rows) {
  if (rows.empty()) return "";
  return std::string(heading) + std::string(rows) + "\r\n";
}

class LongLineTest : public ::testing::TestWithParam<LongLineCase> {};

TEST_P(LongLineTest, EveryCutGivesTheReportOfTheRules) {
  const LongLineCase& c = GetParam();
  const bool cut_at_26 = c.line.find('\x1a') != std::string::npos;
  const std::string expected_header =
      Block("..\\Source\\a.h", c.header_rows + (cut_at_26 ? "" : std::string(kHeaderAfter)));
  const std::string expected_c = Block("extracted from ..\\Source\\a.c\r\n",
                                       c.c_rows + (cut_at_26 ? "" : std::string(kCAfter)));
  const TempTree tree;
  // Blocks shorter than every text, as long as "{", and longer than
  // "checkstring"; the filler before the line moves the block boundaries
  // over every position of the line.
  for (const std::size_t block_size :
       {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{16}}) {
    for (std::size_t filler = 0; filler < block_size + 12; ++filler) {
      const std::string bytes = std::string(filler, '.') + "\n" + c.line + std::string(kAfter);
      tree.WriteFile("a.h", bytes);
      tree.WriteFile("a.c", bytes);
      for (const LongLines long_lines : {LongLines::kReadAgain, LongLines::kHold}) {
        const Reports got = ScanBoth(tree, block_size, long_lines);
        const std::string where = "block " + std::to_string(block_size) + ", filler " +
                                  std::to_string(filler) +
                                  (long_lines == LongLines::kHold ? ", held" : ", read again");
        ASSERT_EQ(got.header, expected_header) << where;
        ASSERT_EQ(got.c, expected_c) << where;
        // The table holds each row's name, cut from the line.
        std::vector<std::string> names;
        if (!c.header_rows.empty() && c.header_rows.front() == ',') {
          names.push_back(c.header_rows.substr(1, c.header_rows.find(',', 1) - 1));
          names.back().erase(names.back().find_last_not_of(' ') + 1);
        }
        if (!cut_at_26) names.emplace_back("AFTER");
        ASSERT_EQ(got.names, names) << where;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, LongLineTest, ::testing::ValuesIn(LongLineCases()),
                         [](const ::testing::TestParamInfo<LongLineCase>& info) {
                           std::string name;
                           for (const char ch : info.param.name) {
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           }
                           return name;
                         });

#ifdef __linux__
// A file whose size says 0, as those under /proc do, cannot be read again:
// its long lines are held, and give the same report. A child's environment
// is such a file, with bytes the test chooses.
TEST(LongLineProcTest, AFileThatCannotBeReadAgainHoldsItsLongLines) {
  const std::string variable = "L=\n{ \"" + kLongName + "\", T_CMD }\n";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // It sleeps far longer than the test takes on the slowest host, and is
    // killed when the test is done with it.
    char* const arguments[] = {const_cast<char*>("sleep"), const_cast<char*>("3600"), nullptr};
    char* const environment[] = {const_cast<char*>(variable.c_str()), nullptr};
    execve("/bin/sleep", arguments, environment);
    _exit(127);
  }
  const std::string environ_path = "/proc/" + std::to_string(child) + "/environ";
  // Until the child has made its exec, its environment is the test's own.
  // On a busy host the exec can take seconds: it is waited for up to two
  // minutes.
  std::string seen;
  for (int tries = 0; tries < 12000 && seen.find(kLongName) == std::string::npos; ++tries) {
    usleep(10000);
    seen.clear();
    const int fd = open(environ_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char bytes[4096];
    for (ssize_t n; (n = read(fd, bytes, sizeof bytes)) > 0;)
      seen.append(bytes, static_cast<std::size_t>(n));
    close(fd);
  }
  EXPECT_NE(seen.find(kLongName), std::string::npos) << "the child's exec was not seen";
  StringChannel out;
  ReportStream report(out);
  ScanState state(report);
  TTokenTable table;
  {
    NativeHostFiles host;
    FileList list;
    list.Append("..\\Source\\p.h", environ_path);
    ScanFileList(host, list, state, HeaderLineHandler(table), {.block_size = 8});
  }
  report.Flush();
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(out.bytes(), "..\\Source\\p.h," + kLongName + ",C,  ,  , ,  , , \r\n\r\n");
  ASSERT_EQ(table.size(), 1U);
  EXPECT_EQ(table[0].Name, kLongName);
}
#endif

}  // namespace
}  // namespace tokensurvey::testing
