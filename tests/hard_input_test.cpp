// Hostile trees, files, names and tables, met by the real executable: each
// run gives the right report and exit status 0, or fails as a fault must.
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/report_check.h"
#include "support/run_process.h"
#include "support/temp_tree.h"

namespace tokensurvey::testing {
namespace {

ProcessResult RunTool(const TempTree& tree, ProcessOptions options = {}) {
  options.working_directory = tree.work();
  return RunProcess(TOKENSURVEY_EXE, options);
}

int OpenDirectoryAt(int parent, const std::string& name) {
  const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open directory " + name.substr(0, 40));
  return fd;
}

void WriteFileAt(int directory, const std::string& name, std::string_view bytes) {
  const int fd = openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("cannot write " + name);
  }
  close(fd);
}

// Removes everything in directory. Only for shallow trees: it recurses.
void RemoveAllIn(int directory) {
  DIR* listing = fdopendir(dup(directory));
  std::vector<std::pair<std::string, bool>> entries;  // name, is a directory
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") entries.emplace_back(name, entry->d_type == DT_DIR);
  }
  closedir(listing);
  for (const auto& [name, is_directory] : entries) {
    if (is_directory) {
      const int sub = OpenDirectoryAt(directory, name);
      RemoveAllIn(sub);
      close(sub);
    }
    unlinkat(directory, name.c_str(), is_directory ? AT_REMOVEDIR : 0);
  }
}

// A chain of directories below base, one per name in names, too deep for any
// one path to reach: made, filled and removed one level at a time relative
// to the level above. Removed with what it holds when the test ends.
class DirectoryChain {
 public:
  DirectoryChain(std::string base, std::vector<std::string> names)
      : base_(std::move(base)), names_(std::move(names)) {
    int fd = OpenDirectoryAt(AT_FDCWD, base_);
    for (const std::string& name : names_) {
      mkdirat(fd, name.c_str(), 0755);
      const int next = OpenDirectoryAt(fd, name);
      close(fd);
      fd = next;
    }
    close(fd);
  }
  DirectoryChain(const DirectoryChain&) = delete;
  DirectoryChain& operator=(const DirectoryChain&) = delete;

  // From the bottom up, so no level is ever reached by more than one step.
  ~DirectoryChain() {
    int fd = OpenLevel(names_.size());
    for (std::size_t level = names_.size(); level > 0; --level) {
      RemoveAllIn(fd);
      const int parent = OpenDirectoryAt(fd, "..");
      close(fd);
      unlinkat(parent, names_[level - 1].c_str(), AT_REMOVEDIR);
      fd = parent;
    }
    close(fd);
  }

  // Writes a file into the directory at level (1 is the chain's first).
  void WriteFile(std::size_t level, const std::string& name, std::string_view bytes) const {
    const int fd = OpenLevel(level);
    WriteFileAt(fd, name, bytes);
    close(fd);
  }

  // Makes a directory beside the chain's own at level, holding one file.
  void WriteSideFile(std::size_t level, const std::string& directory, const std::string& name,
                     std::string_view bytes) const {
    const int fd = OpenLevel(level);
    mkdirat(fd, directory.c_str(), 0755);
    const int side = OpenDirectoryAt(fd, directory);
    WriteFileAt(side, name, bytes);
    close(side);
    close(fd);
  }

 private:
  int OpenLevel(std::size_t level) const {
    int fd = OpenDirectoryAt(AT_FDCWD, base_);
    for (std::size_t i = 0; i < level; ++i) {
      const int next = OpenDirectoryAt(fd, names_[i]);
      close(fd);
      fd = next;
    }
    return fd;
  }

  std::string base_;
  std::vector<std::string> names_;
};

// The report path of a file at level of a chain of names below the root.
std::string ChainPath(const std::vector<std::string>& names, std::size_t level,
                      std::string_view file) {
  std::string path = "..\\Source";
  for (std::size_t i = 0; i < level; ++i) path += "\\" + names[i];
  return path + "\\" + std::string(file);
}

TEST(HardTreeTest, TenThousandNestedDirectories) {
  // Every directory's path is longer than one system call takes from level
  // 2048 on; the walk keeps its own stack, so its depth costs no stack.
  constexpr std::size_t kDepth = 10000;
  constexpr std::size_t kMiddle = 5000;
  TempTree tree;
  tree.WriteFile("top.h", "{ \"TOP\", T_CMD }\n");
  const std::vector<std::string> names(kDepth, "d");
  {
    const DirectoryChain chain(tree.source(), names);
    chain.WriteFile(kMiddle, "mid.h", "{ \"MID\", T_FUN }\n");
    chain.WriteSideFile(kMiddle, "e", "side.h", "{ \"SIDE\", T_FNA }\n");
    chain.WriteFile(kDepth, "deep.h", "{ \"DEEP\", T_NA }\n");
    chain.WriteFile(kDepth, "deep.c", "checkstring(\"DEEPKEY\")\n");

    const ProcessResult result = RunTool(tree);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 0);
    // The side directory "e" comes after the whole subtree of "d" beside it.
    const std::string header_rows =
        "..\\Source\\top.h,TOP            ,C,  ,  , ,  , , \r\n\r\n" +
        ChainPath(names, kMiddle, "mid.h") + ",MID            , ,fP,  , ,  , , \r\n\r\n" +
        ChainPath(names, kDepth, "deep.h") + ",DEEP           , ,  ,  , ,NT, , \r\n\r\n" +
        ChainPath(names, kMiddle, "e\\side.h") + ",SIDE           , ,  ,fN, ,  , , \r\n\r\n";
    const std::string sorted_rows =
        ",DEEP, ,  ,  , ,NT, , \r\n"
        ",MID, ,fP,  , ,  , , \r\n"
        ",SIDE, ,  ,fN, ,  , , \r\n"
        ",TOP,C,  ,  , ,  , , \r\n";
    const std::string c_rows =
        "extracted from " + ChainPath(names, kDepth, "deep.c") + "\r\n ,DEEPKEY\r\n\r\n";
    EXPECT_TRUE(SameBytes(result.output, Report(header_rows, sorted_rows, c_rows)));
  }
}

}  // namespace
}  // namespace tokensurvey::testing
