// The source tree as the run sees it: the walk lists its directories and
// the file pass opens its files through one HostFiles, which main makes
// (the host's own, NativeHostFiles in native_host_files.h) and the run
// borrows. Tests hand the run a tree in memory instead, or one that fails
// a chosen call. A host keeps what makes it fast from one call to the next
// (on POSIX, the directory the pass opens its files from and the count of
// what is held; on Linux, the next files of the pass, opened ahead) and
// closes all of it when it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/directory_search.h"
#include "platform/source_file.h"
#include "platform/status.h"

namespace tokensurvey {

// A directory of the walk, open, owned by the walk. While the host holds
// it (IsOpen), its subdirectories are opened from it by name, so that
// opening one resolves no link but its own however many led to it.
class WalkDirectory {
 public:
  WalkDirectory(const WalkDirectory&) = delete;
  WalkDirectory& operator=(const WalkDirectory&) = delete;
  virtual ~WalkDirectory() = default;  // closes it, and lets go of what it held

  virtual bool IsOpen() const = 0;
  // Closes it, and lets go of what it held, as its end would: the host may
  // then open another directory in its place.
  virtual void Close() = 0;

 protected:
  WalkDirectory() = default;
};

// The host path of a file of the pass in two parts: the path of its
// directory, up to and with the separator before the name (empty for a
// name alone), and its name, which holds no separator. The pass writes a
// directory's path once for all its files, and a host that opens a
// directory's files from it tells a file of that directory by a compare of
// the directory's part. A whole path is split at its last separator.
// Implicit from a whole path, as tests and tools name a file.
struct HostFilePath {
  HostFilePath() = default;
  HostFilePath(std::string_view directory_path, std::string_view file_name)
      : directory(directory_path), name(file_name) {}
  HostFilePath(std::string_view whole)
      : directory(whole.substr(0, NameStart(whole))), name(whole.substr(NameStart(whole))) {}
  HostFilePath(const std::string& whole) : HostFilePath(std::string_view(whole)) {}
  HostFilePath(const char* whole) : HostFilePath(std::string_view(whole)) {}

  std::string Whole() const {
    std::string whole(directory);
    whole += name;
    return whole;
  }
  // The same path, however split.
  bool operator==(const HostFilePath& other) const {
    return directory.size() + name.size() == other.directory.size() + other.name.size() &&
           Whole() == other.Whole();
  }

  std::string_view directory;
  std::string_view name;

 private:
  static std::size_t NameStart(std::string_view whole) {
    return whole.rfind(kHostPathSeparator) + 1;  // 0 when there is none
  }
};

// What HostFiles::OpenAhead did with the file named to it.
enum class AheadOutcome { kNotTaken, kTaken, kTakenLast };

class HostFiles {
 public:
  HostFiles(const HostFiles&) = delete;
  HostFiles& operator=(const HostFiles&) = delete;
  virtual ~HostFiles() = default;

  // The walk's directories. OpenDirectory opens the directory at host_path,
  // OpenSubdirectory the subdirectory name of parent, which is open; both
  // say the directory's identity before anything is read from it, so that
  // a directory walked already costs no listing. The parent's descriptor is
  // used where the host has one, so that opening a subdirectory resolves no
  // link but its own name. *directory is empty or holds a directory this
  // host opened, closed since: the host may open the new one in its place,
  // so that a walk makes few objects for all its directories. On failure
  // *directory may hold a directory that is not open.
  virtual Status OpenDirectory(const std::string& host_path,
                               std::unique_ptr<WalkDirectory>* directory, DirectoryId* id) = 0;
  virtual Status OpenSubdirectory(const WalkDirectory& parent, std::string_view name,
                                  std::unique_ptr<WalkDirectory>* directory, DirectoryId* id) = 0;

  // Lists every entry of directory except "." and "..", in no particular
  // order. Fails when the directory cannot be read.
  virtual Status ListDirectory(WalkDirectory& directory, DirectoryListing* listing) = 0;

  // Keeps directory open for its subdirectories to be opened from while
  // the process can spare the descriptor with one more left for the next
  // open; otherwise closes it, and its subdirectories are opened by path.
  virtual void HoldDirectory(WalkDirectory& directory) = 0;

  // Opens the file at host_path for reading into *file, which is empty or
  // holds a file this host opened, closed since: the host may open the new
  // one in its place, so that a pass makes one object for all its files.
  // A file opened ahead
  // is handed over instead. What is no longer a regular file when its turn
  // comes (a device, FIFO, socket or directory put in its place since the
  // listing), and the file named to PassOver, is opened as an empty file:
  // the walk would have left the one out, and the other is the report
  // itself. Files of one directory are asked for one after another, so the
  // host may keep that directory open to open them from.
  virtual Status OpenFile(const HostFilePath& host_path, std::unique_ptr<SourceFile>* file) = 0;

  // Names the file the report is written to, so that OpenFile passes it
  // over: read back, the report would grow with every run through it.
  virtual void PassOver(FileId report_file) = 0;

  // Opens the file at host_path ahead of its turn and has the host read it
  // meanwhile, so that it is in memory when OpenFile asks for it. Files must
  // be named in the order OpenFile will ask for them, and their paths stay
  // in use until then. kNotTaken, and nothing done, when as many files are
  // open ahead as can be, or when the host has no way to read ahead: the
  // file is then opened at its turn. A file that cannot be opened ahead
  // counts as taken: it is opened again at its turn, and only that outcome
  // counts. kTakenLast says that the host has no room for another until
  // OpenFile asks for a file, so that the pass asks no more in vain.
  virtual AheadOutcome OpenAhead(const HostFilePath& host_path) = 0;

 protected:
  HostFiles() = default;
};

// The file a host passes over, once named: kept by each host the same way.
class PassedOverFile {
 public:
  void Name(FileId file) {
    file_ = file;
    named_ = true;
  }
  bool IsNamed() const { return named_; }
  bool Is(FileId file) const { return named_ && file == file_; }
  // Whether a file of this index (an inode), on whatever volume, may be it.
  bool MayBe(std::uint64_t index) const { return named_ && index == file_.index; }

 private:
  FileId file_;
  bool named_ = false;
};

}  // namespace tokensurvey
