#include "input/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/text_search_variants.h"
#include "input/line_break_search.h"
#include "input/line_break_variants.h"
#include "support/memory_tree.h"

namespace tokensurvey {
namespace {

using testing::MemoryTree;

std::vector<std::string> ReadAllLines(const std::string& bytes, std::size_t capacity) {
  MemoryTree tree;
  tree.WriteFile("f.h", bytes);
  std::unique_ptr<SourceFile> file;
  EXPECT_TRUE(tree.OpenFile(tree.HostPathOf("f.h"), &file).ok());
  std::vector<char> buffer(capacity);
  LineReader reader(*file, buffer, {});
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.emplace_back(reader.ReadLine());
  EXPECT_TRUE(file->Close().ok());
  return lines;
}

struct LineCase {
  std::string name;
  std::string bytes;
  std::vector<std::string> lines;
};

const std::vector<LineCase>& LineCases() {
  // Literals are broken after \x1a because a hex escape takes in every hex digit that follows,
  // such as the B or A here. Strings with a NUL give their length, or they would end at it.
  static const std::vector<LineCase> cases = {
      {"empty file", "", {}},
      {"LF ends a line", "A\nB\n", {"A", "B"}},
      {"CR ends a line", "A\rB\r", {"A", "B"}},
      {"CR LF gives an empty line", "A\r\nB", {"A", "", "B"}},
      {"LF CR gives an empty line", "A\n\rB", {"A", "", "B"}},
      {"last line without an end", "A\nlast", {"A", "last"}},
      {"CR alone at the end", "A\r", {"A"}},
      {"only line ends", "\n\n", {"", ""}},
      {"only CR bytes", "\r\r\r", {"", "", ""}},
      {"byte 26 mid-line ends the file",
       "A\x1a"
       "B\r\n",
       {"A"}},
      {"byte 26 first",
       "\x1a"
       "A\n",
       {}},
      {"byte 26 after a line end", "A\n\x1a\nB", {"A"}},
      {"byte 26 after CR", "A\r\x1a", {"A"}},
      {"NUL and high bytes stay",
       std::string("a\0b\xff\x80\n", 6),
       {std::string("a\0b\xff\x80", 5)}},
      {"other control bytes stay", "\t\x1b\x7f\x19\x1b\n", {"\t\x1b\x7f\x19\x1b"}},
      {"long line",
       std::string(1000, 'x') + "\n" + std::string(999, 'y'),
       {std::string(1000, 'x'), std::string(999, 'y')}},
  };
  return cases;
}

TEST(LineReaderTest, TheToolSearchesAreTheFirstVariantsThatRunHere) {
  const LineSearches tool = ToolSearches();
  EXPECT_EQ(tool.find_text_or_stop, FirstRunningSearch().find);
  EXPECT_EQ(tool.find_text, FirstRunningSearch().find_text);
  EXPECT_EQ(tool.find_line_break, FirstRunningLineBreakSearch().find_line_break);
  EXPECT_EQ(tool.start_of_line, FirstRunningLineBreakSearch().start_of_line);
}

TEST(LineReaderTest, SplitsLinesAsTheRulesSay) {
  // Small buffers put every line end and every byte 26 at a block boundary.
  for (const std::size_t capacity : {1U, 2U, 3U, 7U, 64U, 256U * 1024U}) {
    for (const LineCase& c : LineCases()) {
      EXPECT_EQ(ReadAllLines(c.bytes, capacity), c.lines) << c.name << ", buffer " << capacity;
    }
  }
}

// The pass restarts one reader at each file: each file gives its own lines,
// after one that ended at a byte 26 or was left half read, with its block
// still holding bytes.
TEST(LineReaderTest, ARestartedReaderReadsEachFileAsANewOneWould) {
  for (const std::size_t capacity : {1U, 3U, 64U}) {
    MemoryTree tree;
    tree.WriteFile("half.h", "read\nleft\nunread\x1a\n");
    std::vector<std::unique_ptr<SourceFile>> files;
    const auto open = [&](const std::string& name) -> SourceFile& {
      files.emplace_back();
      EXPECT_TRUE(tree.OpenFile(tree.HostPathOf(name), &files.back()).ok());
      return *files.back();
    };
    std::vector<char> buffer(capacity);
    LineReader reader(open("half.h"), buffer, {});
    for (const LineCase& c : LineCases()) {
      tree.WriteFile("f.h", c.bytes);
      reader.Restart(open("f.h"));
      std::vector<std::string> lines;
      while (!reader.AtEnd()) lines.emplace_back(reader.ReadLine());
      EXPECT_EQ(lines, c.lines) << c.name << ", buffer " << capacity;
      reader.Restart(open("half.h"));
      ASSERT_FALSE(reader.AtEnd());
      EXPECT_EQ(reader.ReadLine(), "read");
    }
  }
}

TEST(LineReaderTest, FindLineBreakFindsTheFirstOfLfCrAnd26) {
  std::string bytes(100, 'a');
  for (const char stop : {'\n', '\r', '\x1a'}) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      std::string text = bytes;
      text[at] = stop;
      // A second break five bytes on shows that the first one wins: with stop at 10 and LF at 15,
      // the answer must be 10. From 95 on there is no room for it.
      if (at + 5 < text.size()) text[at + 5] = '\n';
      EXPECT_EQ(FindLineBreak(text.data(), text.data() + text.size()) - text.data(),
                static_cast<std::ptrdiff_t>(at));
    }
  }
  EXPECT_EQ(FindLineBreak(bytes.data(), bytes.data() + bytes.size()), bytes.data() + bytes.size());
}

}  // namespace
}  // namespace tokensurvey

