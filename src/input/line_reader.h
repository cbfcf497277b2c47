// Splits an open source file into lines. CR and LF each end a line on their
// own, so CR LF gives a line and then an empty one. A byte 26 ends the file,
// in the middle of a line too; nothing after it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/source_line.h"
#include "common/text_search_variants.h"
#include "input/line_break_search.h"
#include "input/line_break_variants.h"
#include "platform/source_file.h"

namespace tokensurvey {

// How ReadLineHolding yields a line that runs past the end of the block.
enum class LongLines {
  // Known by its texts and read again where written, so that memory does
  // not grow with the line; held instead where the file cannot be read
  // again (its Stamp gives a size of 0).
  kReadAgain,
  // Held whole in memory.
  kHold,
};

// The searches the reader makes in its block.
struct LineSearches {
  FindTextOrStopFunction find_text_or_stop;
  FindLineBreakFunction find_line_break;
  StartOfLineFunction start_of_line;
  // The search for the text alone, a compare less a vector than
  // find_text_or_stop; null hands the reader none.
  FindTextFunction find_text = nullptr;
};

// The fastest searches this build and processor run: the tool's, the
// functions of the variants themselves, chosen once by whoever sets up a
// pass, so that the reader's calls go straight to them. The search benchmark
// hands the reader each other variant, so that it times the reader itself
// with each of them.
LineSearches ToolSearches();

class LineReader {
 public:
  // buffer is the read block, reused from file to file. texts are what the
  // handler of the lines looks for in them (SourceLine::Find).
  LineReader(SourceFile& file, std::span<char> buffer, std::span<const std::string_view> texts,
             LongLines long_lines = LongLines::kReadAgain,
             const LineSearches& searches = ToolSearches());
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Goes on to read file from its start, as a reader made for it would:
  // the buffer, texts and searches stay, as does what was made for lines
  // not held, so that a pass makes one reader for all its files. Inline:
  // it comes once a file.
  void Restart(SourceFile& file) {
    file_ = &file;
    next_ = buffer_.data();
    end_ = buffer_.data();
    block_offset_ = 0;
    asked_whether_rereadable_ = false;
    unchecked_ = nullptr;
    unchecked_before_ = kNotInLine;
    ended_ = false;
  }

  // True when no byte remains or the next byte is 26. Throws IoFailure.
  // Inline, as PassBreak: both are asked for every line yielded.
  bool AtEnd() {
    if (next_ == end_ && !Refill()) return true;
    return *next_ == kEndOfFile;  // stays put, so the file stays at its end
  }

  // The next line, held, without its line end. Call only while !AtEnd().
  // The view stays valid until the next call. Throws IoFailure.
  std::string_view ReadLine();

  // Passes over the lines that do not hold text and sets *line to the next
  // one that does; false when the file ends first. The lines it yields are
  // exactly those of ReadLine that hold text, found without visiting every
  // line. A line inside the block is a view into it; a longer one is kept
  // as long_lines says, and *line is valid until the next call. text must
  // hold no LF, CR or byte 26. Throws IoFailure.
  bool ReadLineHolding(std::string_view text, SourceLine* line) {
    return ReadLineHolding(text, {}, line);
  }

  // The same, of the lines that also hold then after the first text: a
  // handler's second condition, tested on the bytes the reader has in
  // hand, so that the lines it fails are passed over without being
  // handed out at all. An empty then holds everywhere.
  bool ReadLineHolding(std::string_view text, std::string_view then, SourceLine* line);

 private:
  // What a scan of a line that is not held found of one text.
  struct TextFound {
    std::uint64_t first = kNotInLine;
    std::uint64_t second = kNotInLine;  // the next occurrence after the first
  };

