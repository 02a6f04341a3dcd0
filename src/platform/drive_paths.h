// Where the program's Windows paths ("z:\izerevad\...") land on this host: a path X:\a\b maps to
// <data root>/x/a/b, one folder per drive letter, lower-case, backslashes made slashes, names
// otherwise unchanged and encoded as UTF-8. The only place that knows the host's file layout.
#pragma once

#include <string>
#include <string_view>

namespace labdesk {

// $XDG_DATA_HOME/labdesk/drives, or ~/.local/share/labdesk/drives.
std::string defaultDataRoot();

// The folder of the program's own state: $XDG_STATE_HOME/labdesk, or ~/.local/state/labdesk.
std::string defaultStateFolder();

std::string mapWindowsPath(std::u16string_view windowsPath, std::string_view dataRoot);

}  // namespace labdesk
