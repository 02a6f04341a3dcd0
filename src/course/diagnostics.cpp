// Problem lines and the progress bar.
#include "course/diagnostics.h"

#include <unistd.h>

#include <algorithm>

#include "runtime/text.h"

namespace labdesk::course {

namespace {
// The bar stays hidden for this long after start, and once shown it is redrawn at most once per
// kRedrawEvery.
constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;

void appendEscape(std::string& out, const char* prefix, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xFu];
}

// Valid UTF-8, its control characters escaped.
void appendValid(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Reads past the end as 0 instead of going out of range.
    const auto next = [&](std::size_t ahead) {
      return i + ahead < text.size() ? static_cast<unsigned char>(text[i + ahead]) : 0u;
    };
    if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      appendEscape(out, "\\x", byte, 2);
    } else if (byte == 0xc2 && next(1) <= 0x9f) {  // U+0080 to U+009F
      appendEscape(out, "\\u", next(1), 4);
      i += 1;
    } else if (byte == 0xe2 && ((next(1) == 0x80 && next(2) >= 0xaa && next(2) <= 0xae) ||
                                (next(1) == 0x81 && next(2) >= 0xa6 && next(2) <= 0xa9))) {
      // Rebuilds the code point from the three bytes. For E2 80 AE this is 0x2000 | (0x00 << 6) |
      // 0x2e = 0x202e, and for E2 81 A6 it is 0x2000 | 0x40 | 0x26 = 0x2066.
      appendEscape(out, "\\u", 0x2000u | ((next(1) & 0x3fu) << 6) | (next(2) & 0x3fu), 4);
      i += 2;
    } else {
      out += static_cast<char>(byte);
    }
  }
}

}  // namespace

std::string escapedForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    // The valid prefix is escaped as text, then the one offending byte is written as "\x..", and
    // the scan goes on after it. std::min keeps `bad` within the text.
    const std::size_t bad = std::min(firstInvalidUtf8Byte(text), text.size());
    appendValid(out, text.substr(0, bad));
    if (bad == text.size()) break;
    appendEscape(out, "\\x", static_cast<unsigned char>(text[bad]), 2);
    text.remove_prefix(bad + 1);
  }
  return out;
}

ProgressBar::ProgressBar(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}

ProgressBar::~ProgressBar() {
  clear();
}

bool ProgressBar::standardErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

void ProgressBar::start(std::string_view what, std::uint64_t total) {
  clear();
  what_ = what;
  total_ = total;
  started_ = Clock::now();
}

void ProgressBar::update(std::uint64_t done) {
  // A disabled bar, or a total of 0, draws nothing. The check on total_ also keeps the divisions
  // below from dividing by zero.
  if (!enabled_ || total_ == 0) return;
  const Clock::time_point now = Clock::now();
  if (now - started_ < kQuietStart || (shown_ && now - drawn_ < kRedrawEvery)) return;
  drawn_ = now;
  shown_ = true;
  // `done` is capped at the total so the bar never overruns its width. With a total of 200 and
  // done 50, filled is 50*30/200 = 7 and the percentage is 25.
  const std::uint64_t part = done > total_ ? total_ : done;
  const int filled = static_cast<int>(part * kBarWidth / total_);
  err_ << '\r' << what_ << " [" << std::string(static_cast<std::size_t>(filled), '#')
       << std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') << "] "
       << part * 100 / total_ << "%" << std::flush;
}

void ProgressBar::clear() {
  if (!shown_) return;
  // Overwrites the longest line that update writes (the name, the brackets and spaces, 30 bar
  // cells and "100%") with spaces, then returns the cursor to the line's start.
  err_ << '\r' << std::string(what_.size() + kBarWidth + 9, ' ') << '\r' << std::flush;
  shown_ = false;
}

void Diagnostics::error(std::string_view file, std::size_t line, std::string_view text) {
  ++errors_;
  print(file, line, "error", text);
}

void Diagnostics::warning(std::string_view file, std::size_t line, std::string_view text) {
  ++warnings_;
  print(file, line, "warning", text);
}

void Diagnostics::print(std::string_view file, std::size_t line, std::string_view severity,
                        std::string_view text) {
  // Clears the bar first so the problem line does not begin in the middle of it; the next update
  // after that draws the bar again.
  if (progress_ != nullptr) progress_->clear();
  err_ << escapedForTerminal(file);
  if (line > 0) err_ << ':' << line;
  err_ << ": " << severity << ": " << escapedForTerminal(text) << '\n';
}

void Diagnostics::failure(std::string_view name, std::string_view message, std::string_view then) {
  // The name is stripped only when ": " follows it directly. With name "db", "dbx: ..." is kept
  // whole.
  if (message.starts_with(name) && message.substr(name.size()).starts_with(": ")) {
    message.remove_prefix(name.size() + 2);
  }
  error(name, 0, std::string(message) + std::string(then));
}

void Diagnostics::printCount(std::string_view command) {
  if (progress_ != nullptr) progress_->clear();
  // The singular is used only for exactly 1: "1 error, 0 warnings".
  err_ << "labdesk-course " << command << ": " << errors_
       << (errors_ == 1 ? " error, " : " errors, ") << warnings_
       << (warnings_ == 1 ? " warning" : " warnings") << '\n';
}

}  // namespace labdesk::course
