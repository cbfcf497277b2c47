#include "input/file_collection.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/native_host_files.h"
#include "support/faulty_tree.h"
#include "support/memory_tree.h"
#include "support/temp_tree.h"

namespace tokensurvey {
namespace {

using testing::FaultyTree;
using testing::MemoryTree;
using testing::TempTree;
using testing::TreeMethod;

// Copies each path, because ReportPath returns a view into the list's own buffer and Collect's
// list is gone once it returns.
std::vector<std::string> PathsOf(const FileList& list) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < list.size(); ++i) paths.emplace_back(list.ReportPath(i));
  return paths;
}

std::vector<std::string> Collect(HostFiles& host, const std::string& root,
                                 std::string_view pattern) {
  FileList list;
  CollectFiles(host, list, {"..\\Source", root}, pattern);
  return PathsOf(list);
}

std::vector<std::string> Collect(MemoryTree& tree, std::string_view pattern) {
  return Collect(tree, tree.source(), pattern);
}

#ifndef _WIN32
std::vector<std::string> Collect(const TempTree& tree, std::string_view pattern) {
  NativeHostFiles host;
  return Collect(host, tree.source(), pattern);
}
#endif

// Files in the root and two subtrees, one of them two deep, and a file of
// neither kind.
void WriteOrderTree(MemoryTree& tree) {
  tree.WriteFile("b.h", "");
  tree.WriteFile("a.h", "");
  tree.WriteFile("S/c.h", "");
  tree.WriteFile("R/deep/d.h", "");
  tree.WriteFile("R/e.h", "");
  tree.WriteFile("R/deep/y.c", "");
  tree.WriteFile("notes.txt", "");
  tree.WriteFile("x.c", "");
}

TEST(MatchesPatternTest, MatchesTheEndingIgnoringAsciiCase) {
  struct Case {
    std::string_view name;
    bool matches;
  };
  // The star may stand for nothing, so ".h" matches. "h" is shorter than the suffix ".h" and is
  // refused before any ending is cut from it.
  const Case cases[] = {
      {"x.h", true},    {"X.H", true},      {".h", true}, {"a.b.h", true},
      {"x.hpp", false}, {"x.c", false},     {"h", false}, {"xh", false},
      {"x.h ", false},  {"x.h.bak", false}, {"", false},  {"\xc3\xa9.h", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesPattern(c.name, "*.h"), c.matches) << c.name;
  EXPECT_TRUE(MatchesPattern("x.C", "*.c"));
  EXPECT_FALSE(MatchesPattern("x.cc", "*.c"));
}

TEST(SortEntriesTest, OrdersByUpperCasedBytesThenRawBytes) {
  DirectoryListing listing;
  for (const char* name :
       {"b.h", "a_b.h", "B.h", "ab.h", "A.h", "a.h", "\xe9.h", "Z.h", "_.h", "[.h"}) {
    listing.Add(name, EntryKind::kFile);
  }
  SortEntries(listing);
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : listing.entries) names.emplace_back(listing.NameOf(entry));
  // "_" (0x5F) sorts after the letters once they are upper-cased (0x41-0x5A),
  // so ab.h comes before a_b.h; bytes above 0x7F come last.
  EXPECT_EQ(names, (std::vector<std::string>{"A.h", "a.h", "ab.h", "a_b.h", "B.h", "b.h", "Z.h",
                                             "[.h", "_.h", "\xe9.h"}));
}

