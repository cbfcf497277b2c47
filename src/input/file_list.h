// The ordered list of files one phase reads. Each file has two paths: the
// one the report shows ("..\Source\Sub\x.h") and the one the host opens
// ("../Source/Sub/x.h"). Neither is derived from the other, because a host
// file name may itself contain "\".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace tokensurvey {

struct SourcePath {
  std::string report;
  std::string host;
};

enum class PathKind { kReport, kHost };

// A path written in place: its buffer only grows, so that writing the next
// file's name after its directory costs a copy of the name, not the
// bookkeeping of a string that is cut and appended to.
class PathBuffer {
 public:
  std::string_view view() const { return {bytes_.data(), size_}; }
  std::size_t size() const { return size_; }

  // Ends the path at offset at (at most size()), then writes text there.
  void WriteAt(std::size_t at, std::string_view text) {
    if (at + text.size() > bytes_.size()) Grow(at + text.size());
    if (!text.empty()) std::memcpy(bytes_.data() + at, text.data(), text.size());
    size_ = at + text.size();
  }
  // The same with separator before name, unless the path up to at is empty
  // or ends in separator already: a host name may end in "\", and a top
  // directory may be given with its separator.
  void JoinAt(std::size_t at, char separator, std::string_view name) {
    if (at != 0 && bytes_[at - 1] != separator) {
      if (at == bytes_.size()) Grow(at + 1);
      bytes_[at++] = separator;
    }
    WriteAt(at, name);
  }

 private:
  void Grow(std::size_t size);

  std::string bytes_;  // the path is its first size_ bytes
  std::size_t size_ = 0;
};

// A directory's path as last written by FileList::WriteDirectoryPath, with
// where each of its directories ends, so that the next directory's path is
// written from the part both share.
struct BuiltPath {
  PathBuffer path;
  struct Level {
    std::size_t directory;
    std::size_t end;  // where its path ends in path
  };
  std::vector<Level> levels;  // from the root down
};

// A sequence that grows in blocks of a fixed number of entries, which never
// move: an array that grew by copying itself into ones twice as large would
// touch each page of its entries about twice, the copies left behind being
// fresh memory each time.
template <typename T>
class BlockSequence {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t index) const {
    return blocks_[index / kBlockEntries][index % kBlockEntries];
  }
  void Append(const T& entry) {
    if (size_ % kBlockEntries == 0) AddBlock();
    blocks_.back()[size_ % kBlockEntries] = entry;
    ++size_;
  }

 private:
  // Apart from Append, so that an entry appended to the block it fits
  // costs a copy and little more.
  [[gnu::noinline]] void AddBlock() {
    // Not cleared: a page of a block is touched once entries reach it.
    blocks_.push_back(std::unique_ptr<T[]>(new T[kBlockEntries]));
  }

  static constexpr std::size_t kBlockEntries = 2048;
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t size_ = 0;
};

// A list holds each directory once (its parent and name) and each file
// once (its directory and name), the names in blocks that never move, so a
// list costs what its names do, however deep the tree: whole paths are
// written only when a file is opened and when its path is reported.
class FileList {
 public:
  // Adds a top directory whose paths are given whole, and returns its index.
  std::size_t AddRoot(std::string_view report_path, std::string_view host_path);
  // Adds the directory name inside the directory parent, and returns its
  // index.
  std::size_t AddDirectory(std::size_t parent, std::string_view name);
  // Adds the file name of directory. Inline, as the walk adds every file
  // of the tree this way.
  void AddFile(std::size_t directory, std::string_view name) {
    // A list of 2^32 directories, or a name as long, would take more memory
    // than any host has.
    if (directory > UINT32_MAX || name.size() > UINT32_MAX) throw std::bad_alloc();
    const std::string_view kept = Keep(name);
    files_.Append({kept.data(), static_cast<std::uint32_t>(kept.size()),
                   static_cast<std::uint32_t>(directory)});
  }
  // Adds a file whose paths are given whole.
  void Append(std::string_view report_path, std::string_view host_path);

  std::size_t size() const { return files_.size(); }
  bool empty() const { return files_.empty(); }

  // Writes the path of the file at index into built, from what built says
  // of a directory path of this list and kind written before (built is
  // updated to the file's directory), so that a list's paths written in
  // order cost what their differences do. The path stays until built is
  // written again.
  std::string_view WritePath(std::size_t index, PathKind kind, BuiltPath* built) const;
  // The same for the path of the directory the file at index lies in,
  // without the separator that would follow it: the file's whole path for
  // a file given whole. The path stays until built is written again.
  std::string_view WriteDirectoryOf(std::size_t index, PathKind kind, BuiltPath* built) const;
  // The directory of the file at index, as an index of this list: files
  // of one directory have the same.
  std::size_t DirectoryOf(std::size_t index) const { return files_[index].directory; }
  // The name of the file at index; empty for a file given whole.
  std::string_view NameOf(std::size_t index) const {
    const File& file = files_[index];
    return {file.name, file.name_size};
  }
  // The file's paths, written afresh.
  std::string ReportPath(std::size_t index) const;
  std::string HostPath(std::size_t index) const;

 private:
  struct Directory {
    std::size_t parent;
    std::uint32_t depth;
    std::string_view name;       // the whole report path for a top directory
    std::string_view host_name;  // the same name, or a top directory's host path
  };
  // Sixteen bytes on a 64-bit host, as a tree holds many more files than
  // a list's pages would spare room for: no directory index or name comes
  // near 32 bits.
  struct File {
    const char* name;
    std::uint32_t name_size;  // 0: the file is the directory's paths themselves
    std::uint32_t directory;
  };

  std::string_view Keep(std::string_view name) {
    if (name.size() > block_left_) StartNameBlock(name.size());
    char* const at = next_;
    if (!name.empty()) std::memcpy(at, name.data(), name.size());
    next_ += name.size();
    block_left_ -= name.size();
    return {at, name.size()};
  }
  // Apart from Keep, so that a name kept in the block it fits costs a copy
  // and little more.
  [[gnu::noinline]] void StartNameBlock(std::size_t name_size);
  void WriteDirectoryPath(std::size_t directory, PathKind kind, BuiltPath* built) const;

  BlockSequence<Directory> directories_;
  BlockSequence<File> files_;
  std::vector<std::unique_ptr<char[]>> blocks_;  // where the names are kept
  char* next_ = nullptr;                         // the last block's first free byte
  std::size_t block_left_ = 0;                   // and how many are free
};

}  // namespace tokensurvey