namespace tokensurvey {
namespace {

// A file that gives at most a few bytes a read, as a pipe may: the reader
// then sees blocks shorter than its buffer that are not the file's last.
class ShortReads final : public SourceFile {
 public:
  ShortReads(std::unique_ptr<SourceFile> file, std::size_t most)
      : file_(std::move(file)), most_(most) {}
  Status Read(char* buffer, std::size_t capacity, std::size_t* bytes_read) override {
    return file_->Read(buffer, std::min(capacity, most_), bytes_read);
  }
  Status Stamp(FileStamp* stamp) override { return file_->Stamp(stamp); }
  Status ReadAgain(const FileStamp& seen, std::uint64_t offset, char* buffer,
                   std::size_t size) override {
    return file_->ReadAgain(seen, offset, buffer, size);
  }
  Status Close() override { return file_->Close(); }

 private:
  std::unique_ptr<SourceFile> file_;
  std::size_t most_;
};

std::vector<std::string> ReadLinesHolding(const std::string& bytes, std::size_t capacity,
                                          std::string_view text,
                                          LongLines long_lines = LongLines::kReadAgain,
                                          std::string_view then = {}, std::size_t most_read = 0) {
  MemoryTree tree;
  tree.WriteFile("f.c", bytes);
  std::unique_ptr<SourceFile> file;
  EXPECT_TRUE(tree.OpenFile(tree.HostPathOf("f.c"), &file).ok());
  if (most_read != 0) file = std::make_unique<ShortReads>(std::move(file), most_read);
  std::vector<char> buffer(capacity);
  // The texts of a handler: what a line not held is scanned for.
  const std::vector<std::string_view> texts = {text, then};
  LineReader reader(*file, buffer, texts, long_lines);
  std::vector<std::string> lines;
  SourceLine line;
  while (then.empty() ? reader.ReadLineHolding(text, &line)
                      : reader.ReadLineHolding(text, then, &line)) {
    lines.push_back(line.Copy(line.Whole()));
  }
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_TRUE(file->Close().ok());
  return lines;
}

// The lines that hold text and, after its first occurrence, then.
std::vector<std::string> Holding(const std::vector<std::string>& lines, std::string_view text,
                                 std::string_view then = {}) {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    const std::size_t at = line.find(text);
    if (at != std::string::npos && line.find(then, at + text.size()) != std::string::npos) {
      kept.push_back(line);
    }
  }
  return kept;
}

TEST(LineReaderTest, ReadLineHoldingYieldsExactlyTheLinesHoldingTheText) {
  for (const std::size_t capacity : {1U, 2U, 5U, 16U, 64U, 256U * 1024U}) {
    for (const LineCase& c : LineCases()) {
      // One-byte texts cannot straddle two blocks; the random test below covers words that do.
      for (const std::string_view text : {"A", "x", "\xff"}) {
        for (const LongLines long_lines : {LongLines::kReadAgain, LongLines::kHold}) {
          EXPECT_EQ(ReadLinesHolding(c.bytes, capacity, text, long_lines), Holding(c.lines, text))
              << c.name << ", buffer " << capacity << ", text " << text;
        }
      }
    }
  }
}

// A second text counts only after the first one's first occurrence, on the
// same line, wherever the block ends.
TEST(LineReaderTest, ReadLineHoldingWithThenYieldsTheLinesHoldingBothInOrder) {
  const std::string bytes =
      "{ }\n"         // both, in order
      "} {\n"         // the second only before the first
      "} { }\n"       // before it and after it
      "{\n}\n"        // after it, on the next line
      "{{\n"          // the first twice, no second
      "a{b}c\r"       // ended by CR
      "{}"            // at the file's end, no line end
      "\n\x1a{ }\n";  // after byte 26: nothing
  const std::vector<std::string> expected = {"{ }", "} { }", "a{b}c", "{}"};
  for (const std::size_t capacity : {1U, 2U, 3U, 5U, 64U}) {
    for (const LongLines long_lines : {LongLines::kReadAgain, LongLines::kHold}) {
      EXPECT_EQ(ReadLinesHolding(bytes, capacity, "{", long_lines, "}"), expected)
          << "buffer " << capacity;
    }
  }
}

// A byte 26 ends the file wherever it stands: in a block that holds no
// text, before the first text of a block, or in the line that runs on into
// the next block.
TEST(LineReaderTest, ReadLineHoldingStopsAtAByte26WhereverTheTextIsFound) {
  const std::string lines(100, 'y');
  const struct {
    std::string bytes;
    std::vector<std::string> expected;
  } cases[] = {
      {"x\x1a" + lines + "\ncheckstring\n", {}},
      {lines + "\x1a\ncheckstring\n", {}},
      {lines + "\n" + lines + "\x1a" + lines + "checkstring\n", {}},
      {lines + "\ncheckstring\x1a\ncheckstring\n", {"checkstring"}},
      {lines + "\ncheckstring\n" + lines + "\x1a checkstring\n", {"checkstring"}},
  };
  for (const auto& c : cases) {
    for (const std::size_t capacity : {8U, 64U, 150U, 256U * 1024U}) {
      for (const LongLines long_lines : {LongLines::kReadAgain, LongLines::kHold}) {
        for (const std::size_t most_read : {0U, 3U, 50U, 120U}) {
          EXPECT_EQ(ReadLinesHolding(c.bytes, capacity, "checkstring", long_lines, {}, most_read),
                    c.expected)
              << "buffer " << capacity << ", reads of at most " << most_read << ", "
              << c.bytes.size() << " bytes";
        }
      }
    }
  }
}

TEST(LineReaderTest, ReadLineHoldingAgreesWithReadLineOnRandomFiles) {
  // Few distinct bytes, so line ends, byte 26 and pieces of the word meet
  // block boundaries in every way.
  const std::string_view alphabet[] = {"a",  "c", "checkstring", "checks", "tring", "\n",
                                       "\r", "{", "\"",          "\x1a",   "}"};
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525U + 1013904223U;
    return seed >> 8;
  };
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const std::uint32_t pieces = next() % 60;
    for (std::uint32_t i = 0; i < pieces; ++i) {
      // Byte 26 is rare, or most files would end at once.
      std::uint32_t pick = next() % std::size(alphabet);
      if (alphabet[pick] == "\x1a" && next() % 4 != 0) pick = 0;
      bytes += alphabet[pick];
    }
    const std::size_t capacity = 1 + next() % 40;
    const std::size_t most_read = next() % 3 == 0 ? 1 + next() % capacity : 0;
    const std::vector<std::string> all = ReadAllLines(bytes, capacity);
    const std::pair<std::string_view, std::string_view> asked[] = {
        {"checkstring", ""}, {"{", ""}, {"checkstring", "\""}, {"{", "}"}, {"c", "checkstring"}};
    for (const auto& [text, then] : asked) {
      for (const LongLines long_lines : {LongLines::kReadAgain, LongLines::kHold}) {
        ASSERT_EQ(ReadLinesHolding(bytes, capacity, text, long_lines, then, most_read),
                  Holding(all, text, then))
            << "round " << round << ", buffer " << capacity << ", reads of at most " << most_read
            << ", " << text << " then " << then;
      }
    }
  }
}

