#pragma once

#include <QPoint>

#include <cstdint>

// Input made by the X server itself (its XTEST extension), as a real mouse and
// keyboard make it: it reaches the program through the window system, queued
// and delivered as the program reads it, with the server's own times and
// keyboard state. Requests are sent at once and not waited for.
class XTestInput {
public:
    XTestInput();
    ~XTestInput();
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;

    // The display and the extension are there.
    bool isValid() const { return fakeMotion_ && fakeButton_ && fakeKey_ && display_; }

    // Moves the pointer to a point of the screen (global coordinates).
    void moveTo(QPoint global);
    // Presses or releases the left button where the pointer is.
    void leftButton(bool press);
    // Presses or releases a key named by its X key symbol (for example "Alt_L", "Control_L", "0").
    bool key(const char* keysym, bool press);
    // Sends what was asked so far to the server.
    void flush();

private:
    using FakeMotion = int (*)(void*, int, int, int, unsigned long);
    using FakeButton = int (*)(void*, unsigned int, int, unsigned long);
    using FakeKey = int (*)(void*, unsigned int, int, unsigned long);

    void* display_ = nullptr;
    void* library_ = nullptr;
    FakeMotion fakeMotion_ = nullptr;
    FakeButton fakeButton_ = nullptr;
    FakeKey fakeKey_ = nullptr;
};
