// The record file names, and the student's name as they hold it.
#include "window/file_names.h"

#include <algorithm>
#include <cstdint>

#include "runtime/stable_hash.h"
#include "runtime/text.h"
#include "window/folders.h"

namespace labdesk {

namespace {

// 255 − 15 leaves 240 bytes for the name part; "send_", four digits and ".txt" add only 13, so
// every record name fits.
constexpr std::size_t kLongestNamePart = kLongestFileName - kRecordFileNameFrame;
constexpr std::size_t kSuffixLength = 9;  // "~" and eight hex digits

constexpr std::u16string_view kMasterPrefix = u"masterFile_";
constexpr std::u16string_view kSendPrefix = u"send_";
constexpr std::u16string_view kNotesPrefix = u"notes_";
constexpr std::u16string_view kExtension = u".txt";

// Blanks, control characters, DEL and the characters a Windows file name cannot hold.
bool isUnsafe(char16_t c) {
  return c == u' ' || c < 32 || c == 127 ||
         std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos;
}

// Whether nameInFileNames can give the text.
bool isNameInFileNames(std::u16string_view part) {
  // Any safe part within the limit passes, so both an unchanged name and one cut with its "~"
  // suffix are accepted.
  for (const char16_t c : part) {
    if (isUnsafe(c)) return false;
  }
  return toUtf8(part).size() <= kLongestNamePart;
}

bool isDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

}  // namespace

std::u16string nameInFileNames(std::u16string_view name) {
  std::u16string part(name);
  for (char16_t& c : part) {
    if (isUnsafe(c)) c = u'_';
  }
  // The hash is taken over the whole name after replacement, so names that differ only past the
  // cut still get different suffixes.
  const std::string bytes = toUtf8(part);
  if (bytes.size() <= kLongestNamePart) return part;

  // The longest run of whole characters that leaves room for the suffix.
  std::size_t kept = 0;
  std::size_t keptBytes = 0;
  // Steps by whole code points, so a surrogate pair is never split. With 231 bytes for the text,
  // 300 "é" (600 bytes) keep 115 characters (230 bytes), and the suffix brings the part to 239.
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
  // The suffix is ASCII, so each byte widens to the same character.
  for (const char c : suffix) part += static_cast<char16_t>(c);
  return part;
}

RecordFileNames recordFileNames(std::u16string_view workFolder, std::u16string_view studentName,
                                std::u16string_view date) {
  const std::u16string folder = std::u16string(workFolder) + u"\\";
  const std::u16string name = nameInFileNames(studentName) + std::u16string(kExtension);
  // The month and the day, four digits, which isRecordFilePath checks for.
  const std::u16string monthAndDay =
      std::u16string(leftChars(date, 2)) + std::u16string(midChars(date, 4, 2));
  return {folder + std::u16string(kMasterPrefix) + name,
          folder + std::u16string(kSendPrefix) + monthAndDay + name,
          folder + std::u16string(kNotesPrefix) + name};
}

bool isRecordFilePath(std::u16string_view path) {
  std::u16string_view name;
  // A path under neither folder leaves the name empty, and the extension test below refuses it.
  for (const std::u16string_view folder : {kDefaultFolder, kNetworkFolder}) {
    if (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == u'\\') {
      name = path.substr(folder.size() + 1);
    }
  }
  if (!name.ends_with(kExtension)) return false;
  name.remove_suffix(kExtension.size());
  if (name.starts_with(kMasterPrefix)) return isNameInFileNames(name.substr(kMasterPrefix.size()));
  if (name.starts_with(kNotesPrefix)) return isNameInFileNames(name.substr(kNotesPrefix.size()));
  if (!name.starts_with(kSendPrefix)) return false;
  name.remove_prefix(kSendPrefix.size());
  // A send name is four digits, then the name part.
  return name.size() >= 4 && std::all_of(name.begin(), name.begin() + 4, isDigit) &&
         isNameInFileNames(name.substr(4));
}

}  // namespace labdesk
