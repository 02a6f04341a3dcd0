// The window's 30 controls, in creation order, as one table that the desktop builds its widgets
// from. Positions and sizes are in twips from the top-left corner of the client area.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace labdesk {

inline constexpr std::u16string_view kWindowTitle = u"Form1";
inline constexpr int kClientWidthTwips = 10875;
inline constexpr int kClientHeightTwips = 8595;

enum class ControlKind { commandButton, textBox, label, listBox, pictureBox, timer };

struct ControlSpec {
  std::string_view name;  // e.g. "txt_parameter"
  int index = -1;         // member of a control array, or -1
  ControlKind kind;
  std::u16string_view caption = {};  // caption, or a text box's initial text
  int left = 0, top = 0;             // twips
  int width = 0, height = 0;         // twips; the timer has no size
  int tabIndex = -1;                 // keyboard focus order; -1 for the timer
  bool multiLine = false;            // text boxes: multi-line, vertical scroll bar, Arial 9.75 pt
  bool whiteBackground = false;      // picture boxes
  int timerIntervalMs = 0;           // the timer: interval; it starts disabled
  // What the control is for, for assistive technology (its caption where it has one).
  std::u16string_view accessibleName = {};
  // What the control does, for its tooltip and for assistive technology.
  std::u16string_view description = {};
  // The keys that press a button from anywhere in the window, in the toolkit's portable form
  // ("Ctrl+Return"); empty for none. Captions never show them.
  std::string_view shortcut = {};
};

std::span<const ControlSpec> controlTable();

}  // namespace labdesk
