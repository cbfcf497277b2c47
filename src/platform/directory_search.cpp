#include "platform/directory_search.h"

#include <algorithm>
#include <utility>

namespace tokensurvey {

void DirectoryListing::Grow(std::size_t size) {
  // Doubled, so that a directory of many entries copies its names seldom.
  const std::size_t capacity = std::max(size_ + size, 2 * capacity_);
  // Not cleared: a page of the names is touched only once they reach it.
  std::unique_ptr<char[]> names(new char[capacity]);
  if (size_ != 0) std::memcpy(names.get(), names_.get(), size_);
  names_ = std::move(names);
  capacity_ = capacity;
}

}  // namespace tokensurvey
