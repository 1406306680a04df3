#include "engine/graph/KivSpinLock.h"

#include "engine/graph/KivBandRunner.h"

#include <thread>

void KivSpinLock::waitAndLock() {
    for (int looks = 0;;) {
        // Only reads while the lock is held, so that the holder's line is not taken from it.
        while (held_.load(std::memory_order_relaxed)) {
            if (looks < kSpinsBeforeYielding) {
                ++looks;
                KivBandRunner::relax();
            } else {
                std::this_thread::yield();
            }
        }
        if (!held_.exchange(true, std::memory_order_acquire)) return;
    }
}
