// Opening paths longer than one system call takes: through held directories
// when a walk goes deep, and exactly as a short path would otherwise.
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

  LongPathCache cache;
  EXPECT_EQ(ReadAll(OpenHostPath(cache, bottom + "/f", O_RDONLY)), "bottom");
  EXPECT_TRUE(OpenHostPath(cache, bottom, O_RDONLY | O_DIRECTORY).valid());
  // Relative to the working directory too, as the tool's paths are.
  ASSERT_EQ(chdir(tree.work().c_str()), 0);
  LongPathCache fresh;
  EXPECT_EQ(ReadAll(OpenHostPath(fresh, ChainPath("../Source", Names(kDepth), kDepth, '/') + "/f",
                                 O_RDONLY)),
            "bottom");
  ASSERT_EQ(chdir("/"), 0);
}

TEST(OpenHostPathTest, AWalkDownAndBackUpHoldsOnlyAFewDescriptors) {
  TempTree tree;
  constexpr int kDepth = 4000;
  const DirectoryChain chain(tree.source(), Names(kDepth));
  chain.WriteFile(kDepth, "f", "x");
  const int before = CountOpenDescriptors();
  {
    LongPathCache cache;
    std::string path = tree.source();
    for (int depth = 1; depth <= kDepth; ++depth) {
      path += "/d";
      ASSERT_TRUE(OpenHostPath(cache, path, O_RDONLY | O_DIRECTORY).valid()) << depth;
    }
    // Back up and over to a file, as a walk does after a deep subtree.
    EXPECT_EQ(ReadAll(OpenHostPath(
                  cache, ChainPath(tree.source(), Names(kDepth), kDepth, '/') + "/f", O_RDONLY)),
              "x");
    EXPECT_LE(CountOpenDescriptors() - before, 8);
  }
  EXPECT_EQ(CountOpenDescriptors(), before);  // the cache closes what it held
}

TEST(OpenHostPathTest, ADirectoryRemovedAndMadeAgainIsOpenedAfresh) {
  TempTree tree;
  constexpr std::size_t kDepth = 2500;
  const std::string file = ChainPath(tree.source(), Names(kDepth), kDepth, '/') + "/f";
  LongPathCache cache;
  {
    const DirectoryChain chain(tree.source(), Names(kDepth));
    chain.WriteFile(kDepth, "f", "old");
    EXPECT_EQ(ReadAll(OpenHostPath(cache, file, O_RDONLY)), "old");
  }
  const DirectoryChain chain(tree.source(), Names(kDepth));
  chain.WriteFile(kDepth, "f", "new");
  EXPECT_EQ(ReadAll(OpenHostPath(cache, file, O_RDONLY)), "new");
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
  LongPathCache cache;
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_FALSE(OpenHostPath(cache, c.path, O_RDONLY).valid())
        << c.path.substr(c.path.size() - 20);
    EXPECT_EQ(errno, c.error) << c.path.substr(c.path.size() - 20);
  }
  EXPECT_TRUE(OpenHostPath(cache, bottom, O_RDONLY | O_DIRECTORY).valid());  // and still works
}

}  // namespace
}  // namespace tokensurvey
