#pragma once

#include "engine/storage/KivStorage2.h"

// A pooled scratch buffer of the storage manager, lent with an in-use count:
// the borrower auxLocks it while using it and auxUnlocks it afterwards.
class KivAuxStorage : public KivStorage2 {
public:
    static std::shared_ptr<KivAuxStorage> initWithSize(CGSize size, std::optional<Color> color, int64_t format);

    void auxLock() { ++auxlockCount_; }
    // Lowers the count; at 0 the buffer is marked dirty.
    void auxUnlock();
    bool isAuxLocked() const override { return auxlockCount_ > 0; }
    bool isAux() const override { return true; }

    bool otherSizeStorage() const { return otherSizeStorage_; }
    void setOtherSizeStorage(bool value) { otherSizeStorage_ = value; }
    // Lent from the pool of scratches kept in RAM, which CPU loops write.
    bool keptInRAM() const { return keptInRAM_; }
    void setKeptInRAM(bool value) { keptInRAM_ = value; }
    int32_t auxlockCount() const { return auxlockCount_; }
    void setAuxlockCount(int32_t value) { auxlockCount_ = value; }

private:
    KivAuxStorage() = default;

    bool otherSizeStorage_ = false;
    bool keptInRAM_ = false;
    int32_t auxlockCount_ = 0;
};
