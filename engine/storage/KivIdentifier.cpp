/*
 * An undo handle finds its storage by number only when destroyed, so it never keeps the storage
 * alive; a storage already gone is skipped.
 */
#include "engine/storage/KivIdentifier.h"

#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"

std::shared_ptr<KivIdentifier> KivIdentifier::initWithIdentifier(int64_t identifier, bool undo) {
    return std::shared_ptr<KivIdentifier>(new KivIdentifier(identifier, undo));
}

KivIdentifier::~KivIdentifier() {
    if (!undo_) return;
    if (auto storage = KivStorageManager::sharedInstance().storageByIdentifier(identifier_)) storage->cleanup();
}
