#pragma once

#include <memory>

class KivStorage2;

// One in-use count of a pooled scratch buffer (KivAuxStorage) for as long as the
// object lives, so the pool lends the scratch to nobody else meanwhile; no return
// and no throw can leave a count behind. Any other buffer, or none, is simply
// held. Main thread only, like the pool.
class KivAuxStorageUse {
public:
    KivAuxStorageUse() = default;
    // Takes a new count.
    explicit KivAuxStorageUse(std::shared_ptr<KivStorage2> storage);
    // Takes over a count already taken (by the call that lent the buffer).
    static KivAuxStorageUse adopt(std::shared_ptr<KivStorage2> storage);

    ~KivAuxStorageUse() { reset(); }
    KivAuxStorageUse(KivAuxStorageUse&& other) noexcept = default;
    KivAuxStorageUse& operator=(KivAuxStorageUse&& other) noexcept;
    KivAuxStorageUse(const KivAuxStorageUse&) = delete;
    KivAuxStorageUse& operator=(const KivAuxStorageUse&) = delete;

    const std::shared_ptr<KivStorage2>& get() const { return storage_; }
    KivStorage2* operator->() const { return storage_.get(); }
    explicit operator bool() const { return storage_ != nullptr; }

    // Hands the buffer on with its count, which the receiver now gives back.
    [[nodiscard]] std::shared_ptr<KivStorage2> release() { return std::move(storage_); }
    // Gives the count back now.
    void reset();

private:
    std::shared_ptr<KivStorage2> storage_;
};
