// How a multi-line box's text becomes the editor's paragraphs, and back.
//
// The editor's cost lies in its paragraphs: it lays out a whole paragraph at once, and every
// paragraph it holds costs it far more than a character does. So the box gives it few paragraphs
// of bounded length: short lines share a paragraph, ending in line separators, and a line longer
// than a screenful (the history or the notes run together) is shown as several paragraphs, each
// after the first beginning at a soft break: a paragraph separator with a property of its own
// that stands for no character of the text. Soft breaks fall after a blank where there is one, as
// a wrap would; the text read back, copied or edited never contains them. Text typed or pasted
// is laid out in paragraphs of at most 512 characters, broken where the box wraps its rows, and a
// paragraph an edit makes longer than that is laid out again so, since the paragraph typed in is
// laid out on every key. After every edit the breaks of the lines it touched move to where those
// lines wrap now, so that a row ends only where it would without them.
//
// A paragraph shown by an append records where in the box's text it begins (its user state), so
// that the box can read back an edited text from the paragraphs edited alone.
//
// The paragraph typed in is kept shorter still, as the editor lays it out and paints it again on
// every key: it is broken where the box wraps it, so that the soft breaks show nowhere until the
// box changes width.
#pragma once

#include <QTextCharFormat>
#include <QtGlobal>
#include <string>
#include <string_view>
#include <vector>

class QTextBlock;
class QTextCursor;
class QTextDocument;

namespace labdesk {

// Whether `block` continues the line of the one before it.
bool beginsAtSoftBreak(const QTextBlock& block);

// Whether text typed with this format would be taken for a soft break.
bool isSoftBreakFormat(const QTextCharFormat& format);

// Shows `more` at the end of the cursor's paragraph, and leaves the cursor after it. When the
// paragraph's line grows too long, soft breaks go into it. `moreOffset` is where `more` begins in
// the box's text, -1 when not known.
void appendPiece(QTextCursor& cursor, std::u16string_view more, qsizetype moreOffset = -1);
// The same for characters below U+0100 given a byte each, as a text's blocks keep them: they are
// not widened first.
void appendPiece(QTextCursor& cursor, std::string_view oneByteCharacters,
                 qsizetype moreOffset = -1);

// Puts `inserted` (line breaks as CR LF, CR, LF or line separators) in place of the cursor's
// selection and lays the cursor's paragraph out again as appended text is, with soft breaks where
// it grows too long. The cursor ends after what was inserted. One edit, undone at once.
void insertInParagraphs(QTextCursor& cursor, std::u16string_view inserted);

// After an edit from `from` to `to` (positions as the document is now), moves the soft breaks of
// the lines it touched to where the box wraps those lines, so that every row ends where it would
// in a box holding each line as one paragraph. The moves are joined to the edit before them, so
// that an undo takes them back with it. Rows past editor position `through` (-1: no bound) are
// followed only while the line wraps otherwise than before. False when every break was in place.
bool keepSoftBreaksAtWraps(QTextDocument& document, int from, int to, int through = -1);

// The editor position of the first paragraph from `first` to `last` whose soft break in front is
// not where the box wraps its line, -1 when there is none.
int firstSoftBreakOffRows(const QTextBlock& first, const QTextBlock& last);

// Widens the span of positions from `from` to `to` (none while from < 0) by an edit at `at` that
// removed `removed` characters and added `added`, positions as the document is after the edit:
// what lay after the edit moves with it, and what it removed is gone.
void widenBy(int& from, int& to, int at, int removed, int added);

// Whether an edit has made `block` longer than the box leaves an edited paragraph.
bool isLongerThanAParagraph(const QTextBlock& block);

// Whether `typed` characters typed into `block` will make keepTypedParagraphShort break it.
bool mayBreakWhereItWraps(const QTextBlock& block, qsizetype typed);

// While one lives, the edits made move soft breaks alone: the box's text stays as it was, so
// nothing changed is told to a screen reader.
class SoftBreaksOnly {
 public:
  SoftBreaksOnly() { ++depth_; }
  ~SoftBreaksOnly() { --depth_; }
  SoftBreaksOnly(const SoftBreaksOnly&) = delete;
  SoftBreaksOnly& operator=(const SoftBreaksOnly&) = delete;
  static bool active() { return depth_ > 0; }

 private:
  static inline int depth_ = 0;
};

// Keeps the paragraph the cursor has typed in short: where the box wraps its lines now, soft breaks
// make the cursor's line a paragraph of its own and gather the other lines into paragraphs of at
// most 512 characters, so that nothing shown moves. A paragraph that cannot be broken so (not
// laid out, or one line longer than that) is laid out again as insertInParagraphs does once it is
// longer than 512 characters. One edit, undone at once.
enum class TypedParagraph { leftAsItWas, brokenWhereItWraps, laidOutAgain };
TypedParagraph keepTypedParagraphShort(QTextCursor& cursor);

// The editor's text as the window class sees it: CR LF between lines, nothing at soft breaks.
std::u16string fromEditorDocument(const QTextDocument& document);

// The same for the paragraphs from `first` up to `end` (an invalid block: to the document's end),
// without the line break in front of `first`. With `starts`, also where each paragraph read
// begins in the text returned.
std::u16string fromEditorBlocks(const QTextBlock& first, const QTextBlock& end,
                                std::vector<std::size_t>* starts = nullptr);

// Where the paragraph begins in the box's text as it was shown by appends, when it was not made
// by an edit since; -1 when not known.
int sourceOffset(const QTextBlock& block);
// Records where the paragraph begins in the box's text (-1: not known).
void setSourceOffset(QTextBlock block, qsizetype offset);
// Moves where every paragraph begins in the box's text by `by`, at no cost per paragraph.
void moveSourceOffsets(QTextDocument& document, qsizetype by);

// The box's text as a reader takes it in (a screen reader, a copy): '\n' between lines, nothing
// at soft breaks. Offsets count its characters; positions are the editor's.

// The part of that text shown from editor position `from` to `to`.
std::u16string readerText(const QTextDocument& document, int from, int to);
// The length of the whole text.
int readerLength(const QTextDocument& document);
// The offset of the character at editor position `position` (a soft break's own position and the
// position after it have the same offset).
int readerOffsetOf(const QTextDocument& document, int position);
// The editor position of the character at `offset`, clamped to the text.
int positionOfReaderOffset(const QTextDocument& document, int offset);

}  // namespace labdesk
