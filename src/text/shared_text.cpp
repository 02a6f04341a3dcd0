// Shared, cheaply extended texts and the newest-first history.
#include "text/shared_text.h"

#include <algorithm>
#include <utility>

namespace labdesk {
namespace {

// The most characters a block is made for unless one text needs more at once: a large text lies
// in many blocks, so that no block is ever copied to make room.
constexpr std::size_t kBlockCharacters = std::size_t{1} << 20;
// The least room a block made for appending has.
constexpr std::size_t kSmallestBlock = 64;
// The least text the history shares rather than copies, and the least its pieces hold on average.
constexpr std::size_t kSharedAtLeast = std::size_t{1} << 16;
constexpr std::size_t kSharedPieceAtLeast = std::size_t{1} << 12;
// The room of the first block a history makes of its own, and of the first after a shared text.
constexpr std::size_t kFirstHistoryBlock = std::size_t{1} << 12;

bool fitsOneByte(std::u16string_view text) {
  // Every character looked at, without stopping early, so that they are looked at many at a time.
  char16_t all = 0;
  for (const char16_t c : text) all |= c;
  return all < 0x100;
}

// Characters given one byte each always do.
bool fitsOneByte(std::string_view /*oneByteCharacters*/) {
  return true;
}

}  // namespace

class TextBlock {
 public:
  enum class Filled { fromStart, fromEnd };

  TextBlock(std::size_t capacity, bool wide, Filled filled)
      : capacity_(capacity),
        front_(filled == Filled::fromStart ? 0 : capacity),
        back_(front_),
        // Left uninitialised: room never written takes no memory.
        narrow_(wide ? nullptr : new char[capacity]),
        wide_(wide ? new char16_t[capacity] : nullptr) {}

  std::size_t front() const { return front_; }
  std::size_t back() const { return back_; }
  std::size_t roomAfter() const { return capacity_ - back_; }
  std::size_t roomBefore() const { return front_; }
  bool canHold(std::u16string_view text) const { return wide_ != nullptr || fitsOneByte(text); }
  bool canHold(std::string_view /*oneByteCharacters*/) const { return true; }

