#pragma once

class QWindow;

// Asks the window system to give `window` the keyboard.
//
// Under a window manager this is Qt's own request, and the manager decides.
// On an X display without one the program is all there is to move the
// keyboard, and Qt's request can come to nothing: it carries the time of the
// last event the program saw, and the X server ignores a focus change older
// than its last one. Unmapping a window that had the keyboard is such a
// change (the focus falls back to the root window, stamped with the server's
// time), so after an alert closed by the program, not by a key or a click, the
// window asking for the keyboard back never got it and took no keys until it
// was clicked. There the focus is set "now" instead: at once for a window on
// the screen, at its first exposure for one just shown.
void giveKeyboardFocus(QWindow* window);

// The display's part alone, for a window on the screen, and only on an X
// display without a window manager: the window system's keyboard focus, leaving Qt's active window as it is.
// A menu open over `window` keeps the keyboard (it grabs it) but closes when
// the window under it loses the focus, as it does when an alert that had the
// keyboard goes away. False where nothing was done.
bool giveKeyboardFocusWithoutWindowManager(QWindow* window);
