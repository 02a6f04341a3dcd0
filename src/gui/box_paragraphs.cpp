// The boxes' paragraphs: short lines packed together, long lines broken softly, and the text read
// back without the breaks.
#include "gui/box_paragraphs.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QVariant>
#include <algorithm>
#include <climits>
#include <vector>

namespace labdesk {
namespace {

// The longest paragraph the editor is given. Laying one out costs a fraction of a millisecond,
// and every paragraph stays under a few screenfuls however long its line. Lines share a paragraph
// until it holds half as many characters: every paragraph costs the editor memory of its own,
// while a line appended to the last one costs laying that one out again.
constexpr qsizetype kLongestParagraph = 2048;
// The longest paragraph a paste or an edit leaves: a paragraph edited is laid out and painted
// again on every key, so it is kept to a few lines. Text shown whole keeps the longer paragraphs,
// which cost the editor less memory.
constexpr qsizetype kLongestEditedParagraph = 512;
// The longest paragraph typed in that is left whole. Laying out and painting a paragraph costs the
// editor about a microsecond a character on every key; this keeps a key in a long paragraph within
// a few times its cost in an empty box.
constexpr qsizetype kLongestTypedParagraph = 96;

constexpr int kSoftBreakProperty = QTextFormat::UserProperty + 1;

QTextCharFormat softBreakFormat() {
  QTextCharFormat format;
  format.setProperty(kSoftBreakProperty, true);
  return format;
}

// A text as the editor's paragraphs: a line break as '\n' where it ends a paragraph and as a line
// separator inside one, and where the long lines are to be broken softly.
struct EditorText {
  QString text;
  std::vector<qsizetype> softBreaks;  // positions in `text` where a paragraph begins, ascending
  // Where `text` and the text laid out are in step: the position in `text` after each line break
  // and the offset in the text laid out there, ascending. From one to the next both advance alike.
  std::vector<std::pair<qsizetype, qsizetype>> inStep;

