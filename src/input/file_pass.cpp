#include "input/file_pass.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "common/io_failure.h"
#include "common/report_stream.h"
#include "input/line_reader.h"
#include "platform/source_file.h"

namespace tokensurvey {
namespace {

constexpr std::align_val_t kLineAlignment{64};

// Hands the lines of the file at index to handler, with the file's report
// path, which is written at the first line handed over: most files of a
// tree hold no line the handler asks for.
void HandLines(LineReader& reader, ScanState& state, const FileList& list, std::size_t index,
               BuiltPath& report, const LineHandler& handler) {
  if (handler.required_text.empty()) {
    if (reader.AtEnd()) return;
    const std::string_view path = list.WritePath(index, PathKind::kReport, &report);
    do {
      handler.handle(handler.context, state, path, reader.ReadLine());
    } while (!reader.AtEnd());
    return;
  }
  SourceLine line;
  if (!reader.ReadLineHolding(handler.required_text, &line)) return;
  const std::string_view path = list.WritePath(index, PathKind::kReport, &report);
  do {
    handler.handle(handler.context, state, path, line);
  } while (reader.ReadLineHolding(handler.required_text, &line));
}

// The host paths of the files named to the host ahead of their turn, which
// must stay in use until they are opened, each in the slot of its index:
// more files are never named ahead than there are slots.
constexpr std::size_t kPathSlots = 64;

// Writes the list's paths in order, each once: the report path of the file
// read, and the host paths of it and the files named ahead.
struct PassPaths {
  BuiltPath report;
  BuiltPath host_directory;
  std::array<PathBuffer, kPathSlots> host;
  std::size_t host_written = 0;  // files whose host paths have been written

  std::string_view HostPath(const FileList& list, std::size_t index) {
    PathBuffer& slot = host[index % kPathSlots];
    if (index == host_written) {
      slot.WriteAt(0, list.WritePath(index, PathKind::kHost, &host_directory));
      ++host_written;
    }
    return slot.view();
  }
};

}  // namespace

void LineAlignedDelete::operator()(char* block) const {
  ::operator delete[](block, kLineAlignment);
}

ReadBlock MakeReadBlock(std::size_t size) { return ReadBlock(new (kLineAlignment) char[size]); }

void ScanFileList(HostFiles& host, const FileList& list, ScanState& state,
                  const LineHandler& handler, const PassSettings& settings) {
  ReadBlock own;
  char* block = settings.block;
  if (block == nullptr) {
    own = MakeReadBlock(settings.block_size);
    block = own.get();
  }
  const auto paths = std::make_unique<PassPaths>();
  std::size_t named_ahead = 0;       // files up to here have been named to host.OpenAhead
  std::unique_ptr<SourceFile> file;  // one object, opened anew for each file
  std::optional<LineReader> reader;  // made at the first file, restarted at each other
  for (std::size_t i = 0; i < list.size(); ++i) {
    CheckIo(host.OpenFile(paths->HostPath(list, i), &file));
    // While this file is read, the host reads the next ones.
    named_ahead = std::max(named_ahead, i + 1);
    while (named_ahead < list.size() && named_ahead - i < kPathSlots) {
      const AheadOutcome outcome = host.OpenAhead(paths->HostPath(list, named_ahead));
      if (outcome == AheadOutcome::kNotTaken) break;
      ++named_ahead;
      if (outcome == AheadOutcome::kTakenLast) break;
    }
    state.FileHeaderWritten = false;
    if (reader) {
      reader->Restart(*file);
    } else {
      reader.emplace(*file, std::span<char>(block, settings.block_size), handler.texts,
                     settings.long_lines, settings.searches);
    }
    HandLines(*reader, state, list, i, paths->report, handler);
    if (state.FileHeaderWritten) state.report.Write(kLineEnd);
    CheckIo(file->Close());
  }
}

}  // namespace tokensurvey
