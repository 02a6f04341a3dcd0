// How a multi-line box's text becomes the editor's paragraphs, and back.
//
// The editor's cost lies in its paragraphs: it lays out a whole paragraph at once, and every
// paragraph it holds costs it far more than a character does. So the box gives it few paragraphs
// of bounded length: short lines share a paragraph, ending in line separators, and a line longer
// than a screenful (the history or the notes run together) is shown as several paragraphs, each
// after the first beginning at a soft break: a paragraph separator with a property of its own
// that stands for no character of the text. Soft breaks fall after a blank where there is one, as
// a wrap would; the text read back, copied or edited never contains them.
#pragma once

#include <QTextCharFormat>
#include <string>
#include <string_view>

class QTextBlock;
class QTextCursor;
class QTextDocument;

namespace labdesk {

// Whether `block` continues the line of the one before it.
bool beginsAtSoftBreak(const QTextBlock& block);

// Whether text typed with this format would be taken for a soft break.
bool isSoftBreakFormat(const QTextCharFormat& format);

// Shows `more` after the editor's text, at the cursor's document's end. When the last
// paragraph's line grows too long, soft breaks go into it.
void appendPiece(QTextCursor& cursor, std::u16string_view more);

// The editor's text as the window class sees it: CR LF between lines, nothing at soft breaks.
std::u16string fromEditorDocument(const QTextDocument& document);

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