// Walk order as it is defined: the names upper-cased compared byte by byte
// unsigned, a prefix first; names equal so by their raw bytes.
bool ComesFirstByDefinition(std::string_view a, std::string_view b) {
  std::string upper_a(a);
  std::string upper_b(b);
  for (std::string* name : {&upper_a, &upper_b}) {
    for (char& c : *name) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (upper_a != upper_b) return std::string_view(upper_a) < std::string_view(upper_b);
  return a < b;
}

TEST(NameComesFirstTest, CaseDecidesOnlyBetweenNamesEqualUpperCased) {
  struct Case {
    std::string_view first;
    std::string_view second;
  };
  const Case cases[] = {
      {"A.h", "a.h"},  // equal upper-cased: raw bytes, "A" (0x41) first
      {"Ab", "aB"},    // the first differing byte differs in case only, and so does the rest
      {"Ab", "aC"},    // ... but the rest decides: B before C
      {"aB", "AC"},    //
      {"AB", "a_"},    // "_" (0x5F) after the letters upper-cased
      {"ab", "AbC"},   // a prefix upper-cased comes first, whatever its case
      {"x.H", "x.h"},  // a case difference after the shared bytes
      {"Z", "\xe9"},   // unsigned: bytes above 0x7F last
      {"", "a"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(NameComesFirst(c.first, c.second)) << c.first << " " << c.second;
    EXPECT_FALSE(NameComesFirst(c.second, c.first)) << c.second << " " << c.first;
  }
  EXPECT_FALSE(NameComesFirst("same", "same"));
}

TEST(NameComesFirstTest, AgreesWithTheDefinitionOnEveryShortName) {
  // Every name of up to three bytes from letters in both cases, the bytes
  // between the cases and a byte above 0x7F.
  const std::string_view alphabet = "aAbB_[\xe9";
  std::vector<std::string> names{""};
  for (std::size_t from = 0; names.back().size() < 3;) {
    const std::size_t to = names.size();
    for (std::size_t i = from; i < to; ++i) {
      for (const char c : alphabet) names.push_back(names[i] + c);
    }
    from = to;
  }
  for (const std::string& a : names) {
    for (const std::string& b : names) {
      ASSERT_EQ(NameComesFirst(a, b), ComesFirstByDefinition(a, b)) << a << " " << b;
    }
  }
}

TEST(SortEntriesTest, AgreesWithTheDefinitionAcrossTheEighthByte) {
  // Names of six to nine bytes that differ first before, at and after the
  // eighth byte, in case alone or in more, some a prefix of others; the
  // bytes next to the letters, and above 0x7F those whose low bits are a
  // letter's.
  const std::string_view alphabet = "aAzZ`{_\xd0\xe1\xfa";
  std::vector<std::string> names;
  for (const std::string_view prefix : {"abcdef", "abcdeF", "ABCDEF", "abcde_"}) {
    names.emplace_back(prefix);
    for (const char c : alphabet) {
      names.push_back(std::string(prefix) + c);
      for (const char d : alphabet) {
        names.push_back(std::string(prefix) + c + d);
        for (const char e : alphabet) names.push_back(std::string(prefix) + c + d + e);
      }
    }
  }
  DirectoryListing listing;
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    listing.Add(*name, EntryKind::kFile);
  }
  SortEntries(listing);
  std::sort(names.begin(), names.end(), ComesFirstByDefinition);
  std::vector<std::string> sorted;
  for (const DirectoryEntry& entry : listing.entries) sorted.emplace_back(listing.NameOf(entry));
  EXPECT_EQ(sorted, names);
}

TEST(CollectFilesTest, FilesFirstThenEachSubtreeInOrder) {
  MemoryTree tree;
  WriteOrderTree(tree);
  EXPECT_EQ(Collect(tree, "*.h"),
            (std::vector<std::string>{"..\\Source\\a.h", "..\\Source\\b.h", "..\\Source\\R\\e.h",
                                      "..\\Source\\R\\deep\\d.h", "..\\Source\\S\\c.h"}));
  EXPECT_EQ(Collect(tree, "*.c"),
            (std::vector<std::string>{"..\\Source\\x.c", "..\\Source\\R\\deep\\y.c"}));
}

TEST(CollectFilesTest, CaseDotNamesAndDirectoriesNamedLikeFiles) {
  MemoryTree tree;
  tree.WriteFile("UPPER.H", "");
  tree.WriteFile(".hidden.h", "");
  tree.WriteFile(".git/inside.h", "");
  tree.WriteFile(".h", "");
  tree.WriteFile("old.h/inner.h", "");  // a directory named like a header
  tree.WriteFile("c.hpp", "");
  EXPECT_EQ(Collect(tree, "*.h"),
            (std::vector<std::string>{"..\\Source\\.h", "..\\Source\\.hidden.h",
                                      "..\\Source\\UPPER.H", "..\\Source\\old.h\\inner.h"}));
}

TEST(CollectFilesTest, MissingRootGivesNothing) {
  MemoryTree tree;
  EXPECT_TRUE(Collect(tree, tree.HostPathOf("no-such-dir"), "*.h").empty());
}

TEST(CollectFilesTest, OneWalkFillsEachKindsListAsItsOwnWalkWould) {
  MemoryTree tree;
  WriteOrderTree(tree);
  FileList headers;
  FileList c_files;
  const FileKind kinds[] = {{"*.h", &headers}, {"*.c", &c_files}};
  CollectFiles(tree, {"..\\Source", tree.source()}, kinds);
  EXPECT_EQ(PathsOf(headers), Collect(tree, "*.h"));
  EXPECT_EQ(PathsOf(c_files), Collect(tree, "*.c"));
}

TEST(CollectFilesTest, AFileOfSeveralKindsGoesToEachOfTheirLists) {
  MemoryTree tree;
  WriteOrderTree(tree);
  tree.WriteFile("sub/run.sh", "");
  FileList headers;
  FileList c_files;
  FileList ending_in_h;  // the headers and run.sh
  const FileKind kinds[] = {{"*.h", &headers}, {"*.c", &c_files}, {"*h", &ending_in_h}};
  CollectFiles(tree, {"..\\Source", tree.source()}, kinds);
  EXPECT_EQ(PathsOf(headers), Collect(tree, "*.h"));
  EXPECT_EQ(PathsOf(c_files), Collect(tree, "*.c"));
  EXPECT_EQ(PathsOf(ending_in_h), Collect(tree, "*h"));
  EXPECT_GT(ending_in_h.size(), headers.size());
}

TEST(CollectFilesTest, LinksCountAsWhatTheyLeadTo) {
  MemoryTree tree;
  tree.WriteFile("real/r.h", "");
  tree.MakeLink("file_link.h", "real/r.h");
  tree.MakeLink("dangling.h", "nowhere.h");
  tree.MakeLink("dir_link", "real");
  tree.MakeLink("self.h", "self.h");
  // real is walked where the walk first reaches it, through dir_link, and
  // passed over under its own name.
  EXPECT_EQ(Collect(tree, "*.h"),
            (std::vector<std::string>{"..\\Source\\dangling.h", "..\\Source\\file_link.h",
                                      "..\\Source\\self.h", "..\\Source\\dir_link\\r.h"}));
}

// Collect with every directory open past the thousandth failing, on a tree
// of a handful of directories: a walk that went round a cycle for ever ends
// there (a directory that cannot be opened is passed over), its list then
// holding the same files again and again, so the test fails in moments
// instead of at the suite's timeout.
std::vector<std::string> CollectBounded(MemoryTree& tree, std::string_view pattern) {
  constexpr std::size_t kOpens = 1000;
  const auto unwritten = [] { return std::size_t{0}; };
  FaultyTree subdirectories(
      tree, {TreeMethod::kOpenSubdirectory, kOpens, testing::AccessDeniedError(), true}, unwritten);
  FaultyTree directories(subdirectories,
                         {TreeMethod::kOpenDirectory, kOpens, testing::AccessDeniedError(), true},
                         unwritten);
  return Collect(directories, tree.source(), pattern);
}

// Held directories are opened from their parent, the others by path: both
// ways end, and find the same files.
TEST(CollectFilesTest, LinkCyclesEnd) {
  for (const bool hold : {true, false}) {
    MemoryTree tree;
    tree.HoldDirectories(hold);
    tree.WriteFile("top.h", "");
    tree.WriteFile("a/a.h", "");
    tree.MakeLink("a/up", "..");      // back to the root
    tree.MakeLink("a/self", ".");     // to its own directory
    tree.MakeLink("loop1", "loop2");  // two links to each other
    tree.MakeLink("loop2", "loop1");
    EXPECT_EQ(CollectBounded(tree, "*.h"),
              (std::vector<std::string>{"..\\Source\\top.h", "..\\Source\\a\\a.h"}))
        << hold;
  }
}

TEST(CollectFilesTest, ADirectoryThatCannotBeListedIsPassedOver) {
  MemoryTree tree;
  tree.WriteFile("locked/x.h", "");
  tree.WriteFile("open/y.h", "");
  tree.OnCall("locked", MemoryTree::Call::kListDirectory, 1, testing::AccessDeniedError());
  EXPECT_EQ(Collect(tree, "*.h"), std::vector<std::string>{"..\\Source\\open\\y.h"});
}

TEST(CollectFilesTest, ADirectoryThatCannotBeOpenedIsPassedOver) {
  MemoryTree tree;
  tree.WriteFile("locked/x.h", "");
  tree.WriteFile("open/y.h", "");
  tree.OnCall("locked", MemoryTree::Call::kOpenDirectory, 1, testing::AccessDeniedError());
  EXPECT_EQ(Collect(tree, "*.h"), std::vector<std::string>{"..\\Source\\open\\y.h"});
}

#ifndef _WIN32
// FIFOs, sockets and file names holding "\" or control bytes are the POSIX
// host's matters, seen on a real tree; Windows has none of them in this form.

TEST(CollectFilesTest, FifosSocketsAndDevicesAreLeftOut) {
  TempTree tree;
  tree.WriteFile("plain.h", "");
  ASSERT_EQ(mkfifo((tree.source() + "/fifo.h").c_str(), 0600), 0);
  // Reading this device would never reach an end, so a walk that listed it would hand on an
  // endless file.
  tree.MakeLink("zero.h", "/dev/zero");
  const testing::BoundSocket sock(tree.source() + "/sock.h");
  ASSERT_TRUE(sock.bound());
  EXPECT_EQ(Collect(tree, "*.h"), std::vector<std::string>{"..\\Source\\plain.h"});
}

TEST(CollectFilesTest, NamesAreWrittenRawAndStillOpen) {
  TempTree tree;
  tree.WriteFile("back\\slash.h", "");
  tree.WriteFile("sp ace\x1b\xff.h", "");
  NativeHostFiles host;
  FileList list;
  CollectFiles(host, list, {"..\\Source", tree.source()}, "*.h");
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ(list.ReportPath(0), "..\\Source\\back\\slash.h");
  EXPECT_EQ(list.HostPath(0), tree.source() + "/back\\slash.h");
  EXPECT_EQ(list.ReportPath(1), "..\\Source\\sp ace\x1b\xff.h");
}

// Names of every length from one byte to the longest a name may be, each
// ending a record at another place: the host takes a name's size from its
// record, and short ones share their record's last eight bytes with its
// header.
TEST(CollectFilesTest, NamesOfEveryLengthAreListedWhole) {
  TempTree tree;
  std::vector<std::string> expected;
  for (std::size_t size = 1; size <= 255; ++size) {
    std::string name(size, 'n');
    name.back() = 'h';
    if (size >= 2) name[size - 2] = '.';
    tree.WriteFile(name, "");
    if (size >= 2) expected.push_back("..\\Source\\" + name);
  }
  // ".h", "n.h", "nn.h" and on: a name comes before the longer ones it
  // begins.
  EXPECT_EQ(Collect(tree, "*.h"), expected);
  const std::vector<std::string> all = Collect(tree, "*h");
  ASSERT_EQ(all.size(), 255U);
  EXPECT_EQ(all[1], "..\\Source\\h");
}

#endif  // _WIN32

}  // namespace
}  // namespace tokensurvey
