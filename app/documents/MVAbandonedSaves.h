#pragma once

#include <QUrl>

// Removes at start what saves killed half-way (a crash, kill -9, a power
// loss) left beside documents: their hidden temporaries, which no running
// copy of the program holds (platform/Document). Main thread.
class MVAbandonedSaves {
public:
    // The local documents folder and the synced folder's "Documents", with
    // their folders; the number of temporaries removed.
    static int removeInDocumentsFolders();
    // `folder` and the folders below it, documents and hidden folders left out.
    static int removeBelowFolder(const QUrl& folder);

private:
    MVAbandonedSaves() = delete;
};