  bool Refill();  // false at the end of the file
  bool ReadBlock();
  bool BlockIsFull() const {
    return end_ - buffer_.data() == static_cast<std::ptrdiff_t>(buffer_.size());
  }
  void SearchBlockAlone();
  [[gnu::noinline]] bool RefillPastUnchecked();
  [[gnu::noinline]] bool BlocksPassedOverHoldNo26();
  const char* FindTextOrStop(std::string_view text);
  // True when no byte 26 stands in the bytes passed over up to p; else
  // false, the reader left on the first.
  bool PassedOverUpTo(const char* p);
  void PassBreak(const char* stop) {
    // A 26 is never consumed: it keeps the file at its end.
    next_ = (*stop == kEndOfFile) ? stop : stop + 1;
  }
  std::uint64_t OffsetOf(const char* p) const;
  // No whole occurrence of text is in the block: passes over its complete
  // lines, and is true, with *line set, when the line that runs past its
  // end holds text after all.
  [[gnu::noinline]] bool PassBlockEnd(std::string_view text, SourceLine* line);
  // Yields the line from start that holds text and runs past the block.
  [[gnu::noinline]] void TakeLongLine(const char* start, SourceLine* line);
  bool HoldLongLines();
  bool SearchOn(std::string_view text, const char* start, SourceLine* line);
  SourceLine ScanKnownLine(std::uint64_t start);
  void GatherLine(std::uint64_t start);
  void Gather(const char* begin, const char* end);
  void Record(std::size_t text, std::uint64_t offset);
  char* SpareBlock();

  std::uint64_t FindKnown(std::string_view text, std::uint64_t from) const;
  std::uint64_t SearchKnown(std::string_view text, std::uint64_t from) const;
  void WriteKnownRange(ReportStream& report, LineRange range) const;
  std::string CopyKnownRange(LineRange range) const;

  // What a SourceLine asks of the line last yielded that is not held. An
  // object of its own, not the reader, made at the first such line: a file
  // without one makes no object with virtual functions (whose checks under
  // UBSan need descriptors of their own).
  class KnownBytes final : public KnownLine {
   public:
    explicit KnownBytes(const LineReader& reader) : reader_(reader) {}
    std::uint64_t Find(std::string_view text, std::uint64_t from) const override {
      return reader_.FindKnown(text, from);
    }
    void WriteRange(ReportStream& report, LineRange range) const override {
      reader_.WriteKnownRange(report, range);
    }
    std::string CopyRange(LineRange range) const override { return reader_.CopyKnownRange(range); }

   private:
    const LineReader& reader_;
  };

  SourceFile* file_;
  std::span<char> buffer_;
  const char* next_;
  const char* end_;
  std::uint64_t block_offset_ = 0;  // the file offset of the block's first byte
  // Whether the block is still searched for the text alone, and where the
  // bytes begin that such searches passed over without looking for a byte
  // 26 (null when there are none).
  bool search_alone_ = false;
  const char* unchecked_ = nullptr;
  // The file offset from which the blocks before this one were passed over
  // so (kNotInLine when they were not), and whether a 26 found among them
  // ended the file.
  std::uint64_t unchecked_before_ = kNotInLine;
  bool ended_ = false;
  std::span<const std::string_view> texts_;
  LongLines long_lines_;
  LineSearches searches_;
  bool asked_whether_rereadable_ = false;
  bool rereadable_ = true;  // known once asked
  FileStamp first_stamp_;   // the file's, as its first full block was read
  // Holds a line that runs across the end of the buffer, where such lines
  // are held; lines inside the buffer are handed out where they lie.
  std::string CurrentLine;
  // The line last yielded that is not held: where it starts in the file, its
  // size, what was found of each text, and its last bytes, which a text may
  // run on from into the next block.
  std::uint64_t known_start_ = 0;
  std::uint64_t known_size_ = 0;
  FileStamp stamp_;  // the file's, as the line was scanned
  std::vector<TextFound> found_;
  std::string seam_;
  std::size_t longest_text_ = 0;
  // Where the bytes of a line are read again; made at its first use.
  std::unique_ptr<char[]> spare_;
  std::optional<KnownBytes> known_;
};

}  // namespace tokensurvey
