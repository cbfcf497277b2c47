#include "input/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace tokensurvey {
namespace {

using testing::TempTree;

std::vector<std::string> ReadAllLines(const std::string& bytes, std::size_t capacity) {
  TempTree tree;
  tree.WriteFile("f.h", bytes);
  SourceFile file;
  EXPECT_TRUE(file.Open(tree.source() + "/f.h").ok());
  std::vector<char> buffer(capacity);
  LineReader reader(file, buffer.data(), buffer.size());
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.emplace_back(reader.ReadLine());
  EXPECT_TRUE(file.Close().ok());
  return lines;
}

struct LineCase {
  std::string name;
  std::string bytes;
  std::vector<std::string> lines;
};

const std::vector<LineCase>& LineCases() {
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

TEST(LineReaderTest, SplitsLinesAsTheRulesSay) {
  // Small buffers put every line end and every byte 26 at a block boundary.
  for (const std::size_t capacity : {1U, 2U, 3U, 7U, 64U, 256U * 1024U}) {
    for (const LineCase& c : LineCases()) {
      EXPECT_EQ(ReadAllLines(c.bytes, capacity), c.lines) << c.name << ", buffer " << capacity;
    }
  }
}

TEST(LineReaderTest, FindLineBreakFindsTheFirstOfLfCrAnd26) {
  std::string bytes(100, 'a');
  for (const char stop : {'\n', '\r', '\x1a'}) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      std::string text = bytes;
      text[at] = stop;
      if (at + 5 < text.size()) text[at + 5] = '\n';
      EXPECT_EQ(FindLineBreak(text.data(), text.data() + text.size()) - text.data(),
                static_cast<std::ptrdiff_t>(at));
    }
  }
  EXPECT_EQ(FindLineBreak(bytes.data(), bytes.data() + bytes.size()), bytes.data() + bytes.size());
}

}  // namespace
}  // namespace tokensurvey