// A line longer than the block is not held: the reader scanned it for the
// handler's texts only. Asked of anything else (a text not in the list, or
// an occurrence past the second), it reads the line again from the file,
// so a handler's texts only spare it that.
TEST(LineReaderTest, FindOnALineNotHeldFindsWhatItWasNotScannedFor) {
  MemoryTree tree;
  // "ab" in three places, across the 8-byte blocks too; "zz" once, at the end.
  const std::string line = "key ab..ab.......ab..............zz";
  tree.WriteFile("f.h", "first\n" + line + "\nlast\n");
  std::unique_ptr<SourceFile> file;
  ASSERT_TRUE(tree.OpenFile(tree.HostPathOf("f.h"), &file).ok());
  std::vector<char> buffer(8);
  const std::vector<std::string_view> texts = {"key", "ab"};
  LineReader reader(*file, buffer, texts);
  SourceLine found;
  ASSERT_TRUE(reader.ReadLineHolding("key", &found));
  ASSERT_EQ(found.size(), line.size());
  for (const std::string_view text : {"ab", "zz", "b.", "nowhere", "k", ".z"}) {
    for (std::uint64_t from = 0; from <= line.size() + 1; ++from) {
      const std::size_t at = from > line.size() ? std::string::npos : line.find(text, from);
      const std::uint64_t expected = at == std::string::npos ? kNotInLine : at;
      EXPECT_EQ(found.Find(text, from), expected) << text << " from " << from;
    }
  }
  EXPECT_FALSE(reader.ReadLineHolding("key", &found));
  EXPECT_TRUE(file->Close().ok());
}

}  // namespace
}  // namespace tokensurvey
