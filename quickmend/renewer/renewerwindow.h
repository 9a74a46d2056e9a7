#pragma once
// How other programs find the self-updater's window (see platform/windowmessages.h): the launcher, which
// hands over to it, closes only once this window is up.
namespace HLX {

// The class of a dialog window, and the dialog's title.
inline constexpr char RENEWER_WINDOW_CLASS[] = "#32770";
inline constexpr char RENEWER_WINDOW_TITLE[] = "Zarn Patcher Updating";

} // namespace HLX
