/*
 * Stores each file as two consecutive pieces, report path then host path, and cuts them out again
 * by their end offsets.
 */
#include "input/file_list.h"

namespace tokensurvey {

void FileList::Append(std::string_view report_path, std::string_view host_path) {
  bytes_.append(report_path);
  ends_.push_back(bytes_.size());
  bytes_.append(host_path);
  ends_.push_back(bytes_.size());
}

void FileList::AppendFileOf(std::string_view report_directory, std::string_view host_directory,
                            std::string_view name) {
  bytes_.append(report_directory).append(name);
  ends_.push_back(bytes_.size());
  bytes_.append(host_directory).append(name);
  ends_.push_back(bytes_.size());
}

std::string_view FileList::Piece(std::size_t piece) const {
  // A piece starts where the one before it ended: with ends 3 and 8, piece 1 is the five bytes
  // from offset 3.
  const std::size_t begin = piece == 0 ? 0 : ends_[piece - 1];
  return std::string_view(bytes_).substr(begin, ends_[piece] - begin);
}

}  // namespace tokensurvey
