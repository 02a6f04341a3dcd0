// What assistive technology reads of the student's window: the boxes as the box layer reads them,
// the caption buttons and picture boxes as they read themselves, and the main window as a frame.
#pragma once

namespace labdesk {

// Gives the boxes, the caption buttons and the picture boxes their interfaces, and the main window
// the role of a frame; has the boxes' text events told in the box's own text (readerTextEvent);
// idempotent.
void installAccessibleInterfaces();

}  // namespace labdesk
