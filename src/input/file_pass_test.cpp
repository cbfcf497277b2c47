#include "input/file_pass.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/io_failure.h"
#include "support/string_channel.h"
#include "support/temp_tree.h"

namespace tokensurvey {
namespace {

using testing::StringChannel;
using testing::TempTree;

// The host's own number for a missing file.
#ifdef _WIN32
constexpr int kFileNotFound = 2;  // ERROR_FILE_NOT_FOUND
#else
constexpr int kFileNotFound = ENOENT;
#endif

// Writes the path on the file's first line holding "!", then each such line.
void MarkExclaimed(ScanState& state, std::string_view path, std::string_view line) {
  if (line.find('!') == std::string_view::npos) return;
  if (!state.FileHeaderWritten) {
    state.report.Write(std::string(path) + "\r\n");
    state.FileHeaderWritten = true;
  }
  state.report.Write(std::string(line) + "\r\n");
}

TEST(FilePassTest, HandsOverEveryLineAndClosesWrittenBlocks) {
  TempTree tree;
  tree.WriteFile("a.h", "hi!\nquiet\nbye!");
  tree.WriteFile("b.h", "nothing here\n");
  tree.WriteFile("c.h", "!\r\n");
  FileList list;
  for (const char* name : {"a.h", "b.h", "c.h"}) {
    list.Append(std::string("..\\Source\\") + name, tree.source() + "/" + name);
  }
  StringChannel out;
  ReportStream report(out);
  ScanState state{report};
  HostFiles host;
  ScanFileList(host, list, state, "", MarkExclaimed);
  report.Flush();
  EXPECT_EQ(out.bytes(),
            "..\\Source\\a.h\r\nhi!\r\nbye!\r\n\r\n"
            "..\\Source\\c.h\r\n!\r\n\r\n");
}

TEST(FilePassTest, EveryLineIsHandedOverInOrder) {
  TempTree tree;
  tree.WriteFile("x.c", "one\r\ntwo\n\nthree");
  FileList list;
  list.Append("..\\Source\\x.c", tree.source() + "/x.c");
  StringChannel out;
  ReportStream report(out);
  ScanState state{report};
  std::vector<std::string> seen;
  HostFiles host;
  ScanFileList(host, list, state, "",
               [&seen](ScanState&, std::string_view path, std::string_view line) {
                 seen.push_back(std::string(path) + "|" + std::string(line));
               });
  EXPECT_EQ(seen, (std::vector<std::string>{"..\\Source\\x.c|one", "..\\Source\\x.c|",
                                            "..\\Source\\x.c|two", "..\\Source\\x.c|",
                                            "..\\Source\\x.c|three"}));
}

TEST(FilePassTest, AFileThatCannotBeOpenedRaisesAfterTheFilesBeforeIt) {
  TempTree tree;
  tree.WriteFile("a.h", "ok!\n");
  FileList list;
  list.Append("..\\Source\\a.h", tree.source() + "/a.h");
  list.Append("..\\Source\\gone.h", tree.source() + "/gone.h");
  StringChannel out;
  ReportStream report(out);
  ScanState state{report};
  HostFiles host;
  try {
    ScanFileList(host, list, state, "!", MarkExclaimed);
    FAIL() << "no failure raised";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.code(), kFileNotFound);
  }
  report.Flush();
  EXPECT_EQ(out.bytes(), "..\\Source\\a.h\r\nok!\r\n\r\n");
}

}  // namespace
}  // namespace tokensurvey
