// The files of the pass opened ahead of their turn, oldest first, and when
// to announce them to the kernel so that it reads them from disk meanwhile.
// HostFiles opens the files and hands them here; the window keeps their
// order and decides, from what the host says of where a file is, whether
// announcing is worth its cost.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/directory_search.h"
#include "platform/host_files.h"
#include "platform/posix/unique_fd.h"

namespace tokensurvey {

// How many files of the pass are opened ahead of the one being read. While
// the tool reads one file, the kernel reads these from disk, instead of the
// tool waiting for each file in turn. On the Linux tree read from disk, 8 to
// 64 give the same time within the noise and 4 a little more.
inline constexpr std::size_t kFilesOpenAhead = 16;

// One file in this many opened ahead is looked at: is it in memory? And
// while files are announced, this many such looks in a row that find their
// file in memory end the announcing.
inline constexpr std::size_t kSampleEvery = 16;

// What the fstat of a regular file's early open said of it, kept for its
// turn so that the file costs one fstat, not two. Only the files the window
// samples or announces have one: the others are read without.
struct RegularFile {
  bool known = false;  // whether an fstat said the rest
  FileId id;
  std::int64_t size = 0;
};

// Where a file's data is, as far as the host can say.
enum class Residence { kInMemory, kOnDisk, kUnknown, kCannotTell };

// What the window asks of the host: whether the file open on a descriptor
// is a regular file (filling in *file), where it is, and to start reading
// it whole. Only a regular file is asked where it is or announced: a byte
// of a device could be one taken from a stream.
struct ResidenceProbe {
  Residence (*residence_of)(int fd);
  void (*announce)(int fd);
  bool (*regular_file)(int fd, RegularFile* file);
};

// The host's own: a one-byte read that must not wait for the disk,
// POSIX_FADV_WILLNEED, and fstat. Where there is no such read, kCannotTell.
ResidenceProbe HostResidenceProbe();

// Announcing every file costs time when the tree is in memory already,
// about a tenth of a run over a tree in the page cache, and asking the host
// about every file costs time when it is on disk. So the host is asked about
// one file in kSampleEvery, and files are announced from a look that finds
// one on disk until looks find the tree in memory again. Where the host
// cannot tell, every file is announced.
class ReadAheadWindow {
 public:
  explicit ReadAheadWindow(ResidenceProbe probe = HostResidenceProbe()) : probe_(probe) {}
  ReadAheadWindow(const ReadAheadWindow&) = delete;
  ReadAheadWindow& operator=(const ReadAheadWindow&) = delete;

  bool HasRoom() const { return count_ < capacity_; }
  std::size_t size() const { return count_; }
  bool announcing() const { return announcing_; }

  // Takes the file at path just opened ahead on fd, or that could not be
  // (no descriptor: it is opened again at its turn, and only that outcome
  // counts), samples it and announces it as the policy says. A file the
  // window samples or announces is asked first whether it is a regular
  // file; one that is not is let go, to be opened again at its turn and
  // passed over. path must stay in use until the file is taken. The window
  // must have room. Inline, as Take: both come once a file, and on a tree
  // in memory most files are neither sampled nor announced.
  void Add(const HostFilePath& path, UniqueFd fd) {
    EarlyFile& early = At(count_);
    early.path = path;
    early.fd = std::move(fd);
    early.file.known = false;  // the rest is read only where known
    if (early.fd.valid()) {
      if (sampling_ && !announcing_ && opened_ % kSampleEvery != 0) {
        ++opened_;
      } else {
        Consider(early);
      }
    }
    ++count_;
  }

  // Holds no more files than now, for the rest of the run: the files ahead
  // take descriptors the run needs more.
  void StopGrowing() { capacity_ = count_; }

  // When path is the oldest file of the window: hands over what was opened
  // for it into *fd (no descriptor when its early open failed or it is no
  // regular file), and what its fstat said, where it had one, into *file,
  // and returns true. Otherwise the files were
  // asked for out of order and what was opened ahead is of no use: the
  // window is emptied, and false returned.
  bool Take(const HostFilePath& path, UniqueFd* fd, RegularFile* file) {
    if (count_ == 0) return false;
    EarlyFile& front = ring_[first_];
    // The pass names a file and asks for it by the same bytes: a path that
    // is where the one named was needs no compare.
    const bool same =
        (IsAt(front.path.directory, path.directory) && IsAt(front.path.name, path.name)) ||
        front.path == path;
    if (!same) {
      Clear();
      return false;
    }
    *fd = std::move(front.fd);
    *file = front.file;
    first_ = (first_ + 1) % ring_.size();
    --count_;
    return true;
  }

 private:
  struct EarlyFile {
    HostFilePath path;
    UniqueFd fd;
    RegularFile file;
  };

  static bool IsAt(std::string_view a, std::string_view b) {
    return a.data() == b.data() && a.size() == b.size();
  }
  EarlyFile& At(std::size_t index) { return ring_[(first_ + index) % ring_.size()]; }
  [[gnu::noinline]] void Clear();
  bool IsRegular(EarlyFile& early);
  [[gnu::noinline]] void Consider(EarlyFile& early);
  void AnnounceWaitingOnDisk();

  ResidenceProbe probe_;
  std::array<EarlyFile, kFilesOpenAhead> ring_;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  std::size_t capacity_ = kFilesOpenAhead;
  bool announcing_ = false;
  bool sampling_ = true;                // false once the host turns out unable to tell
  std::size_t opened_ = 0;              // files opened ahead and considered, but those let go
  std::size_t in_memory_in_a_row_ = 0;  // looks, while announcing
};

}  // namespace tokensurvey
