// Opening paths longer than one system call takes, or through more links
// than one call follows, holding nothing afterwards; and exactly as a short
// path would otherwise.
#include "platform/posix/host_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "support/directory_chain.h"
#include "support/open_descriptors.h"
#include "support/temp_tree.h"

namespace tokensurvey {
namespace {

using testing::ChainPath;
using testing::CountOpenDescriptors;
using testing::DirectoryChain;
using testing::TempTree;

// The names of a chain of depth directories, each one "d".
std::vector<std::string> Names(std::size_t depth) { return std::vector<std::string>(depth, "d"); }

std::string ReadAll(const UniqueFd& fd) {
  std::string bytes;
  char buffer[256];
  ssize_t n = 0;
  while ((n = read(fd.get(), buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
  return bytes;
}

TEST(OpenHostPathTest, OpensFilesAndDirectoriesOfAnyLength) {
  TempTree tree;
  constexpr std::size_t kDepth = 3000;  // "/d" each: 6,000 bytes and more, two pieces
  const DirectoryChain chain(tree.source(), Names(kDepth));
  chain.WriteFile(kDepth, "f", "bottom");
  const std::string bottom = ChainPath(tree.source(), Names(kDepth), kDepth, '/');
  ASSERT_GE(bottom.size(), static_cast<std::size_t>(PATH_MAX));

  const int before = CountOpenDescriptors();
  EXPECT_EQ(ReadAll(OpenHostPath(bottom + "/f", O_RDONLY)), "bottom");
  EXPECT_TRUE(OpenHostPath(bottom, O_RDONLY | O_DIRECTORY).valid());
  // Relative to the working directory too, as the tool's paths are.
  ASSERT_EQ(chdir(tree.work().c_str()), 0);
  EXPECT_EQ(
      ReadAll(OpenHostPath(ChainPath("../Source", Names(kDepth), kDepth, '/') + "/f", O_RDONLY)),
      "bottom");
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(CountOpenDescriptors(), before);  // nothing held once they are closed
}

// d1..d60, each with a link next to the one after it: the path down the
// links passes 59 of them, more than one open follows.
TEST(OpenHostPathTest, OpensThroughMoreLinksThanOneCallFollows) {
  TempTree tree;
  constexpr int kLength = 60;
  std::string path = tree.source() + "/d1";
  for (int i = 1; i <= kLength; ++i) {
    tree.MakeDirectory("d" + std::to_string(i));
    if (i < kLength) {
      tree.MakeLink("d" + std::to_string(i) + "/next", "../d" + std::to_string(i + 1));
      path += "/next";
    }
  }
  tree.WriteFile("d" + std::to_string(kLength) + "/f", "end");
  EXPECT_EQ(ReadAll(OpenHostPath(path + "/f", O_RDONLY)), "end");
  const UniqueFd top(open(tree.source().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_EQ(
      ReadAll(OpenRelative(top.get(), path.substr(tree.source().size() + 1) + "/f", O_RDONLY)),
      "end");
  // A link to itself still fails as the kernel says.
  tree.MakeLink("self", "self");
  errno = 0;
  EXPECT_FALSE(OpenHostPath(tree.source() + "/self", O_RDONLY).valid());
  EXPECT_EQ(errno, ELOOP);
}

TEST(OpenHostPathTest, FailsAsTheKernelWould) {
  TempTree tree;
  constexpr std::size_t kDepth = 2100;
  const DirectoryChain chain(tree.source(), Names(kDepth));
  chain.WriteFile(kDepth, "f", "");
  const std::string bottom = ChainPath(tree.source(), Names(kDepth), kDepth, '/');
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {
      {bottom + "/missing", ENOENT},
      {bottom + "/no/such/dir/f", ENOENT},
      {bottom + "/f/under_a_file", ENOTDIR},
      // fails in the first piece
      {ChainPath(tree.source(), std::vector<std::string>(kDepth, "x"), kDepth, '/'), ENOENT},
      {std::string(PATH_MAX + 10, 'a'), ENAMETOOLONG},  // one component, far too long
      {tree.source() + "/" + std::string(PATH_MAX, 'a') + "/f", ENAMETOOLONG},
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_FALSE(OpenHostPath(c.path, O_RDONLY).valid()) << c.path.substr(c.path.size() - 20);
    EXPECT_EQ(errno, c.error) << c.path.substr(c.path.size() - 20);
  }
  EXPECT_TRUE(OpenHostPath(bottom, O_RDONLY | O_DIRECTORY).valid());  // and still works
}

}  // namespace
}  // namespace tokensurvey
