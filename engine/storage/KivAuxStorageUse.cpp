/*
 * Ties one in-use count of a scratch to an object's life: the constructor raises it, adopt takes
 * over one already raised, and reset lowers it.
 */
#include "engine/storage/KivAuxStorageUse.h"

#include "engine/storage/KivAuxStorage.h"

namespace {

// The isAux test must come first, since static_cast itself checks nothing; null and ordinary
// storages give null and are never counted.
KivAuxStorage* asAux(const std::shared_ptr<KivStorage2>& storage) {
    return storage && storage->isAux() ? static_cast<KivAuxStorage*>(storage.get()) : nullptr;
}

}  // namespace

KivAuxStorageUse::KivAuxStorageUse(std::shared_ptr<KivStorage2> storage) : storage_(std::move(storage)) {
    if (KivAuxStorage* aux = asAux(storage_)) aux->auxLock();
}

KivAuxStorageUse KivAuxStorageUse::adopt(std::shared_ptr<KivStorage2> storage) {
    KivAuxStorageUse use;
    use.storage_ = std::move(storage);
    return use;
}

KivAuxStorageUse& KivAuxStorageUse::operator=(KivAuxStorageUse&& other) noexcept {
    if (this != &other) {
        // The count held so far is given back before the other's buffer moves in.
        reset();
        storage_ = std::move(other.storage_);
    }
    return *this;
}

void KivAuxStorageUse::reset() {
    const std::shared_ptr<KivStorage2> storage = std::move(storage_);
    storage_.reset();
    if (KivAuxStorage* aux = asAux(storage)) aux->auxUnlock();
}
