// The source tree as the host gives it: the walk lists its directories and
// the file pass opens its files through one HostFiles, which the run owns.
// It holds what makes that fast from one call to the next (on POSIX, the
// directory the pass opens its files from and the count of what is held;
// on Linux, the next files of the pass, opened ahead) and closes all of it
// when it goes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/directory_search.h"
#include "platform/source_file.h"
#include "platform/status.h"

#ifdef _WIN32
#include "platform/windows/host_state.h"
#else
#include "platform/posix/host_state.h"
#endif

namespace tokensurvey {

class HostFiles {
 public:
  HostFiles() = default;
  HostFiles(const HostFiles&) = delete;
  HostFiles& operator=(const HostFiles&) = delete;

  // The walk's directories. OpenDirectory opens the directory at host_path,
  // OpenSubdirectory the subdirectory name of parent, which is open; both
  // say the directory's identity before anything is read from it, so that
  // a directory walked already costs no listing. The parent's descriptor is
  // used where the host has one, so that opening a subdirectory resolves no
  // link but its own name.
  Status OpenDirectory(const std::string& host_path, WalkDirectory* directory, DirectoryId* id);
  Status OpenSubdirectory(const WalkDirectory& parent, std::string_view name,
                          WalkDirectory* directory, DirectoryId* id);

  // Lists every entry of directory except "." and "..", in no particular
  // order. Fails when the directory cannot be read.
  Status ListDirectory(WalkDirectory& directory, DirectoryListing* listing);

  // Keeps directory open for its subdirectories to be opened from while
  // the process can spare the descriptor with one more left for the next
  // open; otherwise closes it, and its subdirectories are opened by path.
  void HoldDirectory(WalkDirectory& directory);

  // Opens the file at host_path for reading into *file, which must not hold
  // a file already. A file opened ahead is handed over instead. What is no
  // longer a regular file when its turn comes (a device, FIFO, socket or
  // directory put in its place since the listing), and the file named to
  // PassOver, is opened as an empty file: the walk would have left the one
  // out, and the other is the report itself. Files of one directory are
  // asked for one after another, so the host may keep that directory open
  // to open them from.
  Status OpenFile(std::string_view host_path, SourceFile* file);

  // Names the file the report is written to, so that OpenFile passes it
  // over: read back, the report would grow with every run through it.
  void PassOver(FileId report_file) {
    report_file_ = report_file;
    passing_over_ = true;
  }

  // Opens the file at host_path ahead of its turn and has the host read it
  // meanwhile, so that it is in memory when OpenFile asks for it. Files must
  // be named in the order OpenFile will ask for them, and their paths stay
  // in use until then. False, and nothing done, when as many files are open
  // ahead as can be, or when the host has no way to read ahead: the file is
  // then opened at its turn. A file that cannot be opened ahead counts as
  // named: it is opened again at its turn, and only that outcome counts.
  bool OpenAhead(std::string_view host_path);

 private:
  bool IsPassedOver(FileId file) const { return passing_over_ && file == report_file_; }

  HostState state_;
  FileId report_file_;
  bool passing_over_ = false;
};

}  // namespace tokensurvey
