#include "common/report_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/io_failure.h"
#include "support/string_channel.h"

namespace tokensurvey {
namespace {

using testing::StringChannel;

TEST(ReportStreamTest, RedirectedOutputGoesOutInBlocks) {
  StringChannel out(/*console=*/false);
  ReportStream report(out);
  report.Write("a");
  report.Write("bc");
  EXPECT_TRUE(out.writes().empty());
  report.Flush();
  ASSERT_EQ(out.writes().size(), 1U);
  EXPECT_EQ(out.bytes(), "abc");
}

TEST(ReportStreamTest, BlocksAreLargeWhateverThePieces) {
  StringChannel out(/*console=*/false);
  ReportStream report(out);
  const std::string piece(100, 'x');
  // This gives 7864 pieces. A block goes out at 2622 pieces, or 262200 bytes, so Write sends two
  // blocks and Flush the remaining 262000 bytes.
  const std::size_t pieces = 3 * ReportStream::kBlockSize / piece.size();
  for (std::size_t i = 0; i < pieces; ++i) report.Write(piece);
  report.Flush();
  EXPECT_EQ(out.bytes().size(), pieces * piece.size());
  // The last write is left out because Flush may send a short one; i + 1 also avoids wrapping
  // below zero when there are no writes.
  for (std::size_t i = 0; i + 1 < out.writes().size(); ++i) {
    EXPECT_GE(out.writes()[i].size(), ReportStream::kBlockSize);
  }
  EXPECT_LE(out.writes().size(), 4U);
}

TEST(ReportStreamTest, ConsoleSeesEveryPieceAtOnce) {
  StringChannel out(/*console=*/true);
  ReportStream report(out);
  report.Write("path");
  EXPECT_EQ(out.writes(), std::vector<std::string>{"path"});
  report.Write(",NAME,");
  report.Flush();
  EXPECT_EQ(out.writes(), (std::vector<std::string>{"path", ",NAME,"}));
}

TEST(ReportStreamTest, AFailedWriteRaisesAndNothingFollowsIt) {
  StringChannel out(/*console=*/true);
  // Writes count from 0, so the first succeeds and the second fails.
  out.FailFrom(1, EPIPE);
  ReportStream report(out);
  report.Write("first");
  try {
    report.Write("second");
    FAIL() << "no failure raised";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.code(), EPIPE);
  }
  EXPECT_TRUE(report.failed());
  // Neither this call nor the Flush throws again, since a failed stream ignores both.
  report.Write("third");
  report.Flush();
  EXPECT_EQ(out.bytes(), "first");
}

TEST(ReportStreamTest, AFailedFlushDropsWhatWasHeldBack) {
  StringChannel out(/*console=*/false);
  out.FailFrom(0, ENOSPC);
  ReportStream report(out);
  report.Write("held back");
  EXPECT_THROW(report.Flush(), IoFailure);
  EXPECT_TRUE(report.failed());
  report.Flush();  // nothing left to send, nothing raised
  EXPECT_EQ(out.bytes(), "");
}

// A piece larger than the block goes out as it is, after what was held
// back: a name of any size is never copied into the block, which is never
// taken again after its first piece.
TEST(ReportStreamTest, APieceLargerThanTheBlockGoesOutWithoutACopy) {
  StringChannel out(/*console=*/false);
  ReportStream report(out);
  const std::string large(ReportStream::kBlockSize * 3, 'n');
  const std::string filler(ReportStream::kBlockSize - 10, 'f');
  const std::string beyond(5000, 'g');  // does not fit beside the filler
  report.Write(",");
  report.Write(large);
  report.Write(",");
  report.Write(filler);
  report.Write(beyond);
  report.Flush();
  std::vector<std::size_t> sizes;
  for (const std::string& write : out.writes()) sizes.push_back(write.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1, large.size(), 1 + filler.size(), beyond.size()}));
  EXPECT_TRUE(out.bytes() == "," + large + "," + filler + beyond);
}

// The line end may lie in the held block, in what went out before it, or
// across the two, and a console or a large piece sends as it goes.
TEST(ReportStreamTest, KnowsWhetherItEndsALine) {
  const std::string large(ReportStream::kBlockSize * 2, 'n');
  for (const bool console : {false, true}) {
    StringChannel out(console);
    ReportStream report(out);
    EXPECT_TRUE(report.EndsLine()) << console;  // nothing written
    report.Write("row");
    EXPECT_FALSE(report.EndsLine()) << console;
    report.Write("\r");
    EXPECT_FALSE(report.EndsLine()) << console;
    report.Write("\n");
    EXPECT_TRUE(report.EndsLine()) << console;
    report.Write("\n");
    EXPECT_FALSE(report.EndsLine()) << console;
    report.Write("row\r\n");
    EXPECT_TRUE(report.EndsLine()) << console;
    report.Write("");
    EXPECT_TRUE(report.EndsLine()) << console;
    report.Write(large + "\r");  // sent at once, past the block
    EXPECT_FALSE(report.EndsLine()) << console;
    report.Write("\n");  // held, after a CR that went out
    EXPECT_TRUE(report.EndsLine()) << console;
    report.Flush();
    EXPECT_TRUE(report.EndsLine()) << console;
    report.Write("x");
    report.Flush();
    EXPECT_FALSE(report.EndsLine()) << console;
    EXPECT_TRUE(out.bytes() == "row\r\n\nrow\r\n" + large + "\r\nx") << console;
  }
}

}  // namespace
}  // namespace tokensurvey
