/*
 * Turns an access kind into the matching RAM lock call on a pixel buffer and pairs it with one
 * unlock, which passes on the written rectangle if one was set.
 */
#include "engine/storage/KivStorage2Lock.h"

#include "engine/storage/KivStorage2.h"

namespace {

void lock(KivStorage2& storage, KivStorage2Lock::Access access) {
    switch (access) {
    case KivStorage2Lock::Access::Read: storage.lockInRAMToRead(); break;
    case KivStorage2Lock::Access::Write: storage.lockInRAMToWrite(); break;
    case KivStorage2Lock::Access::ReadAndWrite: storage.lockInRAMToReadAndWrite(); break;
    case KivStorage2Lock::Access::Overwrite: storage.lockInRAMToOverwrite(); break;
    }
}

}  // namespace

KivStorage2Lock::KivStorage2Lock(KivStorage2* storage, Access access) : storage_(storage) {
    if (storage_) lock(*storage_, access);
}

KivStorage2Lock KivStorage2Lock::unlessLocked(KivStorage2* storage, Access access) {
    if (!storage || storage->isLocked()) return KivStorage2Lock();
    return KivStorage2Lock(storage, access);
}

void KivStorage2Lock::unlock() {
    if (!storage_) return;
    KivStorage2* storage = storage_;
    // Cleared ahead of the unlock call, so that a second call, or the destructor after it, returns
    // at the check above.
    storage_ = nullptr;
    if (written_)
        storage->unlockAfterWriting(*written_);
    else
        storage->unlock();
}
