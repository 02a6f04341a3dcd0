// The boxes' paragraphs: short lines packed together, long lines broken softly, and the text read
// back without the breaks.
#include "boxes/box_paragraphs.h"

#include <QFontMetricsF>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QVariant>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "text/unit_search.h"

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

// The first character from `at` on where a line or a paragraph may end, else `end`.
const char16_t* nextLineOrParagraphEnd(const char16_t* at, const char16_t* end) {
  constexpr std::uint16_t kFirstAbove = u'\u2029' - u'\x0e';
  return firstWhere<EightUnits>(
      at, end, [](EightUnits units) { return (units - std::uint16_t{0x0e}) >= kFirstAbove; },
      mayEndLineOrParagraph);
}

// The same among characters kept a byte each, where only CR and LF end a line.
const char* nextLineOrParagraphEnd(const char* at, const char* end) {
  return firstWhere<SixteenBytes>(
      at, end,
      [](SixteenBytes bytes) {
        return (bytes == std::uint8_t{'\r'}) | (bytes == std::uint8_t{'\n'});
      },
      [](char byte) { return byte == '\r' || byte == '\n'; });
}

void appendCharacters(QString& text, const char16_t* from, const char16_t* to) {
  text.append(reinterpret_cast<const QChar*>(from), to - from);
}
void appendCharacters(QString& text, const char* from, const char* to) {
  text.append(QLatin1StringView(from, to - from));
}

// `more` laid out after `lastParagraph`, the text of the editor's last paragraph. CR LF, a lone
// CR and a lone LF each break the line, as the editor has always shown them: with a line
// separator while the paragraph is short, else by ending it. The layout depends on the text
// alone, so a text shown in one piece and one shown by appends are laid out alike.
// `more` is UTF-16, or characters below U+0100 kept a byte each, as a text's blocks hold them.
template <class Character>
EditorText layOut(const QString& lastParagraph, std::basic_string_view<Character> more,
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
  const auto append = [&](const Character* from, const Character* to) {
    appendCharacters(result.text, from, to);
  };

  const Character* const end = more.data() + more.size();
  const Character* run = more.data();
  for (const Character* at = run; (at = nextLineOrParagraphEnd(at, end)) != end; ++at) {
    const auto character = static_cast<char16_t>(static_cast<std::make_unsigned_t<Character>>(*at));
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
    // The editor copies what it is given into its own text: a view of the laid out text is enough.
    if (start > from) {
      cursor.insertText(QString::fromRawData(laidOut.text.constData() + from, start - from), plain);
    }
    cursor.insertBlock(paragraph, softBreak);
    from = start;
  }
  if (from < laidOut.text.size()) {
    cursor.insertText(
        QString::fromRawData(laidOut.text.constData() + from, laidOut.text.size() - from), plain);
  }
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

// What the box lays a paragraph's rows out with, as its document layout does.
struct RowShape {
  QFont font;
  QTextOption option;
  qreal width = 0;  // none known, and no rows, while not above 0
};

RowShape rowShapeOf(const QTextDocument& document) {
  RowShape shape{document.defaultFont(), document.defaultTextOption(), 0};
  // The width the layout gives every row, read from a row it laid out; a box never sized gives its
  // rows no bound.
  const QTextBlock first = document.begin();
  if (auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document.documentLayout())) {
    layout->ensureBlockLayout(first);
  }
  if (const QTextLayout* rows = first.layout(); rows != nullptr && rows->lineCount() > 0) {
    const qreal width = rows->lineAt(0).width();
    if (width < (1 << 20)) shape.width = width;
  }
  if (shape.option.wrapMode() == QTextOption::NoWrap) shape.width = 0;
  return shape;
}

// Whether a soft break may go before `text[at]`: not at either end, not next to a line separator
// (the break would show as an empty row) and not inside a character.
bool maySoftBreakAt(QStringView text, qsizetype at) {
  return at > 0 && at < text.size() && text[at - 1] != QChar::LineSeparator &&
         text[at] != QChar::LineSeparator && !text[at].isLowSurrogate() && !text[at].isMark();
}

// Where the rows after the first begin when `text` is laid out from the start of a row.
std::vector<qsizetype> rowStarts(QStringView text, const RowShape& shape) {
  QTextLayout layout(text.toString(), shape.font);
  layout.setTextOption(shape.option);
  layout.setCacheEnabled(false);
  std::vector<qsizetype> starts;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(shape.width);
    if (line.lineNumber() > 0) starts.push_back(line.textStart());
  }
  layout.endLayout();
  return starts;
}

// The row starts that `text` from `from` (the start of a row) up to `to` has, laid out a few
// thousand characters at a time, so that a line of megabytes is never laid out whole. A row whose
// end lies past what was laid out may end otherwise, so the last row of each part is laid out
// again with the next.
std::vector<qsizetype> rowStartsBetween(const QString& text, qsizetype from, qsizetype to,
                                        const RowShape& shape) {
  std::vector<qsizetype> starts;
  qsizetype part = 4096;
  for (qsizetype laidFrom = from;;) {
    const qsizetype end = std::min(to, laidFrom + part);
    std::vector<qsizetype> found =
        rowStarts(QStringView(text).sliced(laidFrom, end - laidFrom), shape);
    if (end != to && !found.empty()) found.pop_back();
    for (const qsizetype start : found) starts.push_back(laidFrom + start);
    if (end == to) return starts;
    if (found.empty()) {
      part *= 2;
    } else {
      laidFrom += found.back();
    }
  }
}

