// Telling a Wayland compositor that a toplevel is a dialog of its parent.
//
// xdg-shell links a toplevel to its parent and says nothing more about it.
// GNOME's compositor places the dialogs it knows centred over their parent,
// and plain windows wherever there is room; on Wayland it learns that a
// window is a dialog only through its own protocol (gtk_shell1), where the
// one kind of dialog there is a modal one. So an owned window is introduced
// to it as a modal dialog of its parent; one that is not modal is declared
// modeless again as soon as the compositor has placed it (once its first
// frame is on the screen), and stays where it was put. Elsewhere (other
// compositors, X11) this does nothing.
//
// The work is done by a module of the program's own, libzor-wayland-dialogs.so
// (wayland_dialogs_module.cpp), loaded the first time a window is introduced
// on the Wayland platform: the toolkit's Wayland client library that it links
// is then already loaded by the platform, where linking the program with it
// would load and relocate it at every start.
#pragma once

class QWindow;

namespace zor::host {

// Introduces the toplevel of `window`, shown a moment ago and not yet on the
// screen (its first frame not yet committed), as a dialog of its parent:
// modal for good, or only until it has been placed. Call it each time the
// window is shown: each showing makes a new toplevel.
void IntroduceAsDialog(QWindow *window, bool modal);

} // namespace zor::host
