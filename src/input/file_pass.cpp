#include "input/file_pass.h"

#include <algorithm>
#include <memory>
#include <new>

#include "common/io_failure.h"
#include "input/line_reader.h"
#include "platform/source_file.h"

namespace tokensurvey {
namespace {

constexpr std::size_t kReadBlockSize = std::size_t{256} * 1024;

// The read buffer starts on a page: the kernel copies a large block into it
// markedly faster than into one a few bytes off.
constexpr std::align_val_t kPageAlignment{4096};

struct PageAlignedDelete {
  void operator()(char* block) const { ::operator delete[](block, kPageAlignment); }
};
using TReadBuffer = std::unique_ptr<char[], PageAlignedDelete>;

}  // namespace

void ScanFileList(HostFiles& host, const FileList& list, ScanState& state,
                  std::string_view required_text, const LineHandler& handler) {
  const TReadBuffer buffer(new (kPageAlignment) char[kReadBlockSize]);
  std::size_t named_ahead = 0;  // files up to here have been named to host.OpenAhead
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string_view path = list.ReportPath(i);
    SourceFile file;
    CheckIo(host.OpenFile(list.HostPath(i), &file));
    // While this file is read, the host reads the next ones.
    named_ahead = std::max(named_ahead, i + 1);
    while (named_ahead < list.size() && host.OpenAhead(list.HostPath(named_ahead))) ++named_ahead;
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
