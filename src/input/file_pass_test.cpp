#include "input/file_pass.h"

#ifdef __linux__
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "common/io_failure.h"
#include "common/report_stream.h"
#include "platform/native_host_files.h"
#include "support/memory_tree.h"
#include "support/open_descriptors.h"
#include "support/string_channel.h"
#include "support/temp_tree.h"

namespace tokensurvey {
namespace {

using testing::MemoryTree;
using testing::StringChannel;
using testing::TempTree;

// Writes the path on the file's first line holding "!", then each such line.
void MarkExclaimed(ScanState& state, std::string_view path, const SourceLine& line) {
  if (!line.Holds("!")) return;
  state.WriteFileHeading({path, "\r\n"});
  line.WritePiece(state.report, "", line.Whole(), "\r\n");
}

// Every line to handle, or those holding required_text, by any function:
// a temporary that lasts as long as the pass it is handed to.
class Handing {
 public:
  using Handle = std::function<void(ScanState&, std::string_view, const SourceLine&)>;
  Handing(std::string_view required_text, Handle handle)
      : handle_(std::move(handle)),
        handler_{.required_text = required_text,
                 .required_after = {},
                 .texts = {"!"},
                 .handle = Call,
                 .context = &handle_} {}
  Handing(const Handing&) = delete;
  Handing& operator=(const Handing&) = delete;
  operator const LineHandler&() const { return handler_; }

 private:
  static void Call(void* handle, ScanState& state, std::string_view path, const SourceLine& line) {
    (*static_cast<Handle*>(handle))(state, path, line);
  }

