/*
 * Creates scratch storages, registering each with the manager only once its fields are set, and
 * lowers their in-use count, which stops at 0.
 */
#include "engine/storage/KivAuxStorage.h"

std::shared_ptr<KivAuxStorage> KivAuxStorage::initWithSize(CGSize size, std::optional<Color> color, int64_t format) {
    std::shared_ptr<KivAuxStorage> storage(new KivAuxStorage());
    storage->initFields(size, std::move(color), format);
    storage->registerWithManager();
    return storage;
}

void KivAuxStorage::auxUnlock() {
    if (auxlockCount_ > 0) --auxlockCount_;
    if (auxlockCount_ == 0) setDirty(true);
}
