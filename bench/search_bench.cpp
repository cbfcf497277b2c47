// Times each block-search variant the way the C file pass runs it: the file
// is read in 256 KiB blocks into one buffer, each block searched for
// "checkstring" (or byte 26), and the line of each hit and the line across
// each block's end are found with the line-break variant of the same
// kind (the portable searches with the memchr line breaks, as a host without
// SSE2 runs them). Variants take turns,
// round after round; prints the medians and the median of each round's pass
// against the AVX2 pass of the same round. The last row, "tool", is the
// tool's own file pass over the file (ScanFileList and its line reader, with
// the searches this build and processor choose), timed in the same rounds;
// checks nothing.
//
// Usage: tokensurvey_search_bench FILE [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/report_stream.h"
#include "common/text_search_variants.h"
#include "input/file_list.h"
#include "input/file_pass.h"
#include "input/line_break_variants.h"
#include "platform/host_files.h"
#include "platform/output_channel.h"

namespace tokensurvey {
namespace {

constexpr std::string_view kText = "checkstring";
constexpr char kEndOfFile = 26;

using Clock = std::chrono::steady_clock;

struct Pairing {
  SearchVariant search;
  LineBreakVariant line_breaks;
};

struct PassFigures {
  double wall_seconds = 0;
  double search_seconds = 0;  // inside the block search alone
  std::size_t bytes = 0;
  std::size_t lines_found = 0;
};

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One pass over the file, as LineReader::ReadLineHolding makes it.
PassFigures TimePass(const std::string& path, const Pairing& pairing, std::span<char> buffer) {
  PassFigures figures;
  const Clock::time_point start = Clock::now();
  HostFiles host;
  SourceFile file;
  if (!host.OpenFile(path, &file).ok()) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    std::exit(1);
  }
  std::string carried;  // the line that runs past the end of the block
  bool line_runs_on = false;
  for (;;) {
    std::size_t got = 0;
    if (!file.Read(buffer.data(), buffer.size(), &got).ok()) std::exit(1);
    if (got == 0) break;
    figures.bytes += got;
    const char* p = buffer.data();
    const char* const end = p + got;
    if (line_runs_on) {
      const char* stop = pairing.line_breaks.find_line_break(p, end);
      carried.append(p, stop);
      if (stop == end) continue;
      if (carried.find(kText) != std::string::npos) ++figures.lines_found;
      line_runs_on = false;
      if (*stop == kEndOfFile) break;
      p = stop + 1;
    }
    while (p != end) {
      const Clock::time_point search_start = Clock::now();
      const char* hit = pairing.search.find(p, end, kText, kEndOfFile);
      figures.search_seconds += SecondsSince(search_start);
      if (hit == end) break;
      if (*hit == kEndOfFile) {
        figures.wall_seconds = SecondsSince(start);
        return figures;
      }
      const char* line_end = pairing.line_breaks.find_line_break(hit, end);
      if (line_end == end) break;  // its line runs on: read whole below
      ++figures.lines_found;
      p = line_end + 1;
    }
    const char* line_start = pairing.line_breaks.start_of_line(p, end);
    if (line_start != end) {
      carried.assign(line_start, end);
      line_runs_on = true;
    }
  }
  if (line_runs_on && carried.find(kText) != std::string::npos) ++figures.lines_found;
  figures.wall_seconds = SecondsSince(start);
  return figures;
}

// The report of the timed passes goes nowhere.
class NoOutput final : public OutputChannel {
 public:
  bool IsConsole() const override { return false; }
  Status Write(std::string_view) override { return Status::Ok(); }
};

// One pass over the file as the tool makes it, counting the lines its C
// scan is handed.
PassFigures TimeToolPass(const std::string& path) {
  PassFigures figures;
  const Clock::time_point start = Clock::now();
  NoOutput out;
  ReportStream report(out);
  ScanState state(report);
  HostFiles host;
  FileList list;
  list.Append(path, path);
  const LineHandler counting{
      kText, {kText}, [&figures](ScanState&, std::string_view, const SourceLine&) {
        ++figures.lines_found;
      }};
  ScanFileList(host, list, state, counting);
  figures.wall_seconds = SecondsSince(start);
  std::uint64_t size = 0;
  SourceFile file;
  if (host.OpenFile(path, &file).ok() && file.RereadableSize(&size).ok()) {
    figures.bytes = static_cast<std::size_t>(size);
  }
  return figures;
}

// Each search with the line breaks a host runs it with: a host that has
// none of the searches before it in the preference order (SearchVariants)
// has the line breaks of the first search from it on that has line breaks
// of its own: AVX2 and SSE2 go with the SSE2 line breaks, the portable
// searches with the memchr ones.
std::vector<Pairing> Pairings() {
  const std::vector<SearchVariant> searches = SearchVariants();
  const std::vector<LineBreakVariant> line_breaks = LineBreakVariants();
  const auto line_breaks_named = [&line_breaks](std::string_view name) {
    return std::find_if(line_breaks.begin(), line_breaks.end(),
                        [name](const LineBreakVariant& v) { return v.name == name; });
  };
  std::vector<Pairing> pairings;
  for (auto search = searches.begin(); search != searches.end(); ++search) {
    auto paired = line_breaks.end() - 1;
    for (auto later = search; later != searches.end(); ++later) {
      if (line_breaks_named(later->name) != line_breaks.end()) {
        paired = line_breaks_named(later->name);
        break;
      }
    }
    pairings.push_back({*search, *paired});
  }
  return pairings;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

int Run(const std::string& path, int rounds) {
  std::vector<Pairing> runnable;
  for (const Pairing& pairing : Pairings()) {
    if (!pairing.search.missing.empty()) {
      std::printf("%-9s skipped: %.*s\n", std::string(pairing.search.name).c_str(),
                  static_cast<int>(pairing.search.missing.size()), pairing.search.missing.data());
    } else {
      runnable.push_back(pairing);
    }
  }
  // The block starts on a page, where the kernel copies into it fastest (on
  // some processors several times faster than at an odd offset): the read
  // then takes as little of a pass as it can, and the passes differ most by
  // their searches.
  constexpr std::size_t kPage = 4096;
  std::vector<char> storage(kReadBlockSize + kPage);
  void* aligned = storage.data();
  std::size_t space = storage.size();
  std::align(kPage, kReadBlockSize, aligned, space);
  const std::span<char> buffer(static_cast<char*>(aligned), kReadBlockSize);
  std::vector<std::vector<double>> walls(runnable.size());
  std::vector<std::vector<double>> searches(runnable.size());
  std::vector<PassFigures> last(runnable.size());
  std::vector<double> tool_walls;
  PassFigures tool_last;
  for (int round = 0; round <= rounds; ++round) {  // round 0 warms up
    for (std::size_t i = 0; i < runnable.size(); ++i) {
      last[i] = TimePass(path, runnable[i], buffer);
      if (round == 0) continue;
      walls[i].push_back(last[i].wall_seconds);
      searches[i].push_back(last[i].search_seconds);
    }
    tool_last = TimeToolPass(path);
    if (round != 0) tool_walls.push_back(tool_last.wall_seconds);
  }
  // Each round's pass against the AVX2 pass of the same round, so that a
  // slow moment of the machine weighs on both sides of the ratio.
  const bool against_avx2 = !runnable.empty() && runnable.front().search.name == "avx2";
  std::printf("%-9s %12s %14s %12s %12s\n", "variant", "pass MiB/s", "search MiB/s", "x avx2 pass",
              "lines found");
  for (std::size_t i = 0; i < runnable.size(); ++i) {
    const double mib = static_cast<double>(last[i].bytes) / (1024.0 * 1024.0);
    char paired[16] = "-";
    if (against_avx2) {
      std::vector<double> ratios;
      for (std::size_t r = 0; r < walls[i].size(); ++r) ratios.push_back(walls[0][r] / walls[i][r]);
      std::snprintf(paired, sizeof paired, "%.2f", Median(ratios));
    }
    std::printf("%-9s %12.0f %14.0f %12s %12zu\n", std::string(runnable[i].search.name).c_str(),
                mib / Median(walls[i]), mib / Median(searches[i]), paired, last[i].lines_found);
  }
  const double tool_mib = static_cast<double>(tool_last.bytes) / (1024.0 * 1024.0);
  char paired[16] = "-";
  if (against_avx2) {
    std::vector<double> ratios;
    for (std::size_t r = 0; r < tool_walls.size(); ++r)
      ratios.push_back(walls[0][r] / tool_walls[r]);
    std::snprintf(paired, sizeof paired, "%.2f", Median(ratios));
  }
  std::printf("%-9s %12.0f %14s %12s %12zu\n", "tool", tool_mib / Median(tool_walls), "-", paired,
              tool_last.lines_found);
  return 0;
}

}  // namespace
}  // namespace tokensurvey

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s FILE [ROUNDS]\n", argv[0]);
    return 2;
  }
  const int rounds = argc == 3 ? std::atoi(argv[2]) : 5;
  if (rounds < 1) {
    std::fprintf(stderr, "ROUNDS must be at least 1\n");
    return 2;
  }
  return tokensurvey::Run(argv[1], rounds);
}
