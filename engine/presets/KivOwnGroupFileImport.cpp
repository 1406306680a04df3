/*
 * Wraps the reading of a library's own group file in a loading scope, fetching the current group
 * before that scope opens.
 */
#include "engine/presets/KivOwnGroupFileImport.h"

#include "engine/storage/KivStorageManager.h"

void KivOwnGroupFileImport::importWithURL(KivPresetContainer& container, const QUrl& url, bool append,
                                          KivPresetContainer::Completion completion) {
    container.currentGroup();
    KivStorageManager& manager = KivStorageManager::sharedInstance();
    // A scope already opened by a caller is left for that caller to end.
    const bool opened = !manager.isLoading();
    if (opened) manager.startLoading();
    container.importMorvessanFileWithURL(url, append, [completion](const Error& error) {
        if (completion) completion(error);
    });
    if (opened) manager.endLoading();
}
