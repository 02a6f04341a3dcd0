// The window's event table.
#include "window/events.h"

#include <array>

namespace labdesk {
namespace {

using W = cmd_pend_exp;

constexpr std::array<ClickBinding, 10> kClickBindings{{
    {"cmd_clear_answer_box", &W::cmd_clear_answer_box_Click},
    {"cmd_copy_picture", &W::cmd_copy_picture_Click},
    {"cmd_display_note_file", &W::cmd_display_note_file_Click},
    {"cmd_displayCumulativeText", &W::cmd_displayCumulativeText_Click},
    {"cmd_enter_response", &W::cmd_enter_response_Click},
    {"cmd_next_picture", &W::cmd_next_picture_Click},
    {"cmd_pend_exp", &W::cmd_pend_exp_Click},
    {"cmd_quit", &W::cmd_quit_Click},
    {"cmd_save_as_notes", &W::cmd_save_as_notes_Click},
    {"cmdNextQuestion", &W::cmdNextQuestion_Click},
}};

}  // namespace

std::span<const ClickBinding> clickBindings() {
  return kClickBindings;
}

}  // namespace labdesk
