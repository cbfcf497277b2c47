#include "driver/failure_report.h"

#include <algorithm>

#include "platform/failure_info.h"

namespace tokensurvey {
namespace {

// Text put together in a fixed buffer; whatever does not fit is left out.
class FixedText {
 public:
  explicit FixedText(std::span<char> buffer) : buffer_(buffer) {}

  void Append(std::string_view piece) {
    const std::size_t size = std::min(piece.size(), buffer_.size() - size_);
    std::copy_n(piece.data(), size, buffer_.data() + size_);
    size_ += size;
  }

  // Digits first into a room of their own, then in order.
  void AppendDecimal(int number) {
    std::array<char, 16> digits{};
    std::size_t count = 0;
    // Negative numbers are counted down, so the most negative one fits too.
    int rest = number;
    do {
      const int digit = rest % 10;
      digits[count++] = static_cast<char>('0' + (digit < 0 ? -digit : digit));
      rest /= 10;
    } while (rest != 0);
    if (number < 0) Append("-");
    while (count > 0) Append(std::string_view(&digits[--count], 1));
  }

  void AppendHex8(std::uint32_t number) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    for (int shift = 28; shift >= 0; shift -= 4) {
      Append(kDigits.substr((number >> static_cast<unsigned>(shift)) & 0xFU, 1));
    }
  }

  std::string_view view() const { return {buffer_.data(), size_}; }

 private:
  std::span<char> buffer_;
  std::size_t size_ = 0;
};

}  // namespace

std::string_view IoFailureText(int code, FailureTextBuffer& buffer) {
  const std::string_view words = ErrorWords(code);
  if (!words.empty()) return words;
  FixedText text(buffer);
  text.Append("I/O error ");
  text.AppendDecimal(code);
  return text.view();
}

std::string_view FormatFailureReport(FailureReportBuffer& buffer, std::string_view class_name,
                                     std::string_view module, std::uint32_t address,
                                     std::string_view text) {
  // The ending has room kept for it, so that even a report cut short ends
  // as a report does.
  constexpr std::string_view kEnd = "\r\n";
  FixedText report(std::span<char>(buffer).first(buffer.size() - kEnd.size()));
  report.Append("Exception ");
  report.Append(class_name);
  report.Append(" in module ");
  report.Append(module);
  report.Append(" at ");
  report.AppendHex8(address);
  report.Append(".\n");
  report.Append(text);
  if (!text.empty() && text.back() != '.') report.Append(".");
  const std::size_t size = report.view().size();
  std::copy(kEnd.begin(), kEnd.end(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
  return {buffer.data(), size + kEnd.size()};
}

}  // namespace tokensurvey