  void append(std::u16string_view text) {
    write(back_, text);
    back_ += text.size();
  }
  void append(std::string_view oneByteCharacters) {
    if (wide_) {
      std::transform(oneByteCharacters.begin(), oneByteCharacters.end(), wide_.get() + back_,
                     [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
    } else {
      std::copy(oneByteCharacters.begin(), oneByteCharacters.end(), narrow_.get() + back_);
    }
    back_ += oneByteCharacters.size();
  }
  void prepend(std::u16string_view text) {
    front_ -= text.size();
    write(front_, text);
  }

  char16_t at(std::size_t position) const {
    return wide_ ? wide_[position]
                 : static_cast<char16_t>(static_cast<unsigned char>(narrow_[position]));
  }

  // The `count` characters from `begin` on, where they lie.
  void view(std::size_t begin, std::size_t count, std::string_view& narrow,
            std::u16string_view& wide) const {
    if (wide_) {
      wide = std::u16string_view(wide_.get() + begin, count);
    } else {
      narrow = std::string_view(narrow_.get() + begin, count);
    }
  }

 private:
  void write(std::size_t position, std::u16string_view text) {
    if (wide_) {
      std::copy(text.begin(), text.end(), wide_.get() + position);
    } else {
      std::transform(text.begin(), text.end(), narrow_.get() + position,
                     [](char16_t c) { return static_cast<char>(static_cast<unsigned char>(c)); });
    }
  }

  std::size_t capacity_;
  std::size_t front_;  // what is written lies in [front_, back_)
  std::size_t back_;
  std::unique_ptr<char[]> narrow_;
  std::unique_ptr<char16_t[]> wide_;
};

SharedText::SharedText(std::u16string_view text) {
  *this += text;
}

char16_t SharedText::back() const {
  const Segment& last = segments_.back();
  return last.block->at(last.end - 1);
}

std::u16string SharedText::str() const {
  std::u16string whole;
  whole.reserve(size_);
  Reader reader(*this);
  for (std::u16string_view run; !(run = reader.next(kBlockCharacters)).empty();) whole += run;
  return whole;
}

SharedText SharedText::slice(std::size_t begin, std::size_t end) const {
  SharedText part;
  std::size_t segmentStart = 0;
  for (const Segment& segment : segments_) {
    if (segmentStart >= end) break;
    const std::size_t length = segment.end - segment.begin;
    const std::size_t from = std::max(begin, segmentStart);
    const std::size_t to = std::min(end, segmentStart + length);
    if (from < to) {
      part.appendSegment({segment.block, segment.begin + (from - segmentStart),
                          segment.begin + (to - segmentStart)});
    }
    segmentStart += length;
  }
  return part;
}

template <class Characters>
SharedText& SharedText::appendCharacters(Characters more) {
  if (more.empty()) return *this;
  if (!segments_.empty()) {
    // This copy ends where its block's writing ends: the other copies keep seeing their own text.
    Segment& last = segments_.back();
    TextBlock& block = *last.block;
    if (block.back() == last.end && block.roomAfter() > 0 && block.canHold(more)) {
      const std::size_t taken = std::min(block.roomAfter(), more.size());
      block.append(more.substr(0, taken));
      last.end += taken;
      size_ += taken;
      more.remove_prefix(taken);
    }
  }
  if (more.empty()) return *this;
  // Room to grow with the text, so that a text appended to a line at a time lies in few blocks.
  const std::size_t capacity =
      std::max(more.size(), std::clamp(size_, kSmallestBlock, kBlockCharacters));
  auto block =
      std::make_shared<TextBlock>(capacity, !fitsOneByte(more), TextBlock::Filled::fromStart);
  block->append(more);
  appendSegment({std::move(block), 0, more.size()});
  return *this;
}

SharedText& SharedText::operator+=(std::u16string_view more) {
  return appendCharacters(more);
}

SharedText& SharedText::appendOneByteCharacters(std::string_view characters) {
  return appendCharacters(characters);
}

SharedText& SharedText::operator+=(const SharedText& more) {
  // Copied first: `more` may be this text.
  const std::vector<Segment> segments = more.segments_;
  for (const Segment& segment : segments) appendSegment(segment);
  return *this;
}

void SharedText::appendSegment(const Segment& segment) {
  size_ += segment.end - segment.begin;
  if (!segments_.empty() && segments_.back().block == segment.block &&
      segments_.back().end == segment.begin) {
    segments_.back().end = segment.end;
  } else {
    segments_.push_back(segment);
  }
}

bool operator==(const SharedText& a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  SharedText::Reader reader(a);
  for (std::u16string_view run; !(run = reader.next(kBlockCharacters)).empty();) {
    if (b.substr(0, run.size()) != run) return false;
    b.remove_prefix(run.size());
  }
  return true;
}

std::optional<std::size_t> SharedText::runsIntoStartOf(const SharedText& other) const {
  if (other.empty()) return size_;
  const Segment& start = other.segments_.front();
  std::size_t segmentStart = 0;
  for (std::size_t first = 0; first < segments_.size(); ++first) {
    const Segment& segment = segments_[first];
    const std::size_t length = segment.end - segment.begin;
    if (segment.block == start.block && segment.begin <= start.begin && start.begin < segment.end) {
      // Both walked on together from here, place by place, up to this text's end.
      std::size_t mine = first;
      std::size_t at = start.begin;
      std::size_t theirs = 0;
      std::size_t theirAt = start.begin;
      bool same = true;
      while (same && mine < segments_.size()) {
        const Segment& here = segments_[mine];
        if (at == here.end) {
          if (++mine < segments_.size()) at = segments_[mine].begin;
          continue;
        }
        if (theirs < other.segments_.size() && theirAt == other.segments_[theirs].end) {
          if (++theirs < other.segments_.size()) theirAt = other.segments_[theirs].begin;
          continue;
        }
        same = theirs < other.segments_.size() && here.block == other.segments_[theirs].block &&
               at == theirAt;
        if (same) {
          const std::size_t step = std::min(here.end - at, other.segments_[theirs].end - theirAt);
          at += step;
          theirAt += step;
        }
      }
      if (same) return segmentStart + (start.begin - segment.begin);
    }
    segmentStart += length;
  }
  return std::nullopt;
}

std::u16string_view SharedText::Reader::next(std::size_t longest) {
  std::string_view narrow;
  std::u16string_view wide;
  nextAsKept(longest, narrow, wide);
  if (narrow.empty()) return wide;
  widened_.resize(narrow.size());
  std::transform(narrow.begin(), narrow.end(), widened_.begin(),
                 [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
  return widened_;
}

void SharedText::Reader::nextAsKept(std::size_t longest, std::string_view& narrow,
                                    std::u16string_view& wide) {
  narrow = {};
  wide = {};
  for (; segment_ < text_.segments_.size(); ++segment_, offset_ = 0) {
    const Segment& segment = text_.segments_[segment_];
    const std::size_t left = segment.end - segment.begin - offset_;
    if (left == 0) continue;
    const std::size_t count = std::min(longest, left);
    const std::size_t begin = segment.begin + offset_;
    offset_ += count;
    segment.block->view(begin, count, narrow, wide);
    return;
  }
}

void NewestFirstText::prepend(std::u16string_view first, std::u16string_view second) {
  prependCharacters(second);
  prependCharacters(first);
}

void NewestFirstText::prependSharing(std::u16string_view first, const SharedText& second) {
  // Sharing costs the history a block of its own for what goes in front next; a text of many
  // small pieces (typed on between reads) is copied, so that the history stays in few blocks.
  const bool share = second.size() >= kSharedAtLeast &&
                     second.segments_.size() <= second.size() / kSharedPieceAtLeast;
  if (share) {
    for (auto segment = second.segments_.rbegin(); segment != second.segments_.rend(); ++segment) {
      segments_.push_back(*segment);
    }
    size_ += second.size();
    nextBlockRoom_ = kFirstHistoryBlock;
  } else {
    prependCharacters(second.str());
  }
  prependCharacters(first);
}

void NewestFirstText::prependCharacters(std::u16string_view characters) {
  while (!characters.empty()) {
    std::size_t taken = 0;
    if (!segments_.empty()) {
      // Written in front of what this history holds of its newest block, when no copy of the
      // history has written there since.
      SharedText::Segment& newest = segments_.back();
      TextBlock& block = *newest.block;
      if (block.front() == newest.begin) {
        taken = std::min(block.roomBefore(), characters.size());
        const std::u16string_view part = characters.substr(characters.size() - taken);
        if (!block.canHold(part)) taken = 0;
        if (taken > 0) {
          block.prepend(part);
          newest.begin -= taken;
        }
      }
    }
    if (taken == 0) {
      const std::u16string_view part =
          characters.substr(characters.size() - std::min(characters.size(), kBlockCharacters));
      const std::size_t room =
          std::max(part.size(), std::clamp(nextBlockRoom_, kFirstHistoryBlock, kBlockCharacters));
      nextBlockRoom_ = std::min(room * 2, kBlockCharacters);
      segments_.push_back(
          {std::make_shared<TextBlock>(room, !fitsOneByte(part), TextBlock::Filled::fromEnd), room,
           room});
      continue;
    }
    characters.remove_suffix(taken);
    size_ += taken;
  }
}

SharedText NewestFirstText::text() const {
  SharedText whole;
  for (auto segment = segments_.rbegin(); segment != segments_.rend(); ++segment) {
    whole.appendSegment(*segment);
  }
  return whole;
}

}  // namespace labdesk
