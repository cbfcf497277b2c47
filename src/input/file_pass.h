// The pass both scans share: open each listed file in turn, hand every line
// to the phase's handler, close off the file's block in the report.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "common/scan_state.h"
#include "input/file_list.h"
#include "input/line_reader.h"
#include "platform/host_files.h"

namespace tokensurvey {

// The read block of the tool's passes: large enough that a read costs little
// per byte, small enough to stay in the processor's cache while it is
// searched.
inline constexpr std::size_t kReadBlockSize = std::size_t{256} * 1024;

// A read block, on a cache line: the kernel copies a block into a buffer a
// few bytes off a line two to three times slower, and where a plain
// allocation puts one depends on what was allocated before it.
struct LineAlignedDelete {
  void operator()(char* block) const;
};
using ReadBlock = std::unique_ptr<char[], LineAlignedDelete>;
ReadBlock MakeReadBlock(std::size_t size);

// How a pass reads: the tool's passes take the defaults but for the block,
// one for the run; tests, the fuzzer and the benchmarks set the block
// small, hold long lines or hand the reader other searches.
struct PassSettings {
  std::size_t block_size = kReadBlockSize;
  // Where the pass reads, block_size bytes from MakeReadBlock, shared by a
  // run's passes so that each after the first reads into pages already
  // touched; none: the pass makes its own.
  char* block = nullptr;
  // How a line longer than the block is handed over.
  LongLines long_lines = LongLines::kReadAgain;
  // Chosen as the settings are made, once a pass rather than at every call.
  LineSearches searches = ToolSearches();
};

// Reads the files of list in order, opened through host, and hands handler
// every line that holds its required text; the handler must ignore every
// other line, so those are passed over unseen. Throws IoFailure when a file
// cannot be opened, read or closed; the report keeps what was written up to
// then.
void ScanFileList(HostFiles& host, const FileList& list, ScanState& state,
                  const LineHandler& handler, const PassSettings& settings = {});

}  // namespace tokensurvey
