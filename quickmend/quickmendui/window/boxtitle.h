#pragma once
// Room for a box's whole title. A box is as wide as its text needs, so a short text left the window
// manager too little frame for the title, which it cut in the middle ("Patc... lete"). The launcher and
// the self-updater widen their boxes by this one rule.
class QMessageBox;

namespace HLX {

// The frame's buttons beside a box's title (menu, minimise, maximise, close), each about two lines wide.
inline constexpr int kTitleFrameButtons = 4;

// Widens box, through the row of its buttons so it grows no taller, to its title in the box's own font in
// bold (the frame's font is not ours to know) plus the frame's buttons. Call it once the buttons are in.
void MakeRoomForTitle(QMessageBox &box);

} // namespace HLX
