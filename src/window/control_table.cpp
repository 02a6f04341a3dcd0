// The window's layout, control by control.
#include "window/control_table.h"

namespace labdesk {
namespace {

using K = ControlKind;

// Each entry gives, in order, name, index, kind, caption, left, top, width, height and tab index,
// then the multi-line and white-background flags, the timer interval and the accessible name;
// fields left out keep their defaults, so no entry has a description or shortcut. Members of a
// control array share a name and differ by index, as txt_parameter 0 to 3 do. The 29 entries other
// than the timer each have their own tab index, 0 to 28 with none skipped; the timer's entry gives
// 15 as its interval in milliseconds.
constexpr std::array<ControlSpec, 30> kControls{{
    {"cmd_clear_answer_box", -1, K::commandButton, u"clear box", 8280, 240, 855, 495, 28},
    {"cmd_copy_picture", -1, K::commandButton, u"copy picture", 1200, 8160, 855, 495, 27},
    {"cmd_next_picture", -1, K::commandButton, u"next picture", 1200, 7560, 855, 495, 25},
    {"tmr_pend_exp", -1, K::timer, u"", 8760, 7560, 0, 0, -1, false, false, 15},
    {"cmd_pend_exp", -1, K::commandButton, u"pend exp", 8640, 7560, 495, 375, 24},
    {"cmd_quit", -1, K::commandButton, u"quit program", 10200, 0, 735, 495, 23},
    {"cmd_display_note_file", -1, K::commandButton, u"display notes", 4440, 240, 975, 495, 22},
    {"cmd_displayCumulativeText", -1, K::commandButton, u"display everything", 3600, 240, 855, 495,
     21},
    {"txt_parameter", 3, K::textBox, u"1", 8205, 8160, 300, 285, 20, false, false, 0,
     u"Parameter 4"},
    {"txt_parameter", 2, K::textBox, u"1", 8205, 7680, 300, 285, 18, false, false, 0,
     u"Parameter 3"},
    {"txt_parameter", 1, K::textBox, u"1", 6720, 8160, 300, 285, 16, false, false, 0,
     u"Parameter 2"},
    {"txt_parameter", 0, K::textBox, u"1", 6720, 7680, 300, 285, 14, false, false, 0,
     u"Parameter 1"},
    {"List1", -1, K::listBox, u"", 3120, 7680, 1695, 840, 12, false, false, 0, u"List"},
    {"cmd_timerTrigger", -1, K::commandButton, u"Trigger Timer", 2400, 7560, 735, 495, 11},
    {"txt_paragraph_goback", -1, K::textBox, u"1", 3120, 240, 495, 495, 9, false, false, 0,
     u"# sentences previous"},
    {"cmd_Make_Paragraph_question", -1, K::commandButton, u"Make Paragraph", 1200, 240, 855, 495,
     8},
    {"cmd_Make_paragraph", -1, K::commandButton, u"Make Paragraph", 7320, 240, 975, 495, 7},
    {"cmd_save_as_notes", -1, K::commandButton, u"Save as Notes", 6480, 240, 855, 495, 6},
    {"Picture2", -1, K::pictureBox, u"", 5640, 6080, 5055, 1375, 5, false, true, 0,
     u"Copied picture"},
    {"Picture1", -1, K::pictureBox, u"", 240, 6080, 5175, 1375, 4, false, true, 0,
     u"Picture and timer circles"},
    {"cmd_enter_response", -1, K::commandButton, u"Enter Response", 5640, 240, 855, 495, 3},
    {"cmdNextQuestion", -1, K::commandButton, u"Next Question / Answer", 240, 0, 975, 735, 2},
    {"txt_answer", -1, K::textBox, u" ", 5640, 720, 5055, 5255, 1, true, false, 0,
     u"Your answer or note"},
    {"txt_question", -1, K::textBox, u"", 240, 720, 5175, 5255, 0, true, false, 0, u"Question"},
    {"lbl_only_if_prompted", -1, K::label, u"click only if prompted", 240, 7560, 855, 495, 26},
    {"lbl_parameter", 3, K::label, u"Parameter 4", 7200, 8160, 900, 195, 19},
    {"lbl_parameter", 2, K::label, u"Parameter 3", 7200, 7680, 1005, 195, 17},
    {"lbl_parameter", 1, K::label, u"Parameter 2", 5640, 8160, 855, 195, 15},
    {"lbl_parameter", 0, K::label, u"Parameter 1", 5640, 7680, 900, 195, 13},
    {"lbl_paragraph_goback", -1, K::label, u"# sentences previous", 2160, 240, 1095, 495, 10},
}};

}  // namespace

// The span views the namespace-scope array itself, which lives for the whole run, so callers may
// keep it; its order is the table's order.
std::span<const ControlSpec> controlTable() {
  return kControls;
}

// A linear search over all 30 entries in which name and index must both match: a lone control is
// found only with -1, and findControl("txt_parameter", 2) gives the box captioned Parameter 3,
// while findControl("txt_parameter", -1) gives null.
const ControlSpec* findControl(std::string_view name, int index) {
  for (const ControlSpec& control : kControls) {
    if (control.name == name && control.index == index) return &control;
  }
  return nullptr;
}

}  // namespace labdesk
