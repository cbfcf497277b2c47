// The ordered list of files one phase reads. Each file has two paths built
// side by side: the one the report shows ("..\Source\Sub\x.h") and the one
// the host opens ("../Source/Sub/x.h"). Neither is derived from the other,
// because a host file name may itself contain "\".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tokensurvey {

struct SourcePath {
  std::string report;
  std::string host;
};

// Both paths of every file live in one buffer, so a list of tens of thousands
// of files costs little more than their bytes.
class FileList {
 public:
  void Append(std::string_view report_path, std::string_view host_path);
  // The file name of a directory whose paths, with their separators, are
  // report_directory and host_directory.
  void AppendFileOf(std::string_view report_directory, std::string_view host_directory,
                    std::string_view name);

  std::size_t size() const { return ends_.size() / 2; }
  bool empty() const { return ends_.empty(); }
  std::string_view ReportPath(std::size_t index) const { return Piece(2 * index); }
  std::string_view HostPath(std::size_t index) const { return Piece(2 * index + 1); }

 private:
  std::string_view Piece(std::size_t piece) const;

  std::string bytes_;
  std::vector<std::size_t> ends_;  // where each path ends in bytes_
};

}  // namespace tokensurvey
