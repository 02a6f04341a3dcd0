// Shared, cheaply extended texts and the newest-first history.
#include "platform/shared_text.h"

#include <utility>

namespace labdesk {

SharedText::SharedText(std::u16string text)
    : buffer_(text.empty() ? nullptr : std::make_shared<std::u16string>(std::move(text))),
      size_(buffer_ ? buffer_->size() : 0) {}

std::u16string_view SharedText::view() const {
  return buffer_ ? std::u16string_view(buffer_->data(), size_) : std::u16string_view();
}

SharedText& SharedText::operator+=(std::u16string_view more) {
  if (more.empty()) return *this;
  if (!buffer_) {
    buffer_ = std::make_shared<std::u16string>(more);
  } else if (buffer_->size() == size_) {
    // This copy holds the buffer's end: the other copies keep seeing their own shorter prefix.
    buffer_->append(more);
  } else {
    auto copy = std::make_shared<std::u16string>();
    copy->reserve(size_ + more.size());
    copy->append(view());
    copy->append(more);
    buffer_ = std::move(copy);
  }
  size_ += more.size();
  return *this;
}

std::optional<std::u16string_view> SharedText::extensionOf(const SharedText& earlier) const {
  if (earlier.size_ == 0) return view();
  if (buffer_ != earlier.buffer_ || earlier.size_ > size_) return std::nullopt;
  return view().substr(earlier.size_);
}

void NewestFirstText::prepend(std::u16string_view first, std::u16string_view second) {
  starts_.push_back(characters_.size());
  characters_.append(first);
  characters_.append(second);
}

SharedText NewestFirstText::text() const {
  std::u16string whole;
  // Room to grow: the box that shows the history is appended to next, a line at a time, and a
  // buffer filled to the brim would be copied whole by the first append. Room never written to
  // takes no memory.
  whole.reserve(characters_.size() + characters_.size() / 4);
  std::size_t end = characters_.size();
  for (auto start = starts_.rbegin(); start != starts_.rend(); ++start) {
    whole.append(characters_, *start, end - *start);
    end = *start;
  }
  return SharedText(std::move(whole));
}

}  // namespace labdesk
