// Which control event runs which handler of the window class.
#pragma once

#include <span>
#include <string_view>

#include "window/cmd_pend_exp.h"

namespace labdesk {

using Handler = void (cmd_pend_exp::*)();

struct ClickBinding {
  std::string_view control;
  Handler handler;
};

// Buttons with a Click handler; every other control is inert.
std::span<const ClickBinding> clickBindings();

inline constexpr Handler kTimerHandler = &cmd_pend_exp::tmr_pend_exp_Timer;
inline constexpr Handler kLoadHandler = &cmd_pend_exp::Form_Load;
// The window's close control.
inline constexpr Handler kUnloadHandler = &cmd_pend_exp::Form_Unload;
// At most a second after the student typed in the answer box.
inline constexpr Handler kTypingPausedHandler = &cmd_pend_exp::keepDraft;
// When the drafts folder found a problem in the background.
inline constexpr Handler kDraftProblemHandler = &cmd_pend_exp::reportDraftProblem;

}  // namespace labdesk
