// Splits an open source file into lines. CR and LF each end a line on their
// own, so CR LF gives a line and then an empty one. A byte 26 ends the file,
// in the middle of a line too; nothing after it is read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/source_file.h"

namespace tokensurvey {

class LineReader {
 public:
  // buffer (capacity bytes) is the read buffer, reused from file to file.
  LineReader(SourceFile& file, char* buffer, std::size_t capacity);

  // True when no byte remains or the next byte is 26. Throws IoFailure.
  bool AtEnd();

  // The next line, without its line end. Call only while !AtEnd(). The view
  // stays valid until the next call. Throws IoFailure.
  std::string_view ReadLine();

  // Passes over the lines that do not hold text and sets *line to the next
  // one that does; false when the file ends first. The lines it yields are
  // exactly those of ReadLine that hold text, found without visiting every
  // line. text must hold no LF, CR or byte 26. Throws IoFailure.
  bool ReadLineHolding(std::string_view text, std::string_view* line);

 private:
  bool Refill();  // false at the end of the file
  void PassBreak(const char* stop);

  SourceFile& file_;
  char* buffer_;
  std::size_t capacity_;
  const char* next_;
  const char* end_;
  // Holds a line that runs across the end of the buffer; lines inside the
  // buffer are handed out where they lie, without a copy.
  std::string CurrentLine;
};

}  // namespace tokensurvey
