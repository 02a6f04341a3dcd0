// The window's event table.
#include "window/events.h"

#include <array>

namespace labdesk {
namespace {

// The count in the type must grow with each new entry: a shorter list still compiles, and leaves
// bindings with an empty control name and a null handler at the end.
constexpr std::array<ClickBinding, 10> kClickBindings{{
    {"cmd_clear_answer_box", &cmd_pend_exp::cmd_clear_answer_box_Click},
    {"cmd_copy_picture", &cmd_pend_exp::cmd_copy_picture_Click},
    {"cmd_display_note_file", &cmd_pend_exp::cmd_display_note_file_Click},
    {"cmd_displayCumulativeText", &cmd_pend_exp::cmd_displayCumulativeText_Click},
    {"cmd_enter_response", &cmd_pend_exp::cmd_enter_response_Click},
    {"cmd_next_picture", &cmd_pend_exp::cmd_next_picture_Click},
    {"cmd_pend_exp", &cmd_pend_exp::cmd_pend_exp_Click},
    {"cmd_quit", &cmd_pend_exp::cmd_quit_Click},
    {"cmd_save_as_notes", &cmd_pend_exp::cmd_save_as_notes_Click},
    {"cmdNextQuestion", &cmd_pend_exp::cmdNextQuestion_Click},
}};

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const ClickBinding> clickBindings() {
  return kClickBindings;
}

}  // namespace labdesk
