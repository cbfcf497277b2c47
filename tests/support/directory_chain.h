// Chains of directories too deep for any one path to reach, for the tests
// of deep walks and long paths: made, filled and removed one level at a
// time, each step relative to the level above.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tokensurvey::testing {

// A chain of directories below base, one per name in names (level 1 is the
// first), removed with everything it holds when it goes out of scope.
class DirectoryChain {
 public:
  DirectoryChain(std::string base, std::vector<std::string> names);
  ~DirectoryChain();
  DirectoryChain(const DirectoryChain&) = delete;
  DirectoryChain& operator=(const DirectoryChain&) = delete;

  // Writes a file into the directory at level (0 is base itself).
  void WriteFile(std::size_t level, const std::string& name, std::string_view bytes) const;
  // Makes a directory beside the chain's own at level, holding one file.
  void WriteSideFile(std::size_t level, const std::string& directory, const std::string& name,
                     std::string_view bytes) const;

 private:
  int OpenLevel(std::size_t level) const;

  std::string base_;
  std::vector<std::string> names_;
};

// Opens the directory name in parent (a descriptor, or AT_FDCWD), following
// no link; throws std::runtime_error when it cannot.
int OpenDirectoryAt(int parent, const std::string& name);

// Writes bytes to the file name in directory; throws std::runtime_error when
// it cannot.
void WriteFileAt(int directory, const std::string& name, std::string_view bytes);

// base, then the first level names of the chain, each after separator.
std::string ChainPath(std::string base, const std::vector<std::string>& names, std::size_t level,
                      char separator);

}  // namespace tokensurvey::testing
