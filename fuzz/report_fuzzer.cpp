// Feeds arbitrary bytes, as a source file, through the line reader and both
// line handlers, and checks the result against a small reference written
// from the rules in README.md rather than from the code (here, and in
// tests/support for the mark columns and the exchange sort): lines, header
// rows, the sorted listing and the C keywords must all come out exactly as
// the reference says, with every buffer size: lines longer than the buffer
// both read again where written and held.
//
// The input's first byte picks how it is read: bits 0-1 the header's variant
// in its path, bit 2 a console (piece by piece) or a redirected report, bits
// 3-7 a small read buffer of 1 to 32 bytes. The rest is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checks/c_file_scan.h"
#include "common/report_stream.h"
#include "input/file_list.h"
#include "input/file_pass.h"
#include "input/line_reader.h"
#include "support/exchange_sort.h"
#include "support/mark_columns.h"
#include "support/memory_tree.h"
#include "support/string_channel.h"
#include "tokens/header_scan.h"
#include "tokens/token_listing.h"
#include "tokens/token_sort.h"
#include "tokens/token_table.h"

namespace {

using namespace tokensurvey;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "report fuzzer: %s\n", what);
  std::abort();
}

void Require(bool holds, const char* what) {
  if (!holds) Fail(what);
}

using testing::ExchangeSort;
using testing::ExpectedMarkColumns;
using testing::MemoryTree;
using testing::StringChannel;

// ---- The reference, from the README's rules ----

// CR and LF each end a line; byte 26 ends the file, mid-line too; a last
// line without an end still counts; every other byte is kept.
std::vector<std::string> SplitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (const char c : bytes) {
    if (c == 26) break;
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

bool Holds(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}

// The text between the first two double quotes, if there are two.
bool Quoted(std::string_view line, std::string_view* text) {
  const std::size_t open = line.find('"');
  if (open == std::string_view::npos) return false;
  const std::size_t close = line.find('"', open + 1);
  if (close == std::string_view::npos) return false;
  *text = line.substr(open + 1, close - open - 1);
  return true;
}

struct ReferenceToken {
  std::string name;
  std::string columns;  // the mark columns with the line end
};

bool IsReferenceTokenLine(std::string_view line) {
  const std::size_t open = line.find('{');
  const std::size_t close = line.find('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return false;
  }
  for (const char* kind : {"T_INV", "T_NA", "T_CMD", "T_OPER", "T_FUN", "T_FNA"}) {
    if (Holds(line, kind)) return true;
  }
  return false;
}

void ReferenceHeaderFile(std::string_view path, const std::vector<std::string>& lines,
                         std::string* report, std::vector<ReferenceToken>* tokens) {
  bool written = false;
  for (const std::string& line : lines) {
    if (!IsReferenceTokenLine(line)) continue;
    if (!written) *report += path;
    written = true;
    std::string_view name;
    if (!Quoted(line, &name)) {
      *report += "FORMAT ERROR: " + line + "\r\n";
      continue;
    }
    std::string padded(name);
    if (padded.size() < 15) padded.append(15 - padded.size(), ' ');
    const std::string columns = ExpectedMarkColumns(line, path);
    *report += "," + padded + "," + columns;
    tokens->push_back({std::string(name), columns});
  }
  if (written) *report += "\r\n";
}

void ReferenceCFile(std::string_view path, const std::vector<std::string>& lines,
                    std::string* report) {
  bool written = false;
  for (const std::string& line : lines) {
    const std::size_t word = line.find("checkstring");
    const std::size_t quote = line.find('"');
    if (word == std::string::npos || quote == std::string::npos || quote < word) continue;
    if (!written) *report += "extracted from " + std::string(path) + "\r\n";
    written = true;
    std::string_view text;
    *report += Quoted(line, &text) ? " ," + std::string(text) + "\r\n" : line + "\r\n";
  }
  if (written) *report += "\r\n";
}

std::string ReferenceListing(std::vector<ReferenceToken> tokens) {
  ExchangeSort(tokens, [](const ReferenceToken& token) -> std::string_view { return token.name; });
  std::string listing;
  for (const ReferenceToken& token : tokens) listing += "," + token.name + "," + token.columns;
  return listing;
}

// ---- What must hold of the tool's output ----

// Every line of a report ends in CR LF: no CR or LF stands alone.
bool EveryLineEndsInCrLf(std::string_view report) {
  for (std::size_t i = 0; i < report.size(); ++i) {
    if (report[i] == '\r' && (i + 1 == report.size() || report[i + 1] != '\n')) return false;
    if (report[i] == '\n' && (i == 0 || report[i - 1] != '\r')) return false;
  }
  return report.empty() || report.back() == '\n';
}

std::vector<std::string> Holding(const std::vector<std::string>& lines, std::string_view text) {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    if (Holds(line, text)) kept.push_back(line);
  }
  return kept;
}

// ---- Driving the tool's code ----

// The input is one file of a tree in memory, for the whole process, read
// through the same interface as the host's files: nothing is left on disk,
// even after a crash, and the fuzzer runs on every host.
MemoryTree& Tree() {
  static MemoryTree tree;
  return tree;
}

const std::string& InputPath() {
  static const std::string kPath = Tree().HostPathOf("input");
  return kPath;
}

void WriteInput(std::string_view bytes) { Tree().WriteFile("input", bytes); }

// Read buffers of the given size. The largest is made once: fresh blocks of
// the pass's size for every input would cost more than the input's checks.
std::span<char> Buffer(std::size_t capacity) {
  static std::vector<char> large(kReadBlockSize);
  static std::vector<char> small;
  if (capacity == large.size()) return large;
  small.resize(capacity);
  return small;
}

