// The intent's format: encoded as runs that name the block's bytes, decoded with every length
// checked against what is there.
#include "platform/intent_record.h"

#include <algorithm>
#include <cstring>

#include "runtime/stable_hash.h"
#include "xxhash.h"

namespace labdesk {

namespace {

// Beyond naming the format, the header's size sets the shortest content decodeIntent accepts, and
// the header must open the hashed body.
constexpr std::string_view kIntentHeader = "labdesk intent 2\n";

// Gives the same value as the streamed hash in encodeIntent over the same bytes, so decodeIntent
// can check in one call what was hashed run by run.
std::uint64_t intentHash(std::string_view body) {
  return XXH3_64bits(body.data(), body.size());
}

// How many bytes `a` and `b` share at their start, and then at their end within what is left; a
// block of megabytes is compared a page at a time.
struct SharedEnds {
  std::size_t prefix = 0;
  std::size_t suffix = 0;
};

// Counts the common prefix a page at a time, then byte by byte. It then counts the common suffix
// within what the prefix left. For example, "abcXdef" and "abcYdef" give prefix 3 and suffix 3.
SharedEnds sharedEnds(std::string_view a, std::string_view b) {
  constexpr std::size_t kPage = 4096;
  const std::size_t shorter = std::min(a.size(), b.size());
  SharedEnds ends;
  std::size_t& prefix = ends.prefix;
  while (prefix + kPage <= shorter &&
         std::memcmp(a.data() + prefix, b.data() + prefix, kPage) == 0) {
    prefix += kPage;
  }
  while (prefix < shorter && a[prefix] == b[prefix]) ++prefix;
  // Capping the suffix at what the prefix left keeps prefix + suffix within the shorter string.
  // For "aa" against "aaa" this gives prefix 2 and suffix 0, not an overlap.
  const std::size_t left = shorter - prefix;
  std::size_t& suffix = ends.suffix;
  while (suffix + kPage <= left && std::memcmp(a.data() + a.size() - suffix - kPage,
                                               b.data() + b.size() - suffix - kPage, kPage) == 0) {
    suffix += kPage;
  }
  while (suffix < left && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) ++suffix;
  return ends;
}

// Reads a number as the writer writes it (no leading zero), followed by `end`.
bool readNumber(std::string_view& text, std::uint64_t& value, char end) {
  // A leading zero is refused unless the number is the single digit 0 before `end`. So "0 " passes
  // and "07 " fails.
  if (text.size() > 1 && text[0] == '0' && text[1] != end) return false;
  std::size_t i = 0;
  value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i < 20) {
    const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
    // Refuses a value that would wrap past UINT64_MAX. The 20-digit cap above stops the loop in
    // any case.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
    ++i;
  }
  // At least one digit must be followed at once by `end`, which is consumed with the digits. A
  // number that runs to the end of the text fails.
  if (i == 0 || i >= text.size() || text[i] != end) return false;
  text.remove_prefix(i + 1);
  return true;
}

}  // namespace

EncodedIntent encodeIntent(std::span<const IntentFileView> files) {
  std::vector<SharedEnds> shared(files.size());
  std::string head(kIntentHeader);
  head += std::to_string(files.size()) + "\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const IntentFileView& file = files[i];
    // shared[0] stays {0, 0}, so the first file's bytes go out whole; each later file is measured
    // only against the first.
    if (i > 0) shared[i] = sharedEnds(file.bytes, files[0].bytes);
    head += std::to_string(file.sizeBefore) + " " + std::to_string(file.bytes.size()) + " " +
            std::to_string(file.hostPath.size()) + " " + std::to_string(file.path.size()) + " " +
            std::to_string(shared[i].prefix) + " " + std::to_string(shared[i].suffix) + "\n";
  }
  EncodedIntent intent;
  // This run stays empty while the hash is taken, so the length line is never hashed, which
  // matches what decodeIntent hashes.
  intent.runs.emplace_back();  // the length line, once the length is known
  intent.runs.push_back(intent.made.emplace_back(std::move(head)));
  for (std::size_t i = 0; i < files.size(); ++i) {
    const IntentFileView& file = files[i];
    intent.runs.push_back(file.hostPath);
    std::string& path = intent.made.emplace_back();
    for (const char16_t unit : file.path) {
      // Each UTF-16 unit goes out low byte first: u'A' (0x41) becomes 0x41 0x00.
      path += static_cast<char>(unit & 0xff);
      path += static_cast<char>(unit >> 8);
    }
    intent.runs.push_back(path);
    // Only the middle of the block that the first file does not share is written.
    intent.runs.push_back(file.bytes.substr(
        shared[i].prefix, file.bytes.size() - shared[i].prefix - shared[i].suffix));
  }
  // The streaming state hashes the runs in place instead of joining blocks of megabytes into one
  // string first.
  XXH3_state_t* const state = XXH3_createState();
  XXH3_64bits_reset(state);
  std::size_t size = 0;
  for (const std::string_view run : intent.runs) {
    XXH3_64bits_update(state, run.data(), run.size());
    size += run.size();
  }
  const std::uint64_t hash = XXH3_64bits_digest(state);
  XXH3_freeState(state);
  intent.runs.push_back(intent.made.emplace_back("\n" + hexDigits(hash) + "\n"));
  size += intent.runs.back().size();
  // The length counts every byte after its own line, trailer included.
  intent.runs.front() = intent.made.emplace_back(std::to_string(size) + "\n");
  return intent;
}

