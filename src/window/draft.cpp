// The draft's file: its content, its name and the question that offers it back.
#include "window/draft.h"

#include <array>
#include <cstdint>
#include <system_error>
#include <vector>

#include "runtime/host_files.h"
#include "runtime/stable_hash.h"
#include "runtime/text.h"

namespace labdesk {
namespace {

// Every draft file begins with this line; parseDraft rejects any bytes whose first line is not
// exactly it.
constexpr std::string_view kFirstLine = "labdesk draft 1";
// Ends each header line, and an empty line ends the header; the text after it is written as it
// stands, so its own line ends need no escaping.
constexpr std::string_view kLineEnd = "\r\n";

constexpr std::size_t kLongestNamePart = 64;
constexpr std::size_t kLongestNumberPart = 16;
constexpr std::size_t kOfferedCharacters = 300;

// A header value on one line: backslash, CR and LF escaped.
std::string escaped(std::u16string_view value) {
  // Escaping works on the UTF-8 bytes: the three escaped bytes are ASCII and never occur inside a
  // multi-byte sequence, so other characters pass through whole. A value of a, CR, b becomes the
  // four bytes a, backslash, r, b.
  std::string out;
  for (const char c : toUtf8(value)) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::u16string> unescaped(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out += value[i];
      continue;
    }
    // A backslash at the very end, or one followed by anything but a backslash, r or n, makes the
    // value unreadable, and so the whole draft.
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case '\\':
        out += '\\';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      default:
        return std::nullopt;
    }
  }
  return fromUtf8(out);
}

// A member pointer lets draftBytes and parseDraft handle all five header values with one loop
// each.
struct Field {
  std::string_view key;
  std::u16string Draft::*member;
};

constexpr std::array<Field, 5> kFields{{
    {"name", &Draft::studentName},
    {"assignment", &Draft::assignmentNumber},
    {"date", &Draft::date},
    {"time", &Draft::time},
    {"question", &Draft::question},
}};

// A piece of a file name: ASCII letters and digits as they are, a hyphen kept, anything else an
// underscore; cut short.
std::string safePart(std::u16string_view text, std::size_t longest) {
  std::string part;
  for (const char16_t c : text.substr(0, longest)) {
    const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                       (c >= u'0' && c <= u'9') || c == u'-';
    part += plain ? static_cast<char>(c) : '_';
  }
  return part;
}

}  // namespace

// A box holding nothing, the single space the answer box starts with, or the answer prompt counts
// as untouched.
bool isTypedText(const SharedText& box, std::u16string_view answerPrompt) {
  return !box.empty() && !(box == u" ") && !(box == answerPrompt);
}

// The first line, five "key: value" lines in kFields order, an empty line, then the text: a draft
// whose text is "hi" ends in CR LF CR LF hi.
std::string draftBytes(const Draft& draft) {
  std::string bytes(kFirstLine);
  bytes += kLineEnd;
  for (const Field& field : kFields) {
    bytes += field.key;
    bytes += ": ";
    bytes += escaped(draft.*field.member);
    bytes += kLineEnd;
  }
  bytes += kLineEnd;
  bytes += toUtf8(draft.text);
  return bytes;
}

std::optional<Draft> parseDraft(std::string_view bytes) {
  const auto nextLine = [&bytes]() -> std::optional<std::string_view> {
    const std::size_t end = bytes.find(kLineEnd);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end + kLineEnd.size());
    return line;
  };
  if (nextLine() != kFirstLine) return std::nullopt;
  Draft draft;
  std::vector<bool> seen(kFields.size(), false);
  // The loop stops at the empty line; a header line without its CR LF runs out of input and
  // rejects the draft. Keys may come in any order, an unknown key is ignored, a repeated key keeps
  // its last value, and all five must appear.
  for (std::optional<std::string_view> line = nextLine(); line != std::string_view();
       line = nextLine()) {
    if (!line) return std::nullopt;
    const std::size_t colon = line->find(": ");
    if (colon == std::string_view::npos) return std::nullopt;
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      if (kFields[i].key != line->substr(0, colon)) continue;
      std::optional<std::u16string> value = unescaped(line->substr(colon + 2));
      if (!value) return std::nullopt;
      draft.*kFields[i].member = std::move(*value);
      seen[i] = true;
    }
  }
  for (const bool found : seen) {
    if (!found) return std::nullopt;
  }
  draft.text = fromUtf8(bytes);
  return draft;
}

// safePart cuts and flattens both names, so "Ann Lee" and "Ann_Lee" share a visible part; the hash
// of the full names keeps their file names apart.
std::string draftFileName(std::u16string_view studentName, std::u16string_view assignmentNumber) {
  // The NUL keeps "Ann1" with "23" apart from "Ann" with "123".
  std::uint64_t hash = stableHash(toUtf8(studentName));
  hash = stableHash(std::string_view("\0", 1), hash);
  hash = stableHash(toUtf8(assignmentNumber), hash);
  return "draft_" + safePart(studentName, kLongestNamePart) + "_" +
         safePart(assignmentNumber, kLongestNumberPart) + "_" + hexDigits(hash) + ".txt";
}

std::string setAsideFileName(std::string_view draftName, const Draft& draft) {
  std::string_view stem = draftName;
  // The copy goes in a subfolder, named after the draft file without ".txt" followed by the
  // draft's date and time.
  if (stem.ends_with(".txt")) stem.remove_suffix(4);
  return "set-aside/" + std::string(stem) + "_" + safePart(draft.date, 10) + "_" +
         safePart(draft.time, 8) + ".txt";
}

std::u16string offerText(const Draft& draft) {
  std::u16string text = u"labdesk found a response that was typed on " + draft.date + u" at " +
                        draft.time + u" and not recorded. Put it back into the answer box?\r\n\r\n";
  if (!draft.question.empty()) text += draft.question + u"\r\n\r\n";
  std::size_t shown = std::min(draft.text.size(), kOfferedCharacters);
  // Never half of a character written as a surrogate pair.
  if (shown < draft.text.size() && isLowSurrogate(draft.text[shown])) --shown;
  text.append(draft.text, 0, shown);
  return text;
}

std::string fileProblemText(int error) {
  // kNotARegularFile gets its own words; any other number is taken as a generic-category error
  // code and described by the library.
  if (error == kNotARegularFile) return "not a regular file";
  return std::generic_category().message(error);
}

std::u16string draftProblemMessage(std::string_view path, std::string_view reason) {
  return u"labdesk cannot keep a copy of what you type in the answer box (" + fromUtf8(path) +
         u": " + fromUtf8(reason) +
         u").  Your text stays in the answer box, but if the program ends before you record it "
         u"with \"Enter Response\" or \"Save as Notes\", it is lost.";
}

}  // namespace labdesk
