#include "input/file_list.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/directory_search.h"

namespace tokensurvey {
namespace {

constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);

// Names are kept in blocks of this size; a longer name gets one of its own.
constexpr std::size_t kNameBlockSize = std::size_t{64} * 1024;

char SeparatorOf(PathKind kind) { return kind == PathKind::kReport ? '\\' : kHostPathSeparator; }

}  // namespace

void PathBuffer::Grow(std::size_t size) {
  // Doubled, so that a path that grows a byte at a time is copied seldom.
  bytes_.resize(std::max(size, 2 * bytes_.size()));
}

void FileList::StartNameBlock(std::size_t name_size) {
  const std::size_t size = std::max(kNameBlockSize, name_size);
  // Not cleared first: each byte is written before it is read, so a page
  // of a block is touched only once names reach it.
  blocks_.push_back(std::unique_ptr<char[]>(new char[size]));
  next_ = blocks_.back().get();
  block_left_ = size;
}

std::size_t FileList::AddRoot(std::string_view report_path, std::string_view host_path) {
  directories_.Append({kNoParent, 0, Keep(report_path), Keep(host_path)});
  return directories_.size() - 1;
}

std::size_t FileList::AddDirectory(std::size_t parent, std::string_view name) {
  const std::string_view kept = Keep(name);
  directories_.Append({parent, directories_[parent].depth + 1, kept, kept});
  return directories_.size() - 1;
}

void FileList::Append(std::string_view report_path, std::string_view host_path) {
  AddFile(AddRoot(report_path, host_path), {});
}

void FileList::WriteDirectoryPath(std::size_t directory, PathKind kind, BuiltPath* built) const {
  // Up from directory to the deepest directory the built path passes
  // through; only the rest is written.
  std::vector<BuiltPath::Level>& levels = built->levels;
  std::size_t shared = directory;
  while (shared != kNoParent) {
    const std::uint32_t depth = directories_[shared].depth;
    if (depth < levels.size() && levels[depth].directory == shared) break;
    shared = directories_[shared].parent;
  }
  const std::size_t keep = shared == kNoParent ? 0 : directories_[shared].depth + 1;
  std::size_t end = keep == 0 ? 0 : levels[keep - 1].end;
  levels.resize(std::size_t{directories_[directory].depth} + 1);
  for (std::size_t at = directory; at != shared; at = directories_[at].parent) {
    levels[directories_[at].depth].directory = at;
  }
  const char separator = SeparatorOf(kind);
  for (std::size_t depth = keep; depth < levels.size(); ++depth) {
    const Directory& here = directories_[levels[depth].directory];
    if (here.parent == kNoParent) {
      built->path.WriteAt(0, kind == PathKind::kReport ? here.name : here.host_name);
    } else {
      built->path.JoinAt(end, separator, here.name);
    }
    end = built->path.size();
    levels[depth].end = end;
  }
}

std::string_view FileList::WritePath(std::size_t index, PathKind kind, BuiltPath* built) const {
  const File& file = files_[index];
  if (built->levels.empty() || built->levels.back().directory != file.directory) {
    WriteDirectoryPath(file.directory, kind, built);
  }
  // The last file's name goes; the directory's path before it stays.
  const std::size_t end = built->levels.back().end;
  if (file.name_size == 0) {
    built->path.WriteAt(end, {});
  } else {
    built->path.JoinAt(end, SeparatorOf(kind), std::string_view(file.name, file.name_size));
  }
  return built->path.view();
}

std::string_view FileList::WriteDirectoryOf(std::size_t index, PathKind kind,
                                            BuiltPath* built) const {
  const std::size_t directory = files_[index].directory;
  if (built->levels.empty() || built->levels.back().directory != directory) {
    WriteDirectoryPath(directory, kind, built);
  }
  return built->path.view().substr(0, built->levels.back().end);
}

std::string FileList::ReportPath(std::size_t index) const {
  BuiltPath built;
  return std::string(WritePath(index, PathKind::kReport, &built));
}

std::string FileList::HostPath(std::size_t index) const {
  BuiltPath built;
  return std::string(WritePath(index, PathKind::kHost, &built));
}

}  // namespace tokensurvey
