// The picture tools: copy picture through the clipboard, and the timer that draws circles.
#include "window/cmd_pend_exp.h"

namespace labdesk {

// Picture1 never has a picture of its own, so the platform leaves the clipboard as it was and
// Picture2 shows whatever picture the clipboard holds. A clipboard that cannot be used raises a
// failure, which the dispatcher reports without ending the program.
void cmd_pend_exp::cmd_copy_picture_Click() {
  platform.putPictureOnClipboard(PictureBox::picture1);
  platform.takePictureFromClipboard(PictureBox::picture2);
}

void cmd_pend_exp::cmd_pend_exp_Click() {
  platform.enableTimer();
}

void cmd_pend_exp::tmr_pend_exp_Timer() {
  platform.beep();
  // Single precision keeps every radius below 500, the half-width of the box's scale.
  const float radius = platform.nextRandom() * 500.0f;
  platform.drawCircle(PictureBox::picture1, 500, 500, radius);
}

}  // namespace labdesk
