// A source file larger than 4 GiB, met by the real executable: it is read to
// its end, lines across the 2 GiB and 4 GiB marks included, on 32-bit hosts
// as on 64-bit ones. The file is sparse, so it costs almost no disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/report_check.h"
#include "support/run_process.h"
#include "support/temp_tree.h"

namespace tokensurvey::testing {
namespace {

constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::int64_t kGiB = 1024 * kMiB;

// Pieces of a sparse file: bytes at an offset; everything between them is a
// hole, read as NUL bytes.
struct Piece {
  std::int64_t offset;
  std::string_view bytes;
};

// Writes the pieces in order, a later one over an earlier one, and gives the
// file its size. Skips the test where the file system keeps no holes, rather
// than filling the disk.
void WriteSparseFile(const std::string& path, const std::vector<Piece>& pieces, std::int64_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  for (const Piece& piece : pieces) {
    ASSERT_EQ(pwrite(fd, piece.bytes.data(), piece.bytes.size(), static_cast<off_t>(piece.offset)),
              static_cast<ssize_t>(piece.bytes.size()))
        << "at " << piece.offset;
  }
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  struct stat info {};
  ASSERT_EQ(fstat(fd, &info), 0);
  close(fd);
  ASSERT_EQ(static_cast<std::int64_t>(info.st_size), size);
  if (static_cast<std::int64_t>(info.st_blocks) * 512 > 256 * kMiB) {
    GTEST_SKIP() << "the file system under " << path << " keeps no holes";
  }
}

TEST(LargeFileTest, AFileOfMoreThanFourGibibytesIsReadToItsEnd) {
  TempTree tree;
  // A line break every 64 MiB, so that no line is longer than a 32-bit
  // process can hold whole; keyword lines straddle the 2 GiB and the 4 GiB
  // marks, where 32-bit offsets would overflow or wrap around.
  constexpr std::int64_t kSize = 4 * kGiB + 300 * kMiB;
  std::vector<Piece> pieces;
  for (std::int64_t at = 64 * kMiB; at < kSize; at += 64 * kMiB) pieces.push_back({at, "\n"});
  pieces.push_back({0, "checkstring(p, \"FIRST\")\n"});
  pieces.push_back({2 * kGiB - 10, "\ncheckstring(p, \"PAST2G\")\n"});
  pieces.push_back({4 * kGiB - 10, "\ncheckstring(p, \"PAST4G\")\n"});
  const std::string_view last = "\ncheckstring(p, \"END\")";  // the last line has no line end
  pieces.push_back({kSize - static_cast<std::int64_t>(last.size()), last});
  WriteSparseFile(tree.source() + "/big.c", pieces, kSize);
  if (HasFatalFailure() || IsSkipped()) return;
  tree.WriteFile("z.c", "checkstring(p, \"AFTER\")\n");  // the walk goes on past it

  const ProcessResult result = RunInTree(TOKENSURVEY_EXE, tree, {});
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(SameBytes(result.output, Report("", "",
                                              "extracted from ..\\Source\\big.c\r\n"
                                              " ,FIRST\r\n"
                                              " ,PAST2G\r\n"
                                              " ,PAST4G\r\n"
                                              " ,END\r\n"
                                              "\r\n"
                                              "extracted from ..\\Source\\z.c\r\n"
                                              " ,AFTER\r\n"
                                              "\r\n")));
}

}  // namespace
}  // namespace tokensurvey::testing