// Soft breaks for `text`, paragraphs ended by '\n' or the other paragraph ends, each beginning
// at the start of a row: at row starts, no paragraph longer than `longest` where a row start
// allows.
std::vector<qsizetype> breaksAtRows(const QString& text, const RowShape& shape, qsizetype longest) {
  std::vector<qsizetype> breaks;
  for (qsizetype from = 0; from <= text.size();) {
    qsizetype to = from;
    while (to < text.size() && text[to] != u'\n' && text[to] != QChar::ParagraphSeparator &&
           text[to] != QChar(0xFDD0) && text[to] != QChar(0xFDD1)) {
      ++to;
    }
    if (to - from > longest) {
      std::vector<qsizetype> rows = rowStartsBetween(text, from, to, shape);
      std::erase_if(rows, [&](qsizetype at) { return !maySoftBreakAt(text, at); });
      for (qsizetype start = from; to - start > longest;) {
        const auto after = std::upper_bound(rows.begin(), rows.end(), start + longest);
        qsizetype next = -1;
        if (after != rows.begin() && *(after - 1) > start) {
          next = *(after - 1);
        } else if (after != rows.end()) {
          next = *after;
        } else {
          break;
        }
        breaks.push_back(next);
        start = next;
      }
    }
    from = to + 1;
  }
  return breaks;
}

}  // namespace

