// Hostile trees, files, names and tables, met by the real executable: each
// run gives the right report and exit status 0, or fails as a fault must.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/directory_chain.h"
#include "support/exchange_sort.h"
#include "support/mark_columns.h"
#include "support/report_check.h"
#include "support/run_process.h"
#include "support/temp_tree.h"

namespace tokensurvey::testing {
namespace {

ProcessResult RunTool(const TempTree& tree, ProcessOptions options = {}) {
  return RunInTree(TOKENSURVEY_EXE, tree, std::move(options));
}

// The report path of a file at level of a chain of names below the root.
std::string ReportPathIn(const std::vector<std::string>& names, std::size_t level,
                         std::string_view file) {
  return ChainPath("..\\Source", names, level, '\\') + "\\" + std::string(file);
}

TEST(HardTreeTest, TenThousandNestedDirectories) {
  // Every directory's path is longer than one system call takes from level
  // 2048 on; the walk keeps its own stack, so its depth costs no stack. The
  // tool runs with a stack of 128 KiB: a walk that recursed would have 13
  // bytes per level, less than any call takes, and would end in SIGSEGV.
  constexpr std::size_t kDepth = 10000;
  constexpr std::size_t kMiddle = 5000;
  TempTree tree;
  tree.WriteFile("top.h", "{ \"TOP\", T_CMD }\n");
  const std::vector<std::string> names(kDepth, "d");
  {
    const DirectoryChain chain(tree.source(), names);
    chain.WriteFile(kMiddle, "mid.h", "{ \"MID\", T_FUN }\n");
    chain.WriteSideFile(kMiddle, "e", "side.h", "{ \"SIDE\", T_FNA }\n");
    chain.WriteFile(kDepth, "deep.h", "{ \"DEEP\", T_NA }\n");
    chain.WriteFile(kDepth, "deep.c", "checkstring(\"DEEPKEY\")\n");

    ProcessOptions options;
#ifndef TOKENSURVEY_EMULATED  // qemu-user runs its own threads on the same limit
    options.stack_limit = 128 * 1024;
#endif
    const ProcessResult result = RunTool(tree, options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 0);
    // The side directory "e" comes after the whole subtree of "d" beside it.
    const std::string header_rows =
        "..\\Source\\top.h,TOP            ,C,  ,  , ,  , , \r\n\r\n" +
        ReportPathIn(names, kMiddle, "mid.h") + ",MID            , ,fP,  , ,  , , \r\n\r\n" +
        ReportPathIn(names, kDepth, "deep.h") + ",DEEP           , ,  ,  , ,NT, , \r\n\r\n" +
        ReportPathIn(names, kMiddle, "e\\side.h") + ",SIDE           , ,  ,fN, ,  , , \r\n\r\n";
    const std::string sorted_rows =
        ",DEEP, ,  ,  , ,NT, , \r\n"
        ",MID, ,fP,  , ,  , , \r\n"
        ",SIDE, ,  ,fN, ,  , , \r\n"
        ",TOP,C,  ,  , ,  , , \r\n";
    const std::string c_rows =
        "extracted from " + ReportPathIn(names, kDepth, "deep.c") + "\r\n ,DEEPKEY\r\n\r\n";
    EXPECT_TRUE(SameBytes(result.output, Report(header_rows, sorted_rows, c_rows)));
  }
}

TEST(HardTreeTest, APathLongerThanPathMaxIsListedAndRead) {
  // Twenty names of 255 bytes, the longest a name may be: over 5,000 bytes.
  std::vector<std::string> names;
  for (int i = 1; i <= 20; ++i) {
    char start[16];
    std::snprintf(start, sizeof start, "L%02d", i);
    names.push_back(start + std::string(252, 'x'));
  }
  TempTree tree;
  const DirectoryChain chain(tree.source(), names);
  chain.WriteFile(10, "ten.h", "{ \"TEN\", T_CMD }\n");
  chain.WriteSideFile(10, "s", "side.c", "checkstring(\"SIDE\")\n");
  chain.WriteFile(20, "long.h", "{ \"LONG\", T_OPER }\n");
  chain.WriteFile(20, "long.c", "checkstring(\"LONG\")\n");
  ASSERT_GT(ReportPathIn(names, 20, "long.h").size(), 5000U);

  const ProcessResult result = RunTool(tree);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  const std::string header_rows =
      ReportPathIn(names, 10, "ten.h") + ",TEN            ,C,  ,  , ,  , , \r\n\r\n" +
      ReportPathIn(names, 20, "long.h") + ",LONG           , ,  ,  ,O,  , , \r\n\r\n";
  const std::string sorted_rows =
      ",LONG, ,  ,  ,O,  , , \r\n"
      ",TEN,C,  ,  , ,  , , \r\n";
  const std::string c_rows = "extracted from " + ReportPathIn(names, 20, "long.c") +
                             "\r\n ,LONG\r\n\r\n"
                             "extracted from " +
                             ReportPathIn(names, 10, "s\\side.c") + "\r\n ,SIDE\r\n\r\n";
  EXPECT_TRUE(SameBytes(result.output, Report(header_rows, sorted_rows, c_rows)));
}

TEST(HardTreeTest, AHundredThousandFilesInOneDirectory) {
  TempTree tree;
  tree.MakeDirectory("many");
  const int directory = OpenDirectoryAt(AT_FDCWD, tree.source() + "/many");
  std::string c_rows;
  char name[16];
  for (int i = 0; i < 100000; ++i) {
    // Every ten thousandth name also in upper case: equal but for case, the
    // upper-case name comes first.
    if (i % 10000 == 0) {
      std::snprintf(name, sizeof name, "F%06d.c", i);
      WriteFileAt(directory, name, "checkstring(\"U" + std::to_string(i) + "\")\n");
      c_rows += "extracted from ..\\Source\\many\\" + std::string(name) + "\r\n ,U" +
                std::to_string(i) + "\r\n\r\n";
    }
    std::snprintf(name, sizeof name, "f%06d.c", i);
    WriteFileAt(directory, name, "checkstring(\"K" + std::to_string(i) + "\")\n");
    c_rows += "extracted from ..\\Source\\many\\" + std::string(name) + "\r\n ,K" +
              std::to_string(i) + "\r\n\r\n";
  }
  close(directory);
  const ProcessResult result = RunTool(tree);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(SameBytes(result.output, Report("", "", c_rows)));
}

TEST(HardTreeTest, LinkCyclesEnd) {
  TempTree tree;
  tree.WriteFile("a.h", "{ \"A\", T_CMD }\n");
  tree.MakeLink("loop", "loop");  // a link to itself
  tree.MakeLink("x", "y");        // two links to each other
  tree.MakeLink("y", "x");
  tree.WriteFile("sub/b.h", "{ \"B\", T_FUN }\n");
  tree.MakeLink("sub/self", ".");  // the directory itself
  tree.MakeLink("sub/up", "..");   // its parent, the root
  // Out of the root to the directory above it, which holds the root again
  // and the working directory, whose file is found through the link.
  tree.MakeLink("sub/deeper/top", "../../..");
  std::ofstream(tree.work() + "/w.h") << "{ \"W\", T_OPER }\n";

  const ProcessResult result = RunTool(tree);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(SameBytes(result.output,
                        Report("..\\Source\\a.h,A              ,C,  ,  , ,  , , \r\n\r\n"
                               "..\\Source\\sub\\b.h,B              , ,fP,  , ,  , , \r\n\r\n"
                               "..\\Source\\sub\\deeper\\top\\work\\w.h,W              "
                               ", ,  ,  ,O,  , , \r\n\r\n",
                               ",A,C,  ,  , ,  , , \r\n"
                               ",B, ,fP,  , ,  , , \r\n"
                               ",W, ,  ,  ,O,  , , \r\n",
                               "")));
}

TEST(HardTreeTest, DirectoriesThatCannotBeListedArePassedOver) {
  TempTree tree(TempTree::Reach::kEveryUser);
  tree.WriteFile("locked/x.h", "{ \"LOCKED\", T_CMD }\n");
  tree.WriteFile("searchable/y.h", "{ \"SEARCHABLE\", T_CMD }\n");
  tree.WriteFile("open/z.h", "{ \"OPEN\", T_CMD }\n");
  tree.OpenToOthers();
  ASSERT_EQ(chmod((tree.source() + "/locked").c_str(), 0), 0);
  ASSERT_EQ(chmod((tree.source() + "/searchable").c_str(), 0311), 0);  // search, no read
  ProcessOptions options;
  options.run_as_user = UserBoundByPermissions();
  const ProcessResult result = RunTool(tree, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(SameBytes(result.output,
                        Report("..\\Source\\open\\z.h,OPEN           ,C,  ,  , ,  , , \r\n\r\n",
                               ",OPEN,C,  ,  , ,  , , \r\n", "")));
}

TEST(HardTreeTest, FifosSocketsAndDevicesAreLeftOut) {
  // Opening any of them could block or never end; none is a file.
  TempTree tree;
  tree.WriteFile("plain.h", "{ \"PLAIN\", T_CMD }\n");
  tree.WriteFile("plain.c", "checkstring(\"PLAIN\")\n");
  ASSERT_EQ(mkfifo((tree.source() + "/fifo.h").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((tree.source() + "/fifo.c").c_str(), 0644), 0);
  tree.MakeLink("link_to_fifo.h", "fifo.h");
  tree.MakeLink("zero.h", "/dev/zero");
  tree.MakeLink("zero.c", "/dev/zero");
  tree.MakeLink("tty.h", "/dev/tty");
  const BoundSocket sock(tree.source() + "/sock.h");
  ASSERT_TRUE(sock.bound());

  ProcessOptions options;
  options.timeout_seconds = 300;  // a hang fails the test instead of holding it up
  const ProcessResult result = RunTool(tree, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(SameBytes(result.output,
                        Report("..\\Source\\plain.h,PLAIN          ,C,  ,  , ,  , , \r\n\r\n",
                               ",PLAIN,C,  ,  , ,  , , \r\n",
                               "extracted from ..\\Source\\plain.c\r\n ,PLAIN\r\n\r\n")));
}

// Writes head, then count NUL bytes as a hole that costs no disk, then tail.
void WriteWithHole(const std::string& path, std::string_view head, off_t count,
                   std::string_view tail) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  const off_t end = static_cast<off_t>(head.size()) + count;
  ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(ftruncate(fd, end), 0);
  ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), end), static_cast<ssize_t>(tail.size()));
  close(fd);
}

struct FileCase {
  std::string name;
  std::string bytes;  // written as a header and as a C file
};

TEST(HardFileTest, FilesWithoutLinesGiveNoRows) {
  const FileCase cases[] = {
      {"empty", ""},
      {"byte 26 first", "\x1a{ \"HIDDEN\", T_CMD }\ncheckstring(\"HIDDEN\")\n"},
      {"only CR bytes", std::string(1000, '\r')},
      {"byte 26 inside the line", "{ \"CUT\", T_CMD \x1a } checkstring(\"CUT\")\n"},
  };
  for (const FileCase& c : cases) {
    TempTree tree;
    tree.WriteFile("a.h", c.bytes);
    tree.WriteFile("a.c", c.bytes);
    tree.WriteFile("z.h", "{ \"Z\", T_CMD }");  // no line end: the last line counts
    tree.WriteFile("z.c", "checkstring(\"Z\")");
    const ProcessResult result = RunTool(tree);
    EXPECT_EQ(result.signal, 0) << c.name;
    EXPECT_EQ(result.exit_status, 0) << c.name;
    EXPECT_TRUE(SameBytes(
        result.output,
        Report("..\\Source\\z.h,Z              ,C,  ,  , ,  , , \r\n\r\n",
               ",Z,C,  ,  , ,  , , \r\n", "extracted from ..\\Source\\z.c\r\n ,Z\r\n\r\n")))
        << c.name;
  }
}

TEST(HardFileTest, AHundredMegabytesOfNulBytes) {
  // NUL is a byte like any other: it neither ends a line nor the file.
  constexpr off_t kNuls = 100 * 1000 * 1000;
  TempTree tree;
  WriteWithHole(tree.source() + "/after.h", "", kNuls,
                "{ \"AFTER\", T_CMD }\n{ \"NEXT\", T_FUN }\n");
  // A token line without a quoted name comes out whole, NUL bytes and all.
  WriteWithHole(tree.source() + "/whole.h", "{ T_NA ", kNuls, " }\n");
  WriteWithHole(tree.source() + "/after.c", "", kNuls, "checkstring(\"AFTER\")\n");
  const ProcessResult result = RunTool(tree);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  const std::string header_rows =
      "..\\Source\\after.h,AFTER          ,C,  ,  , ,  , , \r\n"
      ",NEXT           , ,fP,  , ,  , , \r\n\r\n"
      "..\\Source\\whole.hFORMAT ERROR: { T_NA " +
      std::string(kNuls, '\0') + " }\r\n\r\n";
  EXPECT_TRUE(SameBytes(result.output, Report(header_rows,
                                              ",AFTER,C,  ,  , ,  , , \r\n"
                                              ",NEXT, ,fP,  , ,  , , \r\n",
                                              "extracted from ..\\Source\\after.c\r\n"
                                              " ,AFTER\r\n\r\n")));
}

TEST(HardFileTest, AGigabyteLineIsReadWhole) {
  // The token sits at the very end of the line, so only a line read to its
  // end gives its row. The line is not held: memory does not grow with it.
#ifdef TOKENSURVEY_SANITIZED
  constexpr off_t kLength = 64 * 1000 * 1000;  // the sanitizers' shadow grows with it
#else
  constexpr off_t kLength = 1000 * 1000 * 1000;
#endif
  TempTree tree;
  WriteWithHole(tree.source() + "/huge.h", "", kLength, "{ \"HUGE\", T_CMD }");
  tree.WriteFile("small.c", "checkstring(\"SMALL\")\n");
  const ProcessResult result = RunTool(tree);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(
      SameBytes(result.output, Report("..\\Source\\huge.h,HUGE           ,C,  ,  , ,  , , \r\n\r\n",
                                      ",HUGE,C,  ,  , ,  , , \r\n",
                                      "extracted from ..\\Source\\small.c\r\n ,SMALL\r\n\r\n")));
#ifndef TOKENSURVEY_SANITIZED
  const long line_kib = static_cast<long>(kLength / 1024);
#ifndef TOKENSURVEY_EMULATED  // under qemu-user the peak is the emulator's with the guest's
  EXPECT_LT(result.peak_memory_kib, 16 * 1024);
#endif
  std::printf("peak memory %ld KiB for a line of %ld KiB\n", result.peak_memory_kib, line_kib);
#endif
}

TEST(HardFileTest, ALineLongerThanAThirtyTwoBitStringCanHoldIsReadToItsKeyword) {
  // 1.5 GiB of NUL bytes in one line, more than a string can hold on a
  // 32-bit host, and then the keyword: the same report on every host. In
  // little memory where the limit holds (not under qemu-user or the
  // sanitizers).
  constexpr off_t kLength = off_t{3} << 29;
  TempTree tree;
  WriteWithHole(tree.source() + "/long.c", "", kLength, "checkstring(p, \"END\")\n");
  ProcessOptions options;
#if !defined(TOKENSURVEY_SANITIZED) && !defined(TOKENSURVEY_EMULATED)
  options.memory_limit = std::size_t{100} * 1000 * 1024;  // as under ulimit -v 100000
#endif
  options.timeout_seconds = 1200;
  const ProcessResult result = RunTool(tree, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(SameBytes(result.output,
                        Report("", "", "extracted from ..\\Source\\long.c\r\n ,END\r\n\r\n")));
}

TEST(HardNameTest, NamesAreWrittenRawAndOpened) {
  // Every byte but "/" and NUL may stand in a name. The report shows the name
  // as it is, even a line end, and the file opens under it.
  TempTree tree;
  tree.WriteFile("back\\slash.h", "{ \"BS\", T_CMD }\n");
  tree.WriteFile("cr\rname.h", "{ \"CR\", T_CMD }\n");
  tree.WriteFile("esc\x1b.h", "{ \"ESC\", T_CMD }\n");
  tree.WriteFile("lf\nname.h", "{ \"LF\", T_CMD }\n");
  tree.WriteFile("sp ace.h", "{ \"SP\", T_CMD }\n");
  tree.WriteFile("\x80\xff.h", "{ \"HIGH\", T_CMD }\n");
  tree.WriteFile("\xc3\xa9t\xe9.c", "checkstring(\"E\")\n");
  tree.WriteFile("dir \xe9\\\r/in.c", "checkstring(\"IN\")\n");
  const ProcessResult result = RunTool(tree);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  // Ordered as upper case, so b < c < e < l < s, and bytes over 0x7F last.
  EXPECT_TRUE(SameBytes(result.output,
                        Report("..\\Source\\back\\slash.h,BS             ,C,  ,  , ,  , , \r\n\r\n"
                               "..\\Source\\cr\rname.h,CR             ,C,  ,  , ,  , , \r\n\r\n"
                               "..\\Source\\esc\x1b.h,ESC            ,C,  ,  , ,  , , \r\n\r\n"
                               "..\\Source\\lf\nname.h,LF             ,C,  ,  , ,  , , \r\n\r\n"
                               "..\\Source\\sp ace.h,SP             ,C,  ,  , ,  , , \r\n\r\n"
                               "..\\Source\\\x80\xff.h,HIGH           ,C,  ,  , ,  , , \r\n\r\n",
                               ",BS,C,  ,  , ,  , , \r\n"
                               ",CR,C,  ,  , ,  , , \r\n"
                               ",ESC,C,  ,  , ,  , , \r\n"
                               ",HIGH,C,  ,  , ,  , , \r\n"
                               ",LF,C,  ,  , ,  , , \r\n"
                               ",SP,C,  ,  , ,  , , \r\n",
                               "extracted from ..\\Source\\\xc3\xa9t\xe9.c\r\n ,E\r\n\r\n"
                               "extracted from ..\\Source\\dir \xe9\\\r\\in.c\r\n ,IN\r\n\r\n")));
}

TEST(HardNameTest, ADirectoryNameEndingInABackslashGetsNoSecondSeparator) {
  // A report path joins a directory's path and a name with "\", unless the
  // directory's path ends in "\" already. On POSIX a directory may be named
  // "d\": its files then read "..\Source\d\x.h", just as those of "d" do,
  // and still open under their own names.
  TempTree tree;
  tree.WriteFile("d/x.h", "{ \"PLAIN\", T_FUN }\n");
  tree.WriteFile("d\\/x.h", "{ \"BACK\", T_CMD }\n");
  tree.WriteFile("e\\\\/y.c", "checkstring(\"TWO\")\n");
  tree.WriteFile("f\\/g/z.c", "checkstring(\"BELOW\")\n");
  const ProcessResult result = RunTool(tree);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(
      SameBytes(result.output, Report("..\\Source\\d\\x.h,PLAIN          , ,fP,  , ,  , , \r\n\r\n"
                                      "..\\Source\\d\\x.h,BACK           ,C,  ,  , ,  , , \r\n\r\n",
                                      ",BACK,C,  ,  , ,  , , \r\n"
                                      ",PLAIN, ,fP,  , ,  , , \r\n",
                                      "extracted from ..\\Source\\e\\\\y.c\r\n ,TWO\r\n\r\n"
                                      "extracted from ..\\Source\\f\\g\\z.c\r\n ,BELOW\r\n\r\n")));
}

// A token as a test writes it: its line's kind name and its file's variant.
struct Token {
  std::string name;
  std::string kind;     // T_CMD, T_FUN, T_FNA, T_OPER, T_NA or T_INV
  std::string variant;  // "", "MX170" or "MX470"
};

std::string MarkColumns(const Token& token) {
  return ExpectedMarkColumns(token.kind, token.variant);
}

std::string Padded(const std::string& name) {
  return name.size() < 15 ? name + std::string(15 - name.size(), ' ') : name;
}

// Writes the tokens of each variant into one header file (none, MX170, MX470,
// the walk's order) and returns the header section's rows.
std::string WriteHeaders(const TempTree& tree, const std::vector<Token>& tokens) {
  std::string rows;
  for (const std::string variant : {"", "MX170", "MX470"}) {
    const std::string relative = variant.empty() ? "plain.h" : variant + "/v.h";
    std::string file;
    std::string block;
    for (const Token& token : tokens) {
      if (token.variant != variant) continue;
      file += "  { \"" + token.name + "\", " + token.kind + ", 0 },\n";
      block += (block.empty() ? "..\\Source\\" + relative : "") + "," + Padded(token.name) + "," +
               MarkColumns(token);
    }
    for (char& c : block) c = c == '/' ? '\\' : c;
    tree.WriteFile(relative, file);
    if (!block.empty()) rows += block + "\r\n";
  }
  return rows;
}

std::string SortedRows(const std::vector<Token>& sorted) {
  std::string rows;
  for (const Token& token : sorted) rows += "," + token.name + "," + MarkColumns(token);
  return rows;
}

std::uint32_t NextRandom(std::uint32_t& seed) {
  seed = seed * 1664525U + 1013904223U;
  return seed >> 8;
}

TEST(HardTableTest, EqualNamesKeepTheExchangeOrder) {
  // Few names, many kinds and variants: every name occurs many times, each
  // time with other marks, so the listing shows where each occurrence went.
  const std::string names[] = {
      "A", "AB", "B", "b", "", "A\xff", "\xff", "a", std::string("N\0", 2)};
  const std::string kinds[] = {"T_CMD", "T_FUN", "T_FNA", "T_OPER", "T_NA", "T_INV"};
  const std::string variants[] = {"", "MX170", "MX470"};
  std::uint32_t seed = 2024;
  std::vector<Token> tokens;
  for (int i = 0; i < 300; ++i) {
    tokens.push_back({names[NextRandom(seed) % std::size(names)],
                      kinds[NextRandom(seed) % std::size(kinds)],
                      variants[NextRandom(seed) % std::size(variants)]});
  }
  TempTree tree;
  const std::string header_rows = WriteHeaders(tree, tokens);
  // The table holds the tokens in the order they were found: file by file.
  std::vector<Token> found;
  for (const std::string& variant : variants) {
    for (const Token& token : tokens) {
      if (token.variant == variant) found.push_back(token);
    }
  }
  ExchangeSort(found, [](const Token& token) -> std::string_view { return token.name; });
  const ProcessResult result = RunTool(tree);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(SameBytes(result.output, Report(header_rows, SortedRows(found), "")));
}

// count distinct names in a shuffled order, and a few of them twice over
// with the same marks, so that every row of the listing is known.
void ExpectEveryTokenListedInOrder(std::size_t count) {
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "T%07zu", i);
    tokens.push_back({name, i % 2 == 0 ? "T_CMD" : "T_FUN", ""});
  }
  std::uint32_t seed = 7;
  for (std::size_t i = tokens.size(); i > 1; --i) {
    std::swap(tokens[i - 1], tokens[NextRandom(seed) % i]);
  }
  for (std::size_t i = 0; i < 5; ++i) tokens.push_back(tokens[i * (count / 5)]);
  TempTree tree;
  const std::string header_rows = WriteHeaders(tree, tokens);
  std::vector<Token> sorted = tokens;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Token& a, const Token& b) { return NameComesBefore(a.name, b.name); });
  const ProcessResult result = RunTool(tree);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(SameBytes(result.output, Report(header_rows, SortedRows(sorted), "")));
}

TEST(HardTableTest, ThousandsOfTokensAreAllListedInOrder) { ExpectEveryTokenListedInOrder(3000); }

// The table has no size limit, and the sort takes n log n, not n squared.
TEST(HardTableTest, AHundredThousandTokensAreAllListedInOrder) {
  ExpectEveryTokenListedInOrder(100000);
}

}  // namespace
}  // namespace tokensurvey::testing
