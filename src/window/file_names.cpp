// The name part of the record file names.
#include "window/file_names.h"

#include <cstdint>

#include "runtime/stable_hash.h"
#include "runtime/text.h"

namespace labdesk {

namespace {

constexpr std::size_t kLongestNamePart = kLongestFileName - kRecordFileNameFrame;
constexpr std::size_t kSuffixLength = 9;  // "~" and eight hex digits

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
  const std::string suffix = "~" + hexDigits(stableHash(bytes), kSuffixLength - 1);
  part.resize(kept);
  for (const char c : suffix) part += static_cast<char16_t>(c);
  return part;
}

}  // namespace labdesk
