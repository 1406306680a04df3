#pragma once

// The monotonic clock of input samples and main-thread timers, in seconds from
// an arbitrary origin (the stand-in for the media time that touch timestamps
// share). In the program it reads the steady clock; tests switch it to a manual
// clock that moves only when they advance it, so nothing waits on wall time.
class MediaClock {
public:
    // The current time in seconds.
    static double now();

    // Switches to a manual clock reading `start`; for tests.
    static void setManual(double start = 0.0);
    static bool isManual();
    // Moves the manual clock forward by `seconds`, then runs the main timers
    // that fell due (MainTimer::fireDueTimers). Main thread only.
    static void advance(double seconds);
    // Back to the steady clock; for tests.
    static void reset();

private:
    MediaClock() = delete;
};
