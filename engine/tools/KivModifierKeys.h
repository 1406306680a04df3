#pragma once

#include <Qt>

#include <cstdint>
#include <functional>

// The modifier keys held on the keyboard, as flags in the form the tools and
// the keyboard commands exchange them. On this desktop the command key is Ctrl,
// the option key Alt and the control key Meta, as Qt maps them on a Mac.
class KivModifierKeys {
public:
    enum Flag : std::int64_t {
        Shift = 0x20000,
        Control = 0x40000,
        Option = 0x80000,
        Command = 0x100000,
    };
    using Source = std::function<std::int64_t()>;

    // The flags of Qt's keyboard modifiers.
    static std::int64_t flagsFromQtModifiers(Qt::KeyboardModifiers modifiers);

    // The flags held: the installed source's (the keyboard command manager or
    // a test), else those of the input event being handled (Qt's state of the
    // keyboard as far as its events have been delivered) and those held now.
    static std::int64_t currentFlags();
    static void setSource(Source source);
    static void reset() { setSource(nullptr); }

    static bool isShiftKeyDown() { return (currentFlags() & Shift) != 0; }
    static bool isControlKeyDown() { return (currentFlags() & Control) != 0; }
    static bool isOptionKeyDown() { return (currentFlags() & Option) != 0; }
    static bool isCommandKeyDown() { return (currentFlags() & Command) != 0; }
    // Shift held with no other modifier: a drag's axis lock takes Shift with
    // Option or Command (which have their own meanings) as up.
    static bool isShiftKeyAloneDown() { return currentFlags() == Shift; }

private:
    static Source& source();
};