namespace {

template <class Character>
void appendPieceOf(QTextCursor& cursor, std::basic_string_view<Character> more,
                   qsizetype moreOffset) {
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

}  // namespace

void appendPiece(QTextCursor& cursor, std::u16string_view more, qsizetype moreOffset) {
  appendPieceOf(cursor, more, moreOffset);
}

void appendPiece(QTextCursor& cursor, std::string_view oneByteCharacters, qsizetype moreOffset) {
  appendPieceOf(cursor, oneByteCharacters, moreOffset);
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
  EditorText laidOut =
      layOut(QString(),
             std::u16string_view(reinterpret_cast<const char16_t*>(whole.constData()),
                                 static_cast<std::size_t>(whole.size())),
             kLongestEditedParagraph);
  // Where the box's width is known, the breaks go where its rows begin, so that none shows.
  if (const RowShape shape = rowShapeOf(*cursor.document()); shape.width > 0) {
    laidOut.softBreaks = breaksAtRows(laidOut.text, shape, kLongestEditedParagraph);
  }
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

void widenBy(int& from, int& to, int at, int removed, int added) {
  if (from < 0) {
    from = at;
    to = at + added;
    return;
  }
  const int movedTo = to >= at + removed ? to + added - removed : at + added;
  from = std::min(from, at);
  to = std::max(movedTo, at + added);
}

bool isLongerThanAParagraph(const QTextBlock& block) {
  return block.length() - 1 > kLongestEditedParagraph;
}

namespace {

// Whether a soft break may go at the start of line `line` of `block` as laid out: where the box
// wraps the line, after a blank or, in a word longer than a line, inside it. A line begun by a
// line separator is no wrap, and a soft break next to one would show as an empty line.
bool breaksWhereItWraps(const QString& text, const QTextLayout& layout, int line) {
  return maySoftBreakAt(text, layout.lineAt(line).textStart());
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

// Whether the last row of `before` (a paragraph beginning at the start of a row) ends where the
// box would end it with the text of `after`, which continues its line, following on that row:
// what begins `after` does not fit there.
bool endsWhereItWraps(const QTextBlock& before, const QTextBlock& after, const RowShape& shape) {
  const QString beforeText = before.text();
  const QString afterText = after.text();
  if (beforeText.isEmpty() || afterText.isEmpty() ||
      !maySoftBreakAt(QString(beforeText.back()) + afterText.front(), 1)) {
    return false;
  }
  if (auto* layout = qobject_cast<QPlainTextDocumentLayout*>(before.document()->documentLayout())) {
    // Looked at next to an edit or on view, the paragraph is painted next: the glyphs shaped to
    // lay it out are kept for that.
    if (before.layout() != nullptr && before.layout()->lineCount() == 0) {
      before.layout()->setCacheEnabled(true);
    }
    layout->ensureBlockLayout(before);
  }
  const QTextLayout* layout = before.layout();
  if (layout == nullptr || layout->lineCount() == 0) return false;
  const QTextLine last = layout->lineAt(layout->lineCount() - 1);
  const qsizetype lastRow = beforeText.size() - last.textStart();
  // Most often the first word after the break is plainly too wide for what is left of the row;
  // a row ended inside a word, or one with room to spare, is laid out with what follows.
  const QStringView start = QStringView(afterText).first(std::min<qsizetype>(afterText.size(), 64));
  if (isBlank(beforeText.back())) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, start.toString());
    qsizetype word = std::max<qsizetype>(finder.toNextBoundary(), 1);
    while (word > 1 && isBlank(start[word - 1])) --word;
    const qreal room = shape.width - last.horizontalAdvance();
    const QFontMetricsF metrics(shape.font);
    const qreal wordWidth = metrics.horizontalAdvance(start.first(word).toString());
    if (wordWidth > room + 1) return true;
    // As plainly, a word that fits with a blank and a few pixels to spare joins the row, whether
    // or not the row's one trailing blank counts in its advance; after a row moved down, the
    // next one most often has room so.
    const bool oneBlank = beforeText.back() == u' ' &&
                          (beforeText.size() < 2 || !isBlank(beforeText[beforeText.size() - 2]));
    if (oneBlank && wordWidth + metrics.horizontalAdvance(u' ') + 3 < room) return false;
  }
  QString joined = beforeText.sliced(last.textStart());
  joined += QStringView(afterText).first(std::min<qsizetype>(afterText.size(), lastRow + 64));
  QTextLayout probe(joined, shape.font);
  probe.setTextOption(shape.option);
  probe.setCacheEnabled(false);
  probe.beginLayout();
  QTextLine row = probe.createLine();
  row.setLineWidth(shape.width);
  probe.endLayout();
  return row.textLength() == lastRow;
}

// Aligns the soft breaks of the line that the paragraphs from `edited` to `lastEdited` belong to,
// `edited` beginning at the start of a row or continuing the paragraph before it, which does. A
// break that is not where the line wraps goes to the start of the last row of the paragraph
// before it, a row start as the box lays that paragraph out (and that paragraph, one row alone,
// joins the next): the paragraph after it then begins a row, and the break after that is looked
// at next. The editor lays out each paragraph changed so, as it would to show it. Past the edit,
// the first break in its place ends the work: from there on the line wraps as before; past
// `through` (unless -1) the breaks are left to be aligned when they come into view.
bool alignLine(QTextDocument& document, const QTextBlock& edited, const QTextBlock& lastEdited,
               const RowShape& shape, int through) {
  auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document.documentLayout());
  if (layout == nullptr) return false;
  QTextCursor editEnd(&document);
  editEnd.setPosition(lastEdited.position() + lastEdited.length() - 1);
  QTextCursor cursor(&document);
  bool moved = false;
  for (QTextBlock block = beginsAtSoftBreak(edited) ? edited : edited.next();
       beginsAtSoftBreak(block);) {
    const bool pastEdit = block.position() > editEnd.position();
    if (pastEdit && through >= 0 && block.position() > through) break;
    const QTextBlock before = block.previous();
    if (endsWhereItWraps(before, block, shape)) {
      if (pastEdit) break;
      block = block.next();
      continue;
    }
    if (!moved) cursor.joinPreviousEditBlock();
    moved = true;
    layout->ensureBlockLayout(before);
    const QTextLayout& rows = *before.layout();
    const int lastRow = rows.lineCount() > 1 ? rows.lineAt(rows.lineCount() - 1).textStart() : 0;
    const bool atLastRow = lastRow > 0 && maySoftBreakAt(before.text(), lastRow);
    const int beforeStart = before.position();
    const int separator = block.position() - 1;
    cursor.setPosition(separator);
    cursor.setPosition(separator + 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    if (atLastRow) {
      cursor.setPosition(beforeStart + lastRow);
      cursor.insertBlock(cursor.blockFormat(), softBreakFormat());
      block = document.findBlock(beforeStart + lastRow + 1).next();
    } else {
      block = document.findBlock(beforeStart).next();
    }
  }
  if (moved) cursor.endEditBlock();
  return moved;
}

}  // namespace

bool keepSoftBreaksAtWraps(QTextDocument& document, int from, int to, int through) {
  const RowShape shape = rowShapeOf(document);
  if (shape.width <= 0) return false;
  QTextCursor end(&document);
  end.setPosition(std::clamp(std::max(from, to), 0, document.characterCount() - 1));
  const QTextBlock first = document.findBlock(std::clamp(from, 0, document.characterCount() - 1));
  if (!first.isValid()) return false;
  // The lines between the first and the last an edit touched were laid out at their rows whole.
  QTextBlock lineEnd = first;
  while (lineEnd.next().isValid() && beginsAtSoftBreak(lineEnd.next()) && lineEnd != end.block()) {
    lineEnd = lineEnd.next();
  }
  bool moved = alignLine(document, first, lineEnd, shape, through);
  if (lineEnd != end.block())
    moved |= alignLine(document, end.block(), end.block(), shape, through);
  return moved;
}

int firstSoftBreakOffRows(const QTextBlock& first, const QTextBlock& last) {
  const RowShape shape = rowShapeOf(*first.document());
  if (shape.width <= 0) return -1;
  for (QTextBlock block = first; block.isValid(); block = block.next()) {
    if (beginsAtSoftBreak(block) && !endsWhereItWraps(block.previous(), block, shape)) {
      return block.position();
    }
    if (block == last) break;
  }
  return -1;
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
