// Opening paths longer than one system call takes: through held directories
// when a walk goes deep, and exactly as a short path would otherwise.
#include "platform/posix/host_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>

#include "support/temp_tree.h"

namespace tokensurvey {
namespace {

using testing::TempTree;

// Makes depth directories named name below base, one level at a time.
void MakeChain(const std::string& base, const std::string& name, int depth) {
  int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < depth; ++i) {
    mkdirat(fd, name.c_str(), 0755);
    const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  close(fd);
}

// Removes what MakeChain made, and one file at the bottom if there is one.
void RemoveChain(const std::string& base, const std::string& name, int depth) {
  int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < depth; ++i) {
    const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  unlinkat(fd, "f", 0);
  for (int i = 0; i < depth; ++i) {
    const int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY);
    close(fd);
    unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    fd = parent;
  }
  close(fd);
}

std::string ChainPath(const std::string& base, const std::string& name, int depth) {
  std::string path = base;
  for (int i = 0; i < depth; ++i) path += "/" + name;
  return path;
}

std::string ReadAll(const UniqueFd& fd) {
  std::string bytes;
  char buffer[256];
  ssize_t n = 0;
  while ((n = read(fd.get(), buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
  return bytes;
}

// Writes bytes to the file "f" at the bottom of a chain, one level at a time.
void WriteAtBottom(const std::string& base, const std::string& name, int depth,
                   const std::string& bytes) {
  int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < depth; ++i) {
    const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  const int file = openat(fd, "f", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_EQ(write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(file);
  close(fd);
}

int CountOpenDescriptors() {
  DIR* listing = opendir("/proc/self/fd");
  if (listing == nullptr) return -1;
  int count = 0;
  while (readdir(listing) != nullptr) ++count;
  closedir(listing);
  return count;
}

TEST(OpenHostPathTest, OpensFilesAndDirectoriesOfAnyLength) {
  TempTree tree;
  constexpr int kDepth = 3000;  // "/d" each: 6,000 bytes and more, two pieces
  MakeChain(tree.source(), "d", kDepth);
  WriteAtBottom(tree.source(), "d", kDepth, "bottom");
  const std::string bottom = ChainPath(tree.source(), "d", kDepth);
  ASSERT_GE(bottom.size(), static_cast<std::size_t>(PATH_MAX));

  LongPathCache cache;
  EXPECT_EQ(ReadAll(OpenHostPath(cache, bottom + "/f", O_RDONLY)), "bottom");
  EXPECT_TRUE(OpenHostPath(cache, bottom, O_RDONLY | O_DIRECTORY).valid());
  // Relative to the working directory too, as the tool's paths are.
  ASSERT_EQ(chdir(tree.work().c_str()), 0);
  LongPathCache fresh;
  EXPECT_EQ(ReadAll(OpenHostPath(fresh, ChainPath("../Source", "d", kDepth) + "/f", O_RDONLY)),
            "bottom");
  ASSERT_EQ(chdir("/"), 0);
  RemoveChain(tree.source(), "d", kDepth);
}

TEST(OpenHostPathTest, AWalkDownAndBackUpHoldsOnlyAFewDescriptors) {
  TempTree tree;
  constexpr int kDepth = 4000;
  MakeChain(tree.source(), "d", kDepth);
  WriteAtBottom(tree.source(), "d", kDepth, "x");
  const int before = CountOpenDescriptors();
  {
    LongPathCache cache;
    std::string path = tree.source();
    for (int depth = 1; depth <= kDepth; ++depth) {
      path += "/d";
      ASSERT_TRUE(OpenHostPath(cache, path, O_RDONLY | O_DIRECTORY).valid()) << depth;
    }
    // Back up and over to a file, as a walk does after a deep subtree.
    EXPECT_EQ(ReadAll(OpenHostPath(cache, ChainPath(tree.source(), "d", kDepth) + "/f", O_RDONLY)),
              "x");
    EXPECT_LE(CountOpenDescriptors() - before, 8);
  }
  EXPECT_EQ(CountOpenDescriptors(), before);  // the cache closes what it held
  RemoveChain(tree.source(), "d", kDepth);
}

TEST(OpenHostPathTest, ADirectoryRemovedAndMadeAgainIsOpenedAfresh) {
  TempTree tree;
  constexpr int kDepth = 2500;
  MakeChain(tree.source(), "d", kDepth);
  WriteAtBottom(tree.source(), "d", kDepth, "old");
  const std::string file = ChainPath(tree.source(), "d", kDepth) + "/f";
  LongPathCache cache;
  EXPECT_EQ(ReadAll(OpenHostPath(cache, file, O_RDONLY)), "old");
  RemoveChain(tree.source(), "d", kDepth);
  MakeChain(tree.source(), "d", kDepth);
  WriteAtBottom(tree.source(), "d", kDepth, "new");
  EXPECT_EQ(ReadAll(OpenHostPath(cache, file, O_RDONLY)), "new");
  RemoveChain(tree.source(), "d", kDepth);
}

TEST(OpenHostPathTest, FailsAsTheKernelWould) {
  TempTree tree;
  constexpr int kDepth = 2100;
  MakeChain(tree.source(), "d", kDepth);
  WriteAtBottom(tree.source(), "d", kDepth, "");
  const std::string bottom = ChainPath(tree.source(), "d", kDepth);
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {
      {bottom + "/missing", ENOENT},
      {bottom + "/no/such/dir/f", ENOENT},
      {bottom + "/f/under_a_file", ENOTDIR},
      {ChainPath(tree.source(), "x", kDepth), ENOENT},  // fails in the first piece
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
  RemoveChain(tree.source(), "d", kDepth);
}

}  // namespace
}  // namespace tokensurvey