std::optional<std::vector<IntentFile>> decodeIntent(std::string_view framed) {
  std::uint64_t length = 0;
  // A length past the bytes at hand means a torn write. Bytes past the length are left from
  // earlier intents and are not read.
  if (!readNumber(framed, length, '\n') || length > framed.size()) return std::nullopt;
  const std::string_view content = framed.substr(0, length);
  constexpr std::size_t kTrailer = 18;  // "\n" + 16 hex digits + "\n"
  if (content.size() < kIntentHeader.size() + kTrailer) return std::nullopt;
  const std::string_view body = content.substr(0, content.size() - kTrailer);
  if (!body.starts_with(kIntentHeader)) return std::nullopt;
  // The hash is checked before any field is parsed, so a torn or altered body is refused whole.
  if (content.substr(body.size()) != "\n" + hexDigits(intentHash(body)) + "\n") return std::nullopt;
  std::string_view rest = body.substr(kIntentHeader.size());
  std::uint64_t count = 0;
  if (!readNumber(rest, count, '\n') || count == 0 || count > 64) return std::nullopt;
  std::vector<IntentFile> files(count);
  struct Lengths {
    std::uint64_t block = 0, hostPath = 0, pathUnits = 0, prefix = 0, suffix = 0;
  };
  // All length lines come before any path or block bytes, so every line is read before the first
  // byte run.
  std::vector<Lengths> lengths(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    Lengths& of = lengths[i];
    if (!readNumber(rest, files[i].sizeBefore, ' ') || !readNumber(rest, of.block, ' ') ||
        !readNumber(rest, of.hostPath, ' ') || !readNumber(rest, of.pathUnits, ' ') ||
        !readNumber(rest, of.prefix, ' ') || !readNumber(rest, of.suffix, '\n')) {
      return std::nullopt;
    }
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    const Lengths& of = lengths[i];
    if (of.hostPath > rest.size()) return std::nullopt;
    IntentFile& file = files[i];
    file.hostPath = rest.substr(0, of.hostPath);
    rest.remove_prefix(of.hostPath);
    // Comparing with half of what is left keeps pathUnits * 2 from overflowing.
    if (of.pathUnits > rest.size() / 2) return std::nullopt;
    for (std::uint64_t unit = 0; unit < of.pathUnits; ++unit) {
      file.path += static_cast<char16_t>(static_cast<unsigned char>(rest[unit * 2]) |
                                         static_cast<unsigned char>(rest[unit * 2 + 1]) << 8);
    }
    rest.remove_prefix(of.pathUnits * 2);
    // Shared ends are the first file's, and only a later file's.
    const std::string_view firstBytes = i == 0 ? std::string_view() : files[0].bytes;
    // Each test relies on the one before it to keep the unsigned subtraction from wrapping. For
    // the first file, firstBytes is empty, so its prefix and suffix must both be 0.
    if (of.prefix > firstBytes.size() || of.suffix > firstBytes.size() - of.prefix ||
        of.prefix + of.suffix > of.block) {
      return std::nullopt;
    }
    const std::uint64_t literal = of.block - of.prefix - of.suffix;
    if (literal > rest.size()) return std::nullopt;
    file.bytes.reserve(of.block);
    file.bytes += firstBytes.substr(0, of.prefix);
    file.bytes += rest.substr(0, literal);
    file.bytes += firstBytes.substr(firstBytes.size() - of.suffix);
    rest.remove_prefix(literal);
    if (file.hostPath.empty() || file.bytes.empty()) return std::nullopt;
    // The writer shares as much as there is to share.
    if (i > 0) {
      // Recomputing the shared ends refuses an encoding the writer would not give, even when its
      // bytes rebuild correctly.
      const SharedEnds shared = sharedEnds(file.bytes, firstBytes);
      if (shared.prefix != of.prefix || shared.suffix != of.suffix) return std::nullopt;
    }
  }
  // Leftover bytes before the trailer make the intent malformed.
  if (!rest.empty()) return std::nullopt;
  // A block names each of its files once: recovery would wait for its own lock on the second.
  for (std::size_t i = 1; i < files.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (files[i].hostPath == files[j].hostPath) return std::nullopt;
    }
  }
  return files;
}

}  // namespace labdesk
