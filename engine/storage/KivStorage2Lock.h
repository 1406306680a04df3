#pragma once

#include "platform/CGRect.h"

#include <optional>

class KivStorage2;

// Holds a pixel buffer's pixels locked in RAM for a scope, so that no return and
// no throw can leave a lock behind: a locked buffer is never swapped out.
//
// The plain form locks even a buffer locked already (the locks nest); the
// unlessLocked form leaves a locked buffer to whoever holds it and locks only a
// free one. A null buffer locks nothing. The buffer must outlive the lock.
class KivStorage2Lock {
public:
    // Overwrite: a write of every pixel (KivStorage2::lockInRAMToOverwrite).
    enum class Access { Read, Write, ReadAndWrite, Overwrite };

    KivStorage2Lock(KivStorage2* storage, Access access);
    KivStorage2Lock(KivStorage2& storage, Access access) : KivStorage2Lock(&storage, access) {}
    static KivStorage2Lock unlessLocked(KivStorage2* storage, Access access);
    static KivStorage2Lock unlessLocked(KivStorage2& storage, Access access) { return unlessLocked(&storage, access); }

    ~KivStorage2Lock() { unlock(); }
    KivStorage2Lock(KivStorage2Lock&& other) noexcept : storage_(other.storage_), written_(other.written_) {
        other.storage_ = nullptr;
    }
    KivStorage2Lock(const KivStorage2Lock&) = delete;
    KivStorage2Lock& operator=(const KivStorage2Lock&) = delete;
    KivStorage2Lock& operator=(KivStorage2Lock&&) = delete;

    // Whether this object holds a lock (it has not been given back yet).
    bool ownsLock() const { return storage_ != nullptr; }
    // Gives the lock back now; later calls and the destructor do nothing.
    void unlock();
    // Says that only the rectangle was written: the unlock then looks at it
    // alone to tell whether the buffer is still clear.
    void setWritten(CGRect rect) { written_ = rect; }

private:
    KivStorage2Lock() = default;

    KivStorage2* storage_ = nullptr;
    std::optional<CGRect> written_;
};
