/*
 * Opens its own connection to the X server and finds three XTEST functions at run time. If any of
 * these is absent, moves and button calls do nothing and key returns false. Requests wait in
 * Xlib's buffer until flush, so a caller can queue many moves and send them together.
 */
#include "XTestInput.h"

#include <X11/Xlib.h>

#include <dlfcn.h>

// The extension's client library is loaded by name: only its shared object is
// installed, without headers to build against.
XTestInput::XTestInput() {
    display_ = XOpenDisplay(nullptr);
    library_ = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library_) return;
    fakeMotion_ = reinterpret_cast<FakeMotion>(dlsym(library_, "XTestFakeMotionEvent"));
    fakeButton_ = reinterpret_cast<FakeButton>(dlsym(library_, "XTestFakeButtonEvent"));
    fakeKey_ = reinterpret_cast<FakeKey>(dlsym(library_, "XTestFakeKeyEvent"));
}

XTestInput::~XTestInput() {
    // The display closes before the library is unloaded, because closing it can call a hook that
    // the library registered on it.
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
    if (library_) dlclose(library_);
}

void XTestInput::moveTo(QPoint global) {
    if (!isValid()) return;
    // Screen -1: the screen the pointer is on.
    fakeMotion_(display_, -1, global.x(), global.y(), CurrentTime);
}

void XTestInput::leftButton(bool press) {
    if (!isValid()) return;
    fakeButton_(display_, Button1, press ? True : False, CurrentTime);
}

bool XTestInput::key(const char* keysym, bool press) {
    if (!isValid()) return false;
    const KeySym symbol = XStringToKeysym(keysym);
    if (symbol == NoSymbol) return false;
    // Code 0 means that no key of the current keyboard map gives this symbol, so nothing is sent.
    const KeyCode code = XKeysymToKeycode(static_cast<Display*>(display_), symbol);
    if (code == 0) return false;
    fakeKey_(display_, code, press ? True : False, CurrentTime);
    return true;
}

void XTestInput::flush() {
    if (display_) XFlush(static_cast<Display*>(display_));
}
