// The labdesk icon that the window and the dialogs carry.
#pragma once

#include <QIcon>

namespace labdesk {

// The desktop theme's "labdesk" icon; where the theme has none, the icon files installed with
// the program (share/icons/hicolor beside its bin folder; the build tree mirrors them).
QIcon labdeskIcon();

}  // namespace labdesk
