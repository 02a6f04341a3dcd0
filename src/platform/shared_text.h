// Texts that may grow to many megabytes (a box's text, the history of the run) without every
// step costing their whole size.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace labdesk {

// A text that is cheap to copy and to extend at its end. Copies share one buffer; appending to
// the copy that holds the buffer's end costs only what is appended, any other copy is copied
// first. So "take the box's text, add a line, set it back" costs the line, not the box.
class SharedText {
 public:
  SharedText() = default;
  SharedText(std::u16string text);
  SharedText(std::u16string_view text) : SharedText(std::u16string(text)) {}
  SharedText(const char16_t* text) : SharedText(std::u16string(text)) {}

  std::u16string_view view() const;
  operator std::u16string_view() const { return view(); }
  std::u16string str() const { return std::u16string(view()); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  SharedText& operator+=(std::u16string_view more);

  // When this text is `earlier` followed by more characters in the same buffer (this text was
  // made by appending to `earlier` or to one of its copies), those characters; found without
  // reading the shared part.
  std::optional<std::u16string_view> extensionOf(const SharedText& earlier) const;

  friend bool operator==(const SharedText& a, std::u16string_view b) { return a.view() == b; }

 private:
  std::shared_ptr<std::u16string> buffer_;
  std::size_t size_ = 0;
};

// A text built by putting pieces in front of it, newest first. Each piece costs its own length;
// the whole text is made only when it is asked for.
class NewestFirstText {
 public:
  // Puts `first` followed by `second` in front of the text.
  void prepend(std::u16string_view first, std::u16string_view second);
  SharedText text() const;
  std::size_t size() const { return characters_.size(); }
  bool empty() const { return characters_.empty(); }

 private:
  std::u16string characters_;        // the pieces, oldest first
  std::vector<std::size_t> starts_;  // where each piece begins in characters_
};

}  // namespace labdesk
