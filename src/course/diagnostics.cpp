// Problem lines and the progress bar.
#include "course/diagnostics.h"

#include <unistd.h>

namespace labdesk::course {

namespace {
constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;
}  // namespace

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
  if (!enabled_ || total_ == 0) return;
  const Clock::time_point now = Clock::now();
  if (now - started_ < kQuietStart || (shown_ && now - drawn_ < kRedrawEvery)) return;
  drawn_ = now;
  shown_ = true;
  const std::uint64_t part = done > total_ ? total_ : done;
  const int filled = static_cast<int>(part * kBarWidth / total_);
  err_ << '\r' << what_ << " [" << std::string(static_cast<std::size_t>(filled), '#')
       << std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') << "] "
       << part * 100 / total_ << "%" << std::flush;
}

void ProgressBar::clear() {
  if (!shown_) return;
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
  if (progress_ != nullptr) progress_->clear();
  err_ << file;
  if (line > 0) err_ << ':' << line;
  err_ << ": " << severity << ": " << text << '\n';
}

}  // namespace labdesk::course
