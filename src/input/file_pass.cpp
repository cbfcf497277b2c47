#include "input/file_pass.h"

#include <memory>

#include "common/io_failure.h"
#include "input/line_reader.h"
#include "platform/source_file.h"

namespace tokensurvey {
namespace {

constexpr std::size_t kReadBlockSize = std::size_t{256} * 1024;

}  // namespace

void ScanFileList(HostFiles& host, const FileList& list, ScanState& state,
                  std::string_view required_text, const LineHandler& handler) {
  const auto buffer = std::make_unique<char[]>(kReadBlockSize);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string_view path = list.ReportPath(i);
    SourceFile file;
    CheckIo(host.OpenFile(list.HostPath(i), &file));
    state.FileHeaderWritten = false;
    LineReader reader(file, buffer.get(), kReadBlockSize);
    if (required_text.empty()) {
      while (!reader.AtEnd()) handler(state, path, reader.ReadLine());
    } else {
      std::string_view line;
      while (reader.ReadLineHolding(required_text, &line)) handler(state, path, line);
    }
    if (state.FileHeaderWritten) state.report.Write(kLineEnd);
    CheckIo(file.Close());
  }
}

}  // namespace tokensurvey
