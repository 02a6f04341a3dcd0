// The name part of the record file names.
#include "window/file_names.h"

#include <cstdint>
#include <cstdio>

#include "runtime/text.h"

namespace labdesk {

namespace {

constexpr std::size_t kLongestNamePart = kLongestFileName - kRecordFileNameFrame;
constexpr std::size_t kSuffixLength = 9;  // "~" and eight hex digits

std::uint32_t fnv1a32(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace

std::u16string nameInFileNames(std::u16string_view name) {
  std::u16string part(name);
  for (char16_t& c : part) {
    const bool unsafe = c == u' ' || c < 32 || c == 127 ||
                        std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos;
    if (unsafe) c = u'_';
  }
  const std::string bytes = toUtf8(part);
  if (bytes.size() <= kLongestNamePart) return part;

  // The longest run of whole characters that leaves room for the suffix.
  std::size_t kept = 0;
  std::size_t keptBytes = 0;
  for (std::size_t i = 0; i < part.size();) {
    const std::size_t start = i;
    nextCodePoint(part, i);
    const std::size_t size = toUtf8(std::u16string_view(part).substr(start, i - start)).size();
    if (keptBytes + size > kLongestNamePart - kSuffixLength) break;
    kept = i;
    keptBytes += size;
  }
  char suffix[kSuffixLength + 1];
  std::snprintf(suffix, sizeof suffix, "~%08x", static_cast<unsigned>(fnv1a32(bytes)));
  part.resize(kept);
  for (const char c : std::string_view(suffix, kSuffixLength)) part += static_cast<char16_t>(c);
  return part;
}

}  // namespace labdesk
