/*
 * Builds throwaway directory trees for tests and clears them away again. The constructor settles
 * top_, and the other methods derive their paths from it. The filling methods throw on failure,
 * while the destructor ignores errors. OpenToOthers changes only what exists when it is called, so
 * it belongs after the filling and before a test withdraws permissions.
 */
#include "support/temp_tree.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace tokensurvey::testing {
namespace fs = std::filesystem;

namespace {

// Where setups go: the system's temporary folder, unless every user must
// reach the setup and a folder on the way there is closed to others (TMPDIR
// inside a home of mode 700, say); then /tmp, which every user may search.
fs::path BaseFor(TempTree::Reach reach) {
  const fs::path base = fs::temp_directory_path();
#ifndef _WIN32
  if (reach == TempTree::Reach::kEveryUser) {
    std::error_code error;
    fs::path folder = fs::canonical(base, error);
    // Walks from the resolved folder up to the root; the root is its own parent, so without the
    // break the loop would not end.
    for (; !error && !folder.empty(); folder = folder.parent_path()) {
      const fs::perms perms = fs::status(folder, error).permissions();
      if (!error && (perms & fs::perms::others_exec) == fs::perms::none) return "/tmp";
      if (folder == folder.root_path()) break;
    }
  }
#else
  (void)reach;
#endif
  return base;
}

}  // namespace

TempTree::TempTree(Reach reach) {
  const fs::path base = BaseFor(reach);
  std::mt19937_64 random(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = base / ("tokensurvey-test-" + std::to_string(random()));
    std::error_code error;
    // Gives false for a name already taken, so another run's directory is never adopted; the next
    // attempt draws a new number.
    if (fs::create_directory(candidate, error)) {
      top_ = candidate.string();
      fs::create_directory(candidate / "Source");
      fs::create_directory(candidate / "work");
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

TempTree::~TempTree() {
  std::error_code error;
  // Directories made unreadable by a test must be opened up to be removed.
  for (auto it = fs::recursive_directory_iterator(
           top_, fs::directory_options::skip_permission_denied, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Changing permissions follows links and could touch a target outside the tree. A directory is
    // opened up here before the increment enters it.
    if (!it->is_symlink())
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  // The walk does not yield top_ itself.
  fs::permissions(top_, fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(top_, error);
}

void TempTree::WriteFile(std::string_view relative, std::string_view bytes) const {
  const fs::path path = fs::path(source()) / fs::path(relative);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open is caught here too.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void TempTree::MakeDirectory(std::string_view relative) const {
  fs::create_directories(fs::path(source()) / fs::path(relative));
}

void TempTree::MakeLink(std::string_view relative, std::string_view target) const {
  const fs::path path = fs::path(source()) / fs::path(relative);
  fs::create_directories(path.parent_path());
  // The target is stored unchecked, so a dangling link can be made.
  fs::create_symlink(fs::path(target), path);
}

void TempTree::OpenToOthers() const {
  // Directories become 0755 and files 0644, replacing the old bits: a file at 0700 loses its
  // execute bit.
  const fs::perms directory = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec;
  const fs::perms file = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                         fs::perms::others_read;
  fs::permissions(top_, directory);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top_)) {
    if (entry.is_symlink()) continue;
    if (entry.is_directory()) fs::permissions(entry.path(), directory);
    if (entry.is_regular_file()) fs::permissions(entry.path(), file);
  }
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // An empty file sets only the stream's fail bit; the result is still an empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

#ifndef _WIN32
BoundSocket::BoundSocket(const std::string& path) : descriptor_(socket(AF_UNIX, SOCK_STREAM, 0)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as sun_path is refused, because the zeroed address must keep one byte as
  // terminator: 108 bytes there allow 107.
  if (descriptor_ < 0 || path.size() >= sizeof address.sun_path) return;
  path.copy(address.sun_path, path.size());
  bound_ = bind(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

BoundSocket::~BoundSocket() {
  // Closing leaves the socket's file at its path; removing the tree deletes it.
  if (descriptor_ >= 0) close(descriptor_);
}
#endif

}  // namespace tokensurvey::testing
