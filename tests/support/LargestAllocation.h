#pragma once

#include <atomic>
#include <cstddef>

// The largest single heap block asked for, on any thread, while an instance
// lives: what a reader given small hostile data claims before it refuses it.
// The address sanitizer's allocator reports every allocation (realloc included)
// to a hook; the test build always runs with it, and `available` says whether
// this build does.
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

class LargestAllocation {
public:
    LargestAllocation() {
        installed();
        largest().store(0);
        watching().fetch_add(1);
    }
    ~LargestAllocation() { watching().fetch_sub(1); }
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;

    static bool available() { return installed(); }
    std::size_t bytes() const { return largest().load(); }

private:
    static std::atomic<std::size_t>& largest() {
        static std::atomic<std::size_t> value{0};
        return value;
    }
    static std::atomic<int>& watching() {
        static std::atomic<int> value{0};
        return value;
    }
    static void record(const volatile void*, std::size_t size) {
        if (watching().load(std::memory_order_relaxed) == 0) return;
        std::size_t seen = largest().load(std::memory_order_relaxed);
        while (size > seen && !largest().compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
        }
    }
    static void ignore(const volatile void*) {}
    static bool installed() {
#if defined(__SANITIZE_ADDRESS__)
        static const bool done = __sanitizer_install_malloc_and_free_hooks(&record, &ignore) != 0;
        return done;
#else
        return false;
#endif
    }
};
