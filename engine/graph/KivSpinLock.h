#pragma once

#include <atomic>

// A lock held for a few instructions among threads that each have a processor
// of their own, such as the helpers of one piece of a band runner handing out
// steps. A waiter spins instead of sleeping in the kernel: on a virtual machine
// a sleeping thread's wake-up takes tens of microseconds, many times the hold.
// A waiter that has spun a while yields its processor between looks, in case
// the holder lost its own. Meets BasicLockable, for std::lock_guard.
class KivSpinLock {
public:
    // Looks at the lock this many times before it starts yielding between looks.
    static constexpr int kSpinsBeforeYielding = 2000;

    KivSpinLock() = default;
    KivSpinLock(const KivSpinLock&) = delete;
    KivSpinLock& operator=(const KivSpinLock&) = delete;

    void lock() {
        if (!held_.exchange(true, std::memory_order_acquire)) return;
        waitAndLock();
    }
    void unlock() { held_.store(false, std::memory_order_release); }

private:
    void waitAndLock();

    std::atomic<bool> held_{false};
};
