// Texts that may grow to many megabytes (a box's text, the history of the run) without every
// step costing their whole size, in memory or in time.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace labdesk {

// A block of characters that texts share. What is written in it never changes; characters are
// only added, after what is written or in front of it, where the block still has room. A block
// whose characters all lie below 256 keeps them in one byte each.
class TextBlock;

// A text that is cheap to copy and to extend at its end. Its characters lie in shared blocks;
// appending to the copy whose text ends where its last block's writing ends costs only what is
// appended, any other copy starts a block of its own. So "take the box's text, add a line, set it
// back" costs the line, not the box.
class SharedText {
 public:
  SharedText() = default;
  SharedText(std::u16string_view text);
  SharedText(const std::u16string& text) : SharedText(std::u16string_view(text)) {}
  SharedText(const char16_t* text) : SharedText(std::u16string_view(text)) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char16_t back() const;
  std::u16string str() const;
  // The characters from `begin` up to `end`, in this text's blocks: costs no character.
  SharedText slice(std::size_t begin, std::size_t end) const;

  SharedText& operator+=(std::u16string_view more);
  SharedText& operator+=(const SharedText& more);
  SharedText& operator+=(const std::u16string& more) { return *this += std::u16string_view(more); }
  SharedText& operator+=(const char16_t* more) { return *this += std::u16string_view(more); }
  // Appends characters below U+0100 given one byte each (the byte is the character's number), as
  // the blocks keep them: a notes file's lines are read so, never widened.
  SharedText& appendOneByteCharacters(std::string_view characters);

  friend bool operator==(const SharedText& a, std::u16string_view b);

  // Where this text runs on into the start of `other`: the least offset from which the rest of
  // this text is `other`'s first characters, lying in the same places of the same blocks, so that
  // no character is read. None when no such place is found.
  std::optional<std::size_t> runsIntoStartOf(const SharedText& other) const;

  // Reads a text from its start in runs of consecutive characters.
  class Reader {
   public:
    explicit Reader(const SharedText& text) : text_(text) {}
    // The next at most `longest` characters, valid until the next call; empty at the end.
    std::u16string_view next(std::size_t longest);
    // The same, read where they lie: in `narrow` when the block keeps one byte a character (each
    // byte the character of that number), else in `wide`. Both are empty at the end.
    void nextAsKept(std::size_t longest, std::string_view& narrow, std::u16string_view& wide);

   private:
    const SharedText& text_;
    std::size_t segment_ = 0;
    std::size_t offset_ = 0;  // within the segment
    std::u16string widened_;
  };

 private:
  friend class NewestFirstText;
  struct Segment {
    std::shared_ptr<TextBlock> block;
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  void appendSegment(const Segment& segment);
  template <class Characters>
  SharedText& appendCharacters(Characters more);

  std::vector<Segment> segments_;
  std::size_t size_ = 0;
};

// A text built by putting pieces in front of it, newest first. Each piece costs its own length,
// and the whole text is handed out without copying a character.
class NewestFirstText {
 public:
  // Puts `first` followed by `second` in front of the text.
  void prepend(std::u16string_view first, std::u16string_view second);
  // The same; a large `second` that lies in large blocks is shared, not copied.
  void prependSharing(std::u16string_view first, const SharedText& second);
  SharedText text() const;
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  void prependCharacters(std::u16string_view characters);

  // Where the text lies, its oldest part first; the last one in the block written to next.
  std::vector<SharedText::Segment> segments_;
  std::size_t size_ = 0;
  // The room the next block of the history's own is made with. It doubles with each block made,
  // and starts small again after a text shared: what goes in front of a shared answer is a tag
  // and a few questions, and a block of the largest size for those would hold the memory of its
  // room (freed memory it reuses has been written) for every answer recorded.
  std::size_t nextBlockRoom_ = 0;
};

}  // namespace labdesk
