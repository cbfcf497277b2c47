/*
 * Builds a chain of nested directories under an existing base, writes files at chosen levels and
 * takes the chain down again. The constructor creates the levels, the write methods walk down anew
 * from the base through OpenLevel, and the destructor climbs back up. Each step opens one name
 * relative to the descriptor of the level above, so the full path may grow past the system's path
 * length limit. Level 0 is the base itself, which is not removed.
 */
#include "support/directory_chain.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace tokensurvey::testing {

// The caller must close the result. O_NOFOLLOW makes a symbolic link as the last component fail
// instead of leading elsewhere.
int OpenDirectoryAt(int parent, const std::string& name) {
  const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open directory " + name.substr(0, 40));
  return fd;
}

void WriteFileAt(int directory, const std::string& name, std::string_view bytes) {
  const int fd = openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // A short write counts as a failure too.
  const bool written =
      fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (fd >= 0) close(fd);
  if (!written) throw std::runtime_error("cannot write " + name);
}

namespace {

// Removes everything in directory. Only for shallow trees: it recurses.
void RemoveAllIn(int directory) {
  // closedir closes the descriptor it was given, so the listing gets a duplicate and the caller's
  // stays open.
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

}  // namespace

DirectoryChain::DirectoryChain(std::string base, std::vector<std::string> names)
    : base_(std::move(base)), names_(std::move(names)) {
  int fd = OpenDirectoryAt(AT_FDCWD, base_);
  for (const std::string& name : names_) {
    // The result is not checked: an existing directory is reused, and any other failure shows in
    // the open that follows.
    mkdirat(fd, name.c_str(), 0755);
    const int next = OpenDirectoryAt(fd, name);
    close(fd);
    fd = next;
  }
  close(fd);
}

// From the bottom up, so no level is ever reached by more than one step.
DirectoryChain::~DirectoryChain() {
  int fd = OpenLevel(names_.size());
  for (std::size_t level = names_.size(); level > 0; --level) {
    RemoveAllIn(fd);
    const int parent = OpenDirectoryAt(fd, "..");
    close(fd);
    // With names {a, b}, level 2 empties b and removes it from a, then level 1 does the same for a
    // in the base.
    unlinkat(parent, names_[level - 1].c_str(), AT_REMOVEDIR);
    fd = parent;
  }
  close(fd);
}

void DirectoryChain::WriteFile(std::size_t level, const std::string& name,
                               std::string_view bytes) const {
  const int fd = OpenLevel(level);
  WriteFileAt(fd, name, bytes);
  close(fd);
}

void DirectoryChain::WriteSideFile(std::size_t level, const std::string& directory,
                                   const std::string& name, std::string_view bytes) const {
  const int fd = OpenLevel(level);
  mkdirat(fd, directory.c_str(), 0755);
  const int side = OpenDirectoryAt(fd, directory);
  WriteFileAt(side, name, bytes);
  close(side);
  close(fd);
}

// level must not exceed names_.size(); the caller closes the result.
int DirectoryChain::OpenLevel(std::size_t level) const {
  int fd = OpenDirectoryAt(AT_FDCWD, base_);
  for (std::size_t i = 0; i < level; ++i) {
    const int next = OpenDirectoryAt(fd, names_[i]);
    close(fd);
    fd = next;
  }
  return fd;
}

// Base "r", names {a, b}, level 2 and '/' give "r/a/b".
std::string ChainPath(std::string base, const std::vector<std::string>& names, std::size_t level,
                      char separator) {
  for (std::size_t i = 0; i < level; ++i) (base += separator) += names[i];
  return base;
}

}  // namespace tokensurvey::testing