  Handle handle_;
  LineHandler handler_;
};

// The list of the files named, directly under the tree's root, in that order.
FileList ListOf(const MemoryTree& tree, std::initializer_list<std::string_view> names) {
  FileList list;
  for (const std::string_view name : names) {
    list.Append("..\\Source\\" + std::string(name), tree.HostPathOf(name));
  }
  return list;
}

// A pass over list that must fail: the error it raised, and the report it
// wrote up to there.
struct FailedPass {
  int error = 0;
  std::string report;
};

FailedPass ScanFailingFileList(MemoryTree& tree, const FileList& list, const LineHandler& handler,
                               const PassSettings& settings = {}) {
  StringChannel out;
  ReportStream report(out);
  ScanState state{report};
  FailedPass failed;
  try {
    ScanFileList(tree, list, state, handler, settings);
    ADD_FAILURE() << "no failure raised";
  } catch (const IoFailure& failure) {
    failed.error = failure.code();
  }
  report.Flush();
  failed.report = out.bytes();
  return failed;
}

#ifdef __linux__
FileList ListOf(const TempTree& tree, std::initializer_list<std::string_view> names) {
  FileList list;
  for (const std::string_view name : names) {
    list.Append("..\\Source\\" + std::string(name), tree.source() + "/" + std::string(name));
  }
  return list;
}
#endif

TEST(FilePassTest, HandsOverEveryLineAndClosesWrittenBlocks) {
  MemoryTree tree;
  tree.WriteFile("a.h", "hi!\nquiet\nbye!");
  tree.WriteFile("b.h", "nothing here\n");
  tree.WriteFile("c.h", "!\r\n");
  const FileList list = ListOf(tree, {"a.h", "b.h", "c.h"});
  StringChannel out;
  ReportStream report(out);
  ScanState state{report};
  ScanFileList(tree, list, state, Handing("", MarkExclaimed));
  report.Flush();
  EXPECT_EQ(out.bytes(),
            "..\\Source\\a.h\r\nhi!\r\nbye!\r\n\r\n"
            "..\\Source\\c.h\r\n!\r\n\r\n");
}

TEST(FilePassTest, EveryLineIsHandedOverInOrder) {
  MemoryTree tree;
  tree.WriteFile("x.c", "one\r\ntwo\n\nthree");
  const FileList list = ListOf(tree, {"x.c"});
  StringChannel out;
  ReportStream report(out);
  ScanState state{report};
  std::vector<std::string> seen;
  ScanFileList(tree, list, state,
               Handing("", [&seen](ScanState&, std::string_view path, const SourceLine& line) {
                 seen.push_back(std::string(path) + "|" + line.Copy(line.Whole()));
               }));
  EXPECT_EQ(seen, (std::vector<std::string>{"..\\Source\\x.c|one", "..\\Source\\x.c|",
                                            "..\\Source\\x.c|two", "..\\Source\\x.c|",
                                            "..\\Source\\x.c|three"}));
}

TEST(FilePassTest, AFileThatCannotBeOpenedRaisesAfterTheFilesBeforeIt) {
  MemoryTree tree;
  tree.WriteFile("a.h", "ok!\n");
  const FailedPass failed =
      ScanFailingFileList(tree, ListOf(tree, {"a.h", "gone.h"}), Handing("!", MarkExclaimed));
  EXPECT_EQ(failed.error, testing::NotFoundError());
  EXPECT_EQ(failed.report, "..\\Source\\a.h\r\nok!\r\n\r\n");
}

// What the walk saw as a file and is a device at its turn is read as empty,
// and a file is read to the size it had when it was opened, however it
// grows or shrinks while it is read.
TEST(FilePassTest, FilesChangedUnderThePassAreReadAsTheyStoodAtTheirOpening) {
  MemoryTree tree;
  tree.WriteFile("a.h", "a!\n");
  tree.WriteFile("b.h", "b!\n");
  tree.WriteFile("c.h", "c1!\nc2!\n");
  tree.WriteFile("d.h", "d1!\nd2!\n");
  tree.OnCall("b.h", MemoryTree::Call::kOpenFile, 1, 0, [&tree] { tree.MakeOther("b.h"); });
  tree.OnCall("c.h", MemoryTree::Call::kRead, 1, 0,
              [&tree] { tree.WriteFile("c.h", "c1!\nc2!\nc3!\n"); });
  tree.OnCall("d.h", MemoryTree::Call::kRead, 1, 0, [&tree] { tree.WriteFile("d.h", "d1!"); });
  const FileList list = ListOf(tree, {"a.h", "b.h", "c.h", "d.h"});
  StringChannel out;
  ReportStream report(out);
  ScanState state{report};
  ScanFileList(tree, list, state, Handing("!", MarkExclaimed));
  report.Flush();
  EXPECT_EQ(out.bytes(),
            "..\\Source\\a.h\r\na!\r\n\r\n"
            "..\\Source\\c.h\r\nc1!\r\nc2!\r\n\r\n"
            "..\\Source\\d.h\r\nd1!\r\n\r\n");
}

// A long line read again from a file rewritten since its first read ends
// the pass with the host's error for a changed file, never with bytes the
// first read did not see.
TEST(FilePassTest, ALongLineOfAFileRewrittenSinceEndsThePass) {
  MemoryTree tree;
  const std::string line = "key " + std::string(40, 'x') + "!";
  tree.WriteFile("a.h", line + "\n");
  tree.OnCall("a.h", MemoryTree::Call::kReadAgain, 1, 0,
              [&tree, line] { tree.WriteFile("a.h", line + "\n"); });
  const FailedPass failed =
      ScanFailingFileList(tree, ListOf(tree, {"a.h"}),
                          Handing("key",
                                  [](ScanState& scan, std::string_view path, const SourceLine& l) {
                                    scan.WriteFileHeading({path, "\r\n"});
                                    l.WritePiece(scan.report, "", l.Whole(), "\r\n");
                                  }),
                          {.block_size = 16});
  EXPECT_EQ(failed.error, FileChangedError());
}

// Full blocks passed over without a look for byte 26 are read again when a
// line is handed out after them: from a file rewritten since its first
// read, that ends the pass as a long line's does.
TEST(FilePassTest, BlocksPassedOverOfAFileRewrittenSinceEndPassAtTheLineAfterThem) {
  const std::string bytes = std::string(15, 'x') + "\n" + std::string(15, 'x') + "\nkey!\n";
  const Handing handler("key", [](ScanState& scan, std::string_view path, const SourceLine& l) {
    scan.WriteFileHeading({path, "\r\n"});
    l.WritePiece(scan.report, "", l.Whole(), "\r\n");
  });
  MemoryTree tree;
  tree.WriteFile("a.h", bytes);
  StringChannel out;
  ReportStream report(out);
  ScanState state{report};
  ScanFileList(tree, ListOf(tree, {"a.h"}), state, handler, {.block_size = 16});
  report.Flush();
  EXPECT_EQ(out.bytes(), "..\\Source\\a.h\r\nkey!\r\n\r\n");

  tree.OnCall("a.h", MemoryTree::Call::kReadAgain, 1, 0,
              [&tree, bytes] { tree.WriteFile("a.h", bytes); });
  const FailedPass failed =
      ScanFailingFileList(tree, ListOf(tree, {"a.h"}), handler, {.block_size = 16});
  EXPECT_EQ(failed.error, FileChangedError());
}

TEST(FilePassTest, AFailedReadRaisesTheHostsError) {
  MemoryTree tree;
  tree.WriteFile("a.h", "a!\n");
  tree.WriteFile("b.h", "b!\n");
  tree.OnCall("b.h", MemoryTree::Call::kRead, 1, testing::AccessDeniedError());
  const FailedPass failed =
      ScanFailingFileList(tree, ListOf(tree, {"a.h", "b.h"}), Handing("!", MarkExclaimed));
  EXPECT_EQ(failed.error, testing::AccessDeniedError());
  EXPECT_EQ(failed.report, "..\\Source\\a.h\r\na!\r\n\r\n");
}

#ifdef __linux__
// The read-ahead window: the next files are open while one is read, but the
// pass hands over the same lines in the same order as with one file open at
// a time, and what failed to open ahead is opened again at its turn.

using testing::CountOpenDescriptors;

struct Lines {
  std::vector<std::string> seen;
  int most_open = 0;  // descriptors open at the busiest line
};

TEST(FilePassTest, ManyFilesInOrderWithNoMoreThanTheWindowOpen) {
  TempTree tree;
  FileList list;
  std::vector<std::string> expected;
  for (int i = 0; i < 100; ++i) {
    const std::string name = "f" + std::to_string(1000 + i) + ".h";
    tree.WriteFile(name, "first " + name + "\nsecond " + name + "\n");
    list.Append("..\\Source\\" + name, tree.source() + "/" + name);
    expected.push_back("first " + name);
    expected.push_back("second " + name);
  }
  StringChannel out;
  ReportStream report(out);
  ScanState state{report};
  const int before = CountOpenDescriptors();
  Lines lines;
  {
    NativeHostFiles host;
    ScanFileList(host, list, state,
                 Handing("", [&lines](ScanState&, std::string_view, const SourceLine& line) {
                   lines.seen.push_back(line.Copy(line.Whole()));
                   lines.most_open = std::max(lines.most_open, CountOpenDescriptors());
                 }));
    // A whole pass leaves nothing open ahead; the directory the files were
    // opened from stays held until the host goes.
    EXPECT_EQ(CountOpenDescriptors(), before + 1);
  }
  EXPECT_EQ(CountOpenDescriptors(), before);
  EXPECT_EQ(lines.seen, expected);
  // The file read, the files ahead and their directory.
  EXPECT_LE(lines.most_open - before, static_cast<int>(kFilesOpenAhead) + 2);
  EXPECT_GT(lines.most_open - before, 1);  // the next files were open
}

TEST(FilePassTest, AFileThatCouldNotBeOpenedAheadIsOpenedAtItsTurn) {
  TempTree tree;
  tree.WriteFile("a.h", "x!\n");
  tree.WriteFile("c.h", "z!\n");
  const FileList list = ListOf(tree, {"a.h", "b.h", "c.h"});
  StringChannel out;
  ReportStream report(out);
  ScanState state{report};
  NativeHostFiles host;
  // b.h is missing when it would be opened ahead, and is made while a.h is read.
  ScanFileList(host, list, state,
               Handing("", [&tree](ScanState& scan, std::string_view path, const SourceLine& line) {
                 if (path == "..\\Source\\a.h") tree.WriteFile("b.h", "y!\n");
                 MarkExclaimed(scan, path, line);
               }));
  report.Flush();
  EXPECT_EQ(out.bytes(),
            "..\\Source\\a.h\r\nx!\r\n\r\n"
            "..\\Source\\b.h\r\ny!\r\n\r\n"
            "..\\Source\\c.h\r\nz!\r\n\r\n");
}

TEST(FilePassTest, AFailureAtItsTurnClosesEveryFileOpenedAhead) {
  TempTree tree;
  for (const char* name : {"a.h", "c.h", "d.h"}) tree.WriteFile(name, "!\n");
  const FileList list = ListOf(tree, {"a.h", "gone.h", "c.h", "d.h"});
  StringChannel out;
  ReportStream report(out);
  ScanState state{report};
  const int before = CountOpenDescriptors();
  {
    NativeHostFiles host;
    EXPECT_THROW(ScanFileList(host, list, state, Handing("!", MarkExclaimed)), IoFailure);
  }
  EXPECT_EQ(CountOpenDescriptors(), before);
  report.Flush();
  EXPECT_EQ(out.bytes(), "..\\Source\\a.h\r\n!\r\n\r\n");
}

TEST(FilePassTest, AFifoSwappedInIsReadAsEmptyWithoutWaiting) {
  TempTree tree;
  tree.WriteFile("a.h", "a!\n");
  tree.WriteFile("c.h", "c!\n");
  ASSERT_EQ(mkfifo((tree.source() + "/b.h").c_str(), 0600), 0);  // where the walk saw a file
  const FileList list = ListOf(tree, {"a.h", "b.h", "c.h"});
  StringChannel out;
  ReportStream report(out);
  ScanState state{report};
  NativeHostFiles host;
  ScanFileList(host, list, state, Handing("!", MarkExclaimed));
  report.Flush();
  EXPECT_EQ(out.bytes(), "..\\Source\\a.h\r\na!\r\n\r\n..\\Source\\c.h\r\nc!\r\n\r\n");
}
#endif  // __linux__

}  // namespace
}  // namespace tokensurvey
