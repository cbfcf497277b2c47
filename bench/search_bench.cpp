// Times each block-search variant in the C file pass itself: ScanFileList
// and its line reader read the file in 256 KiB blocks and search each for
// "checkstring" (or byte 26), handed that search and the line breaks a host
// that runs it has (the portable searches with the memchr line breaks, as a
// host without SSE2 runs them). The search alone is timed apart, over the
// same blocks. Variants take turns, round after round; prints the medians
// and the median of each round's pass against the AVX2 pass of the same
// round. The last row, "tool", is the pass with the searches this build and
// processor choose, timed in the same rounds. Checks nothing.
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
#include "platform/native_host_files.h"
#include "platform/output_channel.h"

namespace tokensurvey {
namespace {

constexpr std::string_view kText = "checkstring";

using Clock = std::chrono::steady_clock;

struct Pairing {
  SearchVariant search;
  LineBreakVariant line_breaks;
};

struct PassFigures {
  double wall_seconds = 0;
  double search_seconds = 0;  // the block search alone, over the same blocks
  std::size_t bytes = 0;
  std::size_t lines_found = 0;
};

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The report of the timed passes goes nowhere.
class NoOutput final : public OutputChannel {
 public:
  bool IsConsole() const override { return false; }
  Status Write(std::string_view /*bytes*/) override { return Status::Ok(); }
};

// One pass over the file as the C file pass makes it (ScanFileList and its
// line reader) with the given searches, counting the lines its scan is
// handed.
PassFigures TimePass(const std::string& path, const LineSearches& searches) {
  PassFigures figures;
  const Clock::time_point start = Clock::now();
  NoOutput out;
  ReportStream report(out);
  ScanState state(report);
  NativeHostFiles host;
  FileList list;
  list.Append(path, path);
  const LineHandler counting{
      .required_text = kText,
      .required_after = {},
      .texts = {kText},
      .handle = [](void* found, ScanState&, std::string_view,
                   const SourceLine&) { ++static_cast<PassFigures*>(found)->lines_found; },
      .context = &figures};
  ScanFileList(host, list, state, counting, {.searches = searches});
  figures.wall_seconds = SecondsSince(start);
  return figures;
}

// The search by itself: the file read block by block into buffer, and only
// the searching of each block timed, from each occurrence on to the next.
void TimeSearchAlone(const std::string& path, FindTextOrStopFunction find, std::span<char> buffer,
                     PassFigures* figures) {
  NativeHostFiles host;
  std::unique_ptr<SourceFile> file;
  if (!host.OpenFile(path, &file).ok()) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    std::exit(1);
  }
  figures->bytes = 0;
  figures->search_seconds = 0;
  for (;;) {
    std::size_t got = 0;
    if (!file->Read(buffer.data(), buffer.size(), &got).ok()) std::exit(1);
    if (got == 0) break;
    figures->bytes += got;
    const char* const end = buffer.data() + got;
    const Clock::time_point search_start = Clock::now();
    for (const char* p = buffer.data(); p != end;) {
      const char* hit = find(p, end, kText, kEndOfFile);
      if (hit == end) break;
      p = hit + 1;
    }
    figures->search_seconds += SecondsSince(search_start);
  }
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
  // The search alone reads into a block that starts on a page, where the
  // kernel copies into it fastest; only the searching is timed.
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
      const Pairing& pairing = runnable[i];
      last[i] = TimePass(
          path, {pairing.search.functions.find, pairing.line_breaks.functions.find_line_break,
                 pairing.line_breaks.functions.start_of_line, pairing.search.functions.find_text});
      TimeSearchAlone(path, pairing.search.functions.find, buffer, &last[i]);
      if (round == 0) continue;
      walls[i].push_back(last[i].wall_seconds);
      searches[i].push_back(last[i].search_seconds);
    }
    tool_last = TimePass(path, ToolSearches());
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
  const double tool_mib = static_cast<double>(last[0].bytes) / (1024.0 * 1024.0);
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