  // The offset in the text laid out of `position`, a position at or after the first in step; -1
  // before it.
  qsizetype offsetOf(qsizetype position) const {
    const auto after =
        std::upper_bound(inStep.begin(), inStep.end(), position,
                         [](qsizetype wanted, const std::pair<qsizetype, qsizetype>& step) {
                           return wanted < step.first;
                         });
    if (after == inStep.begin()) return -1;
    const auto& [stepPosition, stepOffset] = *(after - 1);
    return stepOffset + (position - stepPosition);
  }
};

bool isBlank(QChar character) {
  return character == u' ' || character == u'\t';
}

// Where the next paragraph begins when more than the longest paragraph follows `start`: after the
// last blank of the paragraph's second half, as a wrap would break; with no blank there, at its
// end, though never inside a surrogate pair, before a combining mark or next to a line separator.
qsizetype nextParagraphStart(const QString& text, qsizetype start, qsizetype longest) {
  const qsizetype limit = start + longest;
  for (qsizetype position = limit; position > start + longest / 2; --position) {
    if (isBlank(text[position - 1]) && text[position] != QChar::LineSeparator) return position;
  }
  qsizetype position = limit;
  while (position > start + 1 &&
         (text[position].isLowSurrogate() || text[position].isMark() ||
          text[position] == QChar::LineSeparator || text[position - 1] == QChar::LineSeparator)) {
    --position;
  }
  return position;
}

// Whether the editor may end a line or a paragraph at `character`: all characters from CR down
// and from the paragraph separator up, in one comparison.
bool mayEndLineOrParagraph(char16_t character) {
  return static_cast<char16_t>(character - u'\x0e') >= u'\u2029' - u'\x0e';
}

// The first character from `at` on where a line or a paragraph may end, else `end`. Most text has
// none for hundreds of characters, so they are looked at eight at a time.
const char16_t* nextLineOrParagraphEnd(const char16_t* at, const char16_t* end) {
  for (; end - at >= 8; at += 8) {
    bool any = false;
    for (int i = 0; i < 8; ++i) any |= mayEndLineOrParagraph(at[i]);
    if (any) break;
  }
  while (at != end && !mayEndLineOrParagraph(*at)) ++at;
  return at;
}

// `more` laid out after `lastParagraph`, the text of the editor's last paragraph. CR LF, a lone
// CR and a lone LF each break the line, as the editor has always shown them: with a line
// separator while the paragraph is short, else by ending it. The layout depends on the text
// alone, so a text shown in one piece and one shown by appends are laid out alike.
EditorText layOut(const QString& lastParagraph, std::u16string_view more,
                  qsizetype longest = kLongestParagraph) {
  EditorText result;
  result.text.reserve(lastParagraph.size() + static_cast<qsizetype>(more.size()));
  result.text += lastParagraph;
  result.inStep.emplace_back(result.text.size(), 0);
  qsizetype paragraphStart = 0;
  const auto breakLongParagraph = [&] {
    while (result.text.size() - paragraphStart > longest) {
      paragraphStart = nextParagraphStart(result.text, paragraphStart, longest);
      result.softBreaks.push_back(paragraphStart);
    }
  };
  const auto append = [&](const char16_t* from, const char16_t* to) {
    result.text.append(reinterpret_cast<const QChar*>(from), to - from);
  };

  const char16_t* const end = more.data() + more.size();
  const char16_t* run = more.data();
  for (const char16_t* at = run; (at = nextLineOrParagraphEnd(at, end)) != end; ++at) {
    const char16_t character = *at;
    if (character == u'\r' || character == u'\n') {
      append(run, at);
      breakLongParagraph();
      if (result.text.size() - paragraphStart < longest / 2) {
        result.text += QChar(QChar::LineSeparator);
      } else {
        result.text += QChar(u'\n');
        paragraphStart = result.text.size();
      }
      if (character == u'\r' && at + 1 != end && at[1] == u'\n') ++at;
      run = at + 1;
      result.inStep.emplace_back(result.text.size(), run - more.data());
    } else if (character == u'\u2029' || character == u'\uFDD0' || character == u'\uFDD1') {
      // The editor ends a paragraph at these as well; the character stays in the text.
      append(run, at);
      breakLongParagraph();
      result.text += QChar(character);
      run = at + 1;
      paragraphStart = result.text.size();
    }
  }
  append(run, end);
  breakLongParagraph();
  return result;
}

// Inserts `laidOut.text` from `from` on at the cursor.
void insertLaidOut(QTextCursor& cursor, const EditorText& laidOut, qsizetype from) {
  const QTextCharFormat plain;
  const QTextCharFormat softBreak = softBreakFormat();
  const QTextBlockFormat paragraph = cursor.blockFormat();
  for (const qsizetype start : laidOut.softBreaks) {
    if (start < from) continue;
    if (start > from) cursor.insertText(laidOut.text.sliced(from, start - from), plain);
    cursor.insertBlock(paragraph, softBreak);
    from = start;
  }
  if (from < laidOut.text.size()) cursor.insertText(laidOut.text.sliced(from), plain);
}

// The doubled and single line breaks of `text` as one '\n' each.
QString withNewlines(std::u16string_view text) {
  QString result;
  result.reserve(static_cast<qsizetype>(text.size()));
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char16_t character = text[at];
    if (character == u'\r' || character == u'\u2028') {
      result += u'\n';
      if (character == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n') ++at;
    } else {
      result += QChar(character);
    }
  }
  return result;
}

}  // namespace

void appendPiece(QTextCursor& cursor, std::u16string_view more, qsizetype moreOffset) {
  const QTextBlock paragraph = cursor.block();
  const QTextBlock following = paragraph.next();
  const int paragraphStart = paragraph.position();
  const QString paragraphText = paragraph.text();
  const EditorText laidOut = layOut(paragraphText, more);
  // Nothing already shown is taken out, as text taken out of the editor is only reclaimed by
  // copying all of it.
  int inserted = 0;
  for (const qsizetype start : laidOut.softBreaks) {
    if (start >= paragraphText.size()) break;
    cursor.setPosition(paragraphStart + static_cast<int>(start) + inserted++);
    cursor.insertBlock(cursor.blockFormat(), softBreakFormat());
  }
  cursor.setPosition(paragraphStart + static_cast<int>(paragraphText.size()) + inserted);
  insertLaidOut(cursor, laidOut, paragraphText.size());

  // Each paragraph from the one appended to on records where in the box's text it begins; those
  // begun inside the text that paragraph held are not known.
  if (paragraphText.isEmpty()) setSourceOffset(paragraph, moreOffset);
  int softBreaks = 0;
  int position = paragraphStart + paragraph.length();
  for (QTextBlock block = paragraph.next(); block.isValid() && block != following;
       block = block.next()) {
    if (beginsAtSoftBreak(block)) ++softBreaks;
    const qsizetype offset = laidOut.offsetOf(position - paragraphStart - softBreaks);
    setSourceOffset(block, offset < 0 || moreOffset < 0 ? -1 : moreOffset + offset);
    position += block.length();
  }
}

void insertInParagraphs(QTextCursor& cursor, std::u16string_view inserted) {
  cursor.beginEditBlock();
  cursor.removeSelectedText();
  const int start = cursor.block().position();
  const QString old = cursor.block().text();
  const qsizetype at = cursor.position() - start;
  // The paragraph is laid out anew with the text in it, every line break one '\n', so that a
  // position in the text laid out is one shown.
  QString whole = withNewlines(std::u16string_view(
      reinterpret_cast<const char16_t*>(old.constData()), static_cast<std::size_t>(at)));
  whole += withNewlines(inserted);
  const qsizetype caret = whole.size();
  whole += withNewlines(std::u16string_view(reinterpret_cast<const char16_t*>(old.constData()),
                                            static_cast<std::size_t>(old.size()))
                            .substr(static_cast<std::size_t>(at)));
  const EditorText laidOut =
      layOut(QString(),
             std::u16string_view(reinterpret_cast<const char16_t*>(whole.constData()),
                                 static_cast<std::size_t>(whole.size())),
             kLongestEditedParagraph);
  cursor.setPosition(start);
  cursor.setPosition(start + static_cast<int>(old.size()), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  insertLaidOut(cursor, laidOut, 0);
  // At a soft break the cursor stays at the end of the paragraph before it, as at a wrap.
  const auto softBreaksBefore =
      std::lower_bound(laidOut.softBreaks.begin(), laidOut.softBreaks.end(), caret) -
      laidOut.softBreaks.begin();
  cursor.setPosition(start + static_cast<int>(caret + softBreaksBefore));
  cursor.endEditBlock();
}

bool isLongerThanAParagraph(const QTextBlock& block) {
  return block.length() - 1 > kLongestEditedParagraph;
}

namespace {

// Whether a soft break may go at the start of line `line` of `block` as laid out: where the box
// wraps the line, after a blank or, in a word longer than a line, inside it. A line begun by a
// line separator is no wrap, and a soft break next to one would show as an empty line.
bool breaksWhereItWraps(const QString& text, const QTextLayout& layout, int line) {
  const int start = layout.lineAt(line).textStart();
  return start > 0 && start < text.size() && text[start - 1] != QChar::LineSeparator &&
         text[start] != QChar::LineSeparator && !text[start].isLowSurrogate() &&
         !text[start].isMark();
}

}  // namespace

bool mayBreakWhereItWraps(const QTextBlock& block, qsizetype typed) {
  const qsizetype length = block.length() - 1 + typed;
  if (length <= kLongestTypedParagraph) return false;
  if (length > kLongestEditedParagraph) return true;
  const QTextLayout* layout = block.layout();
  if (layout == nullptr) return false;
  const QString text = block.text();
  for (int line = 1; line < layout->lineCount(); ++line) {
    if (breaksWhereItWraps(text, *layout, line)) return true;
  }
  return false;
}

namespace {

// Where in the cursor's paragraph soft breaks go so that the cursor's line stands alone and the
// other lines are gathered into paragraphs of at most the edited length, each at the start of a
// line as the box wraps it now; ascending positions in the paragraph. None when the paragraph is
// not laid out for its text or cannot be broken so.
std::vector<int> breaksAtWraps(const QTextCursor& cursor) {
  const QTextBlock block = cursor.block();
  const QTextLayout* layout = block.layout();
  const QString text = block.text();
  if (layout == nullptr || layout->lineCount() < 2) return {};
  const int lines = layout->lineCount();
  const QTextLine last = layout->lineAt(lines - 1);
  if (last.textStart() + last.textLength() != text.size()) return {};
  const auto lineStart = [&](int line) {
    return line < lines ? layout->lineAt(line).textStart() : static_cast<int>(text.size());
  };
  const auto breaksBefore = [&](int line) { return breaksWhereItWraps(text, *layout, line); };
  const QTextLine cursorsLine = layout->lineForTextPosition(cursor.positionInBlock());
  if (!cursorsLine.isValid()) return {};
  const int cursorLine = cursorsLine.lineNumber();
  int first = cursorLine;
  while (first > 0 && !breaksBefore(first)) --first;
  int after = cursorLine + 1;
  while (after < lines && !breaksBefore(after)) ++after;

  // A piece ends at a line where a break may go when it would otherwise run on past the next
  // such line beyond the edited length (lines joined by line separators have none between them).
  std::vector<int> breakable;
  for (int line = 1; line < lines; ++line) {
    if (breaksBefore(line)) breakable.push_back(line);
  }
  std::vector<int> breaks;
  int pieceStart = 0;
  for (std::size_t i = 0; i < breakable.size(); ++i) {
    const int line = breakable[i];
    const int nextBreakable =
        i + 1 < breakable.size() ? lineStart(breakable[i + 1]) : lineStart(lines);
    if (line == first || line == after || nextBreakable - pieceStart > kLongestEditedParagraph) {
      if (lineStart(line) > pieceStart) breaks.push_back(lineStart(line));
      pieceStart = lineStart(line);
    }
  }
  // A paragraph that would stay longer than the edited length, one long line unbroken, is laid
  // out again instead.
  int from = 0;
  for (std::size_t i = 0; i <= breaks.size(); ++i) {
    const int to = i < breaks.size() ? breaks[i] : static_cast<int>(text.size());
    if (to - from > kLongestEditedParagraph) return {};
    from = to;
  }
  return breaks;
}

}  // namespace

TypedParagraph keepTypedParagraphShort(QTextCursor& cursor) {
  const std::vector<int> breaks = breaksAtWraps(cursor);
  if (breaks.empty()) {
    if (cursor.block().length() - 1 <= kLongestEditedParagraph) {
      return TypedParagraph::leftAsItWas;
    }
    insertInParagraphs(cursor, {});
    return TypedParagraph::laidOutAgain;
  }
  const QTextBlock block = cursor.block();
  const int start = block.position();
  const int at = cursor.positionInBlock();
  const QTextBlockFormat paragraph = block.blockFormat();
  cursor.beginEditBlock();
  // From the last on, so that the positions before stay where they were.
  for (auto position = breaks.rbegin(); position != breaks.rend(); ++position) {
    cursor.setPosition(start + *position);
    cursor.insertBlock(paragraph, softBreakFormat());
  }
  // At the start of its line the cursor goes on at the start of the paragraph that line begins.
  const auto breaksBefore = std::upper_bound(breaks.begin(), breaks.end(), at) - breaks.begin();
  cursor.setPosition(start + at + static_cast<int>(breaksBefore));
  cursor.endEditBlock();
  return TypedParagraph::brokenWhereItWraps;
}

namespace {

// The text from editor position `from` to `to`, `lineBreak` between lines.
std::u16string textBetween(const QTextDocument& document, int from, int to,
                           std::u16string_view lineBreak,
                           std::vector<std::size_t>* starts = nullptr) {
  std::u16string result;
  if (to <= from) return result;
  result.reserve(static_cast<std::size_t>(to - from));
  for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() <= to;
       block = block.next()) {
    const int start = block.position();
    // The paragraph separator in front of the block stands at the position before it.
    if (start - 1 >= from && start - 1 < to && block != document.begin() &&
        !beginsAtSoftBreak(block)) {
      result += lineBreak;
    }
    if (starts != nullptr && start >= from) starts->push_back(result.size());
    const QString text = block.text();
    const int first = std::max(from, start) - start;
    const int last = std::min(to, start + static_cast<int>(text.size())) - start;
    if (last <= first) continue;
    const std::u16string_view view(reinterpret_cast<const char16_t*>(text.constData()) + first,
                                   static_cast<std::size_t>(last - first));
    // Shift+Enter breaks a line inside a paragraph; to a reader it is a line break like any.
    std::size_t piece = 0;
    for (std::size_t at = view.find(u'\u2028'); at != std::u16string_view::npos;
         at = view.find(u'\u2028', piece)) {
      result.append(view.substr(piece, at - piece));
      result += lineBreak;
      piece = at + 1;
    }
    result.append(view.substr(piece));
  }
  return result;
}

// The last editor position: the document's own paragraph separator at its end is no text.
int endPosition(const QTextDocument& document) {
  return document.characterCount() - 1;
}

}  // namespace

std::u16string fromEditorDocument(const QTextDocument& document) {
  return textBetween(document, 0, endPosition(document), u"\r\n");
}

std::u16string fromEditorBlocks(const QTextBlock& first, const QTextBlock& end,
                                std::vector<std::size_t>* starts) {
  const QTextDocument& document = *first.document();
  const int to = end.isValid() ? end.position() - 1 : endPosition(document);
  // An empty paragraph alone: nothing to read, yet it begins the text.
  if (starts != nullptr && to <= first.position()) starts->push_back(0);
  return textBetween(document, first.position(), to, u"\r\n", starts);
}

namespace {

// The source offsets are kept less the document's base, so that text put in front of the box's
// text moves them all at once; what is kept is never -1, which marks a paragraph not known.
constexpr const char* kSourceBaseProperty = "labdeskSourceBase";

qsizetype sourceBase(const QTextDocument& document) {
  return document.property(kSourceBaseProperty).value<qsizetype>();
}

}  // namespace

int sourceOffset(const QTextBlock& block) {
  const int kept = block.userState();
  if (kept == -1) return -1;
  const qsizetype offset = sourceBase(*block.document()) + kept + (kept < -1 ? 1 : 0);
  return offset >= 0 && offset <= INT_MAX ? static_cast<int>(offset) : -1;
}

void setSourceOffset(QTextBlock block, qsizetype offset) {
  qsizetype kept = offset - sourceBase(*block.document());
  if (kept < 0) --kept;
  block.setUserState(offset >= 0 && offset <= INT_MAX && kept >= INT_MIN && kept <= INT_MAX
                         ? static_cast<int>(kept)
                         : -1);
}

void moveSourceOffsets(QTextDocument& document, qsizetype by) {
  document.setProperty(kSourceBaseProperty, QVariant::fromValue(sourceBase(document) + by));
}

std::u16string readerText(const QTextDocument& document, int from, int to) {
  return textBetween(document, from, to, u"\n");
}

int readerLength(const QTextDocument& document) {
  return readerOffsetOf(document, endPosition(document));
}

int readerOffsetOf(const QTextDocument& document, int position) {
  position = std::clamp(position, 0, endPosition(document));
  int softBreaks = 0;
  for (QTextBlock block = document.begin().next(); block.isValid() && block.position() <= position;
       block = block.next()) {
    if (beginsAtSoftBreak(block)) ++softBreaks;
  }
  return position - softBreaks;
}

int positionOfReaderOffset(const QTextDocument& document, int offset) {
  offset = std::max(offset, 0);
  int softBreaks = 0;
  QTextBlock found = document.begin();
  for (QTextBlock block = found.next(); block.isValid(); block = block.next()) {
    if (beginsAtSoftBreak(block)) ++softBreaks;
    if (block.position() - softBreaks > offset) break;
    found = block;
  }
  // Counted again up to the block found, as the loop may have counted the one after it.
  const int before = readerOffsetOf(document, found.position());
  return std::min(found.position() + (offset - before), endPosition(document));
}

bool beginsAtSoftBreak(const QTextBlock& block) {
  // A paragraph's character format is that of the separator in front of it.
  return block.isValid() && block.position() > 0 &&
         block.charFormat().hasProperty(kSoftBreakProperty);
}

bool isSoftBreakFormat(const QTextCharFormat& format) {
  return format.hasProperty(kSoftBreakProperty);
}

}  // namespace labdesk
