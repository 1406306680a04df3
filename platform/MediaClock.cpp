/*
 * Reads seconds from the steady clock or from a stored manual value, chosen by an atomic flag on
 * each read.
 */
#include "platform/MediaClock.h"

#include "platform/MainTimer.h"

#include <atomic>
#include <chrono>

namespace {

std::atomic<bool> manual{false};
std::atomic<double> manualNow{0.0};

}  // namespace

double MediaClock::now() {
    if (manual.load()) return manualNow.load();
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(sinceEpoch).count();
}

void MediaClock::setManual(double start) {
    // Stored before the flag, so a reader that sees manual mode on finds the new start value.
    manualNow.store(start);
    manual.store(true);
}

bool MediaClock::isManual() {
    return manual.load();
}

void MediaClock::advance(double seconds) {
    if (manual.load() && seconds > 0.0) manualNow.store(manualNow.load() + seconds);
    // Runs on the steady clock too, where the time itself is not moved.
    MainTimer::fireDueTimers();
}

void MediaClock::reset() {
    manual.store(false);
    manualNow.store(0.0);
}
