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
#include "platform/directory_search.h"
#include "platform/host_files.h"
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
  if (!reader.ReadLineHolding(handler.required_text, handler.required_after, &line)) return;
  const std::string_view path = list.WritePath(index, PathKind::kReport, &report);
  do {
    handler.handle(handler.context, state, path, line);
  } while (reader.ReadLineHolding(handler.required_text, handler.required_after, &line));
}

// The host paths of the files named to the host ahead of their turn, which
// must stay in use until they are opened, each in the slot of its index:
// more files are never named ahead than there are slots. A file's path is
// its directory's, written once for the directory's files in a slot of its
// own, and its name where the list keeps it.
constexpr std::size_t kPathSlots = 64;

struct PassPaths {
  BuiltPath report;
  BuiltPath host_directory;
  // The host paths of the directories of the files named ahead, with the
  // separator that ends them, in turn: as many directories as files at most.
  std::array<PathBuffer, kPathSlots> directories;
  std::array<HostFilePath, kPathSlots> host;
  std::size_t host_written = 0;         // files whose host paths have been written
  std::size_t directories_written = 0;  // directories written so far
  std::size_t directory = 0;            // the list's index of the last one

  const HostFilePath& HostPath(const FileList& list, std::size_t index) {
    HostFilePath& slot = host[index % kPathSlots];
    if (index == host_written) {
      const std::string_view name = list.NameOf(index);
      if (directories_written == 0 || list.DirectoryOf(index) != directory) {
        directory = list.DirectoryOf(index);
        PathBuffer& written = directories[directories_written++ % kPathSlots];
        written.WriteAt(0, list.WriteDirectoryOf(index, PathKind::kHost, &host_directory));
        // A file given whole is its directory's path itself.
        if (!name.empty()) written.JoinAt(written.size(), kHostPathSeparator, {});
      }
      const std::string_view directory_path =
          directories[(directories_written - 1) % kPathSlots].view();
      slot = name.empty() ? HostFilePath(directory_path) : HostFilePath(directory_path, name);
      ++host_written;
    }
    return slot;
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
