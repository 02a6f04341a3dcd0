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

}  // namespace labdesk