std::vector<std::string> ReadLines(std::size_t capacity) {
  std::unique_ptr<SourceFile> file;
  Require(Tree().OpenFile(InputPath(), &file).ok(), "cannot open the input file");
  LineReader reader(*file, Buffer(capacity), {});
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.emplace_back(reader.ReadLine());
  return lines;
}

std::vector<std::string> ReadLinesHolding(std::size_t capacity, std::string_view text,
                                          LongLines long_lines) {
  std::unique_ptr<SourceFile> file;
  Require(Tree().OpenFile(InputPath(), &file).ok(), "cannot open the input file");
  LineReader reader(*file, Buffer(capacity), {}, long_lines);
  std::vector<std::string> lines;
  SourceLine line;
  while (reader.ReadLineHolding(text, &line)) lines.push_back(line.Copy(line.Whole()));
  Require(reader.AtEnd(), "ReadLineHolding stopped before the end of the file");
  return lines;
}

// The header scan of the file under each path in turn, as the tool runs it,
// in read blocks of the given size; lines longer than a block are read
// again where written, or held.
std::string ScanHeaders(const std::vector<std::string>& paths, bool console, std::size_t capacity,
                        LongLines long_lines, TTokenTable* table) {
  StringChannel out(console);
  ReportStream report(out);
  ScanState state(report);
  FileList list;
  for (const std::string& path : paths) list.Append(path, InputPath());
  ScanFileList(Tree(), list, state, HeaderLineHandler(*table),
               {.block_size = capacity, .long_lines = long_lines});
  report.Flush();
  return out.bytes();
}

std::string ScanCFile(std::string_view path, bool console, std::size_t capacity,
                      LongLines long_lines) {
  StringChannel out(console);
  ReportStream report(out);
  ScanState state(report);
  FileList list;
  list.Append(path, InputPath());
  ScanFileList(Tree(), list, state, CLineHandler(),
               {.block_size = capacity, .long_lines = long_lines});
  report.Flush();
  return out.bytes();
}

std::string ListTable(TTokenTable table) {
  StringChannel out(false);
  ReportStream report(out);
  SortTokens(table);
  ListSortedTokens(report, table);
  report.Flush();
  return out.bytes();
}

constexpr LongLines kBothWays[] = {LongLines::kReadAgain, LongLines::kHold};

// The tool's reading, and with small blocks each way of reading a line
// longer than the block.
std::vector<std::pair<std::size_t, LongLines>> Readings(std::size_t small) {
  return {{kReadBlockSize, LongLines::kReadAgain},
          {small, LongLines::kReadAgain},
          {small, LongLines::kHold}};
}

constexpr const char* kHeaderPaths[] = {
    "..\\Source\\a.h",
    "..\\Source\\MX170\\a.h",
    "..\\Source\\MX470\\a.h",
    "..\\Source\\MX170\\MX470\\a.h",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned control = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool console = (control & 4U) != 0;
  const std::size_t small = 1 + (control >> 3);
  // The file under two paths: the second shows each file starts afresh.
  const std::vector<std::string> paths = {kHeaderPaths[control & 3U],
                                          kHeaderPaths[(control + 1) & 3U]};
  WriteInput(bytes);

  const std::vector<std::string> lines = SplitLines(bytes);
  for (const std::string& line : lines) {
    Require(line.find_first_of("\r\n") == std::string::npos, "a reference line holds CR or LF");
  }
  for (const std::size_t capacity : {small, kReadBlockSize}) {
    const std::vector<std::string> read = ReadLines(capacity);
    for (const std::string& line : read) {
      Require(line.find_first_of("\r\n") == std::string::npos, "a line holds CR or LF");
    }
    Require(read == lines, "ReadLine splits differently from the rules");
    for (const LongLines long_lines : kBothWays) {
      Require(ReadLinesHolding(capacity, kTokenLineRequiredText, long_lines) ==
                  Holding(lines, kTokenLineRequiredText),
              "ReadLineHolding(\"{\") yields other lines than ReadLine");
      Require(ReadLinesHolding(capacity, kCheckstringWord, long_lines) ==
                  Holding(lines, kCheckstringWord),
              "ReadLineHolding(\"checkstring\") yields other lines than ReadLine");
    }
  }

  std::string header_report;
  std::vector<ReferenceToken> tokens;
  for (const std::string& path : paths) ReferenceHeaderFile(path, lines, &header_report, &tokens);
  for (const auto& [capacity, long_lines] : Readings(small)) {
    TTokenTable table;
    const std::string report = ScanHeaders(paths, console, capacity, long_lines, &table);
    Require(EveryLineEndsInCrLf(report), "a header row does not end in CR LF");
    Require(report == header_report, "the header rows differ from the reference");
    // One entry per row written, in the order written.
    Require(table.size() == tokens.size(), "the table holds other than one entry per row");
    for (std::size_t i = 0; i < table.size(); ++i) {
      Require(table[i].Name == tokens[i].name, "a table entry's name differs from its row");
    }
    const std::string listing = ListTable(table);
    Require(EveryLineEndsInCrLf(listing), "a listing row does not end in CR LF");
    Require(listing == ReferenceListing(tokens), "the sorted listing differs from the reference");
  }

  std::string c_report;
  ReferenceCFile("..\\Source\\a.c", lines, &c_report);
  for (const auto& [capacity, long_lines] : Readings(small)) {
    const std::string report = ScanCFile("..\\Source\\a.c", console, capacity, long_lines);
    Require(EveryLineEndsInCrLf(report), "a keyword line does not end in CR LF");
    Require(report == c_report, "the C keywords differ from the reference");
  }
  return 0;
}
