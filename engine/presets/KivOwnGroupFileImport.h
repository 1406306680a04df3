#pragma once

#include "engine/properties/KivPresetContainer.h"

#include <QUrl>

// Reads a library's own group file into its current group inside the storage
// manager's loading scope, so that entries that only name a picture find the
// one an earlier entry of the file carried. The current group is read first, in
// a scope of its own.
class KivOwnGroupFileImport {
public:
    static void importWithURL(KivPresetContainer& container, const QUrl& url, bool append,
                              KivPresetContainer::Completion completion);
};
