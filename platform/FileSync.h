#pragma once

#include <QString>

#include <functional>

// Brings what was written to the disk before anything relies on it: a save
// syncs every file and folder of what it wrote before swapping it in, and the
// folder that holds it after, so a power loss cannot leave a document whose
// files are empty or missing.
class FileSync {
public:
    // Syncs every file and folder below `path` and then `path` itself (a file
    // or a folder). False with the reason when one could not be synced.
    [[nodiscard]] static bool syncTree(const QString& path, QString* reason);
    // Syncs the folder itself: the names created, renamed or removed in it.
    [[nodiscard]] static bool syncFolder(const QString& path, QString* reason);

    // What syncs one open descriptor (fsync, returning 0 or -1 with errno);
    // tests install one that watches or fails. Null goes back to fsync.
    using SyncFunction = std::function<int(int descriptor)>;
    static void setSyncFunction(SyncFunction function);

private:
    FileSync() = delete;
};
