// The file list: directories and files kept once each by name, and the two
// paths of each file written from them, in order or one at a time.
#include "input/file_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/directory_search.h"

namespace tokensurvey {
namespace {

std::string Host(const std::string& path) {
  std::string host = path;
  for (char& c : host) c = c == '/' ? kHostPathSeparator : c;
  return host;
}

// Both kinds of path of every file, written in order through one BuiltPath
// each, as the pass writes them.
std::vector<std::string> WrittenInOrder(const FileList& list, PathKind kind) {
  BuiltPath built;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < list.size(); ++i) paths.emplace_back(list.WritePath(i, kind, &built));
  return paths;
}

TEST(FileListTest, KeepsEveryEntryOfAListOfManyBlocks) {
  // More files and directories than one block of entries holds, each file
  // in a directory of its own or beside others, each name of its own.
  FileList list;
  const std::size_t root = list.AddRoot("..\\Source", Host("../Source"));
  std::vector<std::string> expected;
  std::size_t directory = root;
  std::string directory_path = "..\\Source";
  for (int i = 0; i < 5000; ++i) {
    if (i % 3 == 0) {
      directory = list.AddDirectory(root, "d" + std::to_string(i));
      directory_path = "..\\Source\\d" + std::to_string(i);
    }
    const std::string name = "f" + std::to_string(i) + ".h";
    list.AddFile(directory, name);
    expected.push_back(directory_path + "\\" + name);
  }
  ASSERT_EQ(list.size(), expected.size());
  EXPECT_EQ(WrittenInOrder(list, PathKind::kReport), expected);
  for (const std::size_t i : {0, 2047, 2048, 4095, 4096, 4999}) {
    EXPECT_EQ(list.ReportPath(i), expected[i]);
  }
}

TEST(FileListTest, WritesEachFilesPathsFromItsDirectories) {
  FileList list;
  const std::size_t root = list.AddRoot("..\\Source", Host("../Source"));
  list.AddFile(root, "a.h");
  const std::size_t sub = list.AddDirectory(root, "Sub");
  const std::size_t deep = list.AddDirectory(sub, "deep");
  list.AddFile(deep, "d.h");
  list.AddFile(sub, "s.h");  // back up one level
  const std::size_t other = list.AddDirectory(root, "Other");
  list.AddFile(other, "o.h");
  list.AddFile(deep, "e.h");  // back down another way
  list.Append("..\\Source\\whole.h", Host("../Source/whole.h"));
  const std::vector<std::string> report = {
      "..\\Source\\a.h",        "..\\Source\\Sub\\deep\\d.h", "..\\Source\\Sub\\s.h",
      "..\\Source\\Other\\o.h", "..\\Source\\Sub\\deep\\e.h", "..\\Source\\whole.h"};
  const std::vector<std::string> host = {
      Host("../Source/a.h"),       Host("../Source/Sub/deep/d.h"), Host("../Source/Sub/s.h"),
      Host("../Source/Other/o.h"), Host("../Source/Sub/deep/e.h"), Host("../Source/whole.h")};
  ASSERT_EQ(list.size(), report.size());
  EXPECT_EQ(WrittenInOrder(list, PathKind::kReport), report);
  EXPECT_EQ(WrittenInOrder(list, PathKind::kHost), host);
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list.ReportPath(i), report[i]);
    EXPECT_EQ(list.HostPath(i), host[i]);
  }
}

TEST(FileListTest, ASeparatorAlreadyThereIsNotDoubled) {
  // A top directory given with its separator, and a host name that ends in
  // "\" (POSIX allows it): the report path gets no second "\".
  FileList list;
  const std::size_t root = list.AddRoot("..\\Source\\", std::string("top") + kHostPathSeparator);
  const std::size_t odd = list.AddDirectory(root, "odd\\");
  list.AddFile(odd, "x.h");
  list.AddFile(root, "y.h");
  EXPECT_EQ(list.ReportPath(0), "..\\Source\\odd\\x.h");
  EXPECT_EQ(list.ReportPath(1), "..\\Source\\y.h");
  EXPECT_EQ(list.HostPath(1), std::string("top") + kHostPathSeparator + "y.h");
}

TEST(FileListTest, KeepsNamesOfAnyLengthAndManyOfThem) {
  FileList list;
  const std::size_t root = list.AddRoot("R", "R");
  const std::string long_name(100000, 'n');  // longer than a block of names
  std::size_t directory = root;
  for (int level = 0; level < 3000; ++level) directory = list.AddDirectory(directory, "d");
  list.AddFile(directory, long_name);
  list.AddFile(root, "short.h");
  std::string expected = "R";
  for (int level = 0; level < 3000; ++level) expected += "\\d";
  EXPECT_EQ(list.ReportPath(0), expected + "\\" + long_name);
  EXPECT_EQ(list.ReportPath(1), "R\\short.h");
}

}  // namespace
}  // namespace tokensurvey
