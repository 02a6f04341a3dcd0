// Saving and showing notes.
#include "window/cmd_pend_exp.h"

namespace labdesk {

void cmd_pend_exp::cmd_save_as_notes_Click() {}      // stub
void cmd_pend_exp::cmd_display_note_file_Click() {}  // stub

}  // namespace labdesk
