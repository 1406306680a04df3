#pragma once

class MVDirectoryWatcher;

// Told when the entries of a watched folder changed.
class MVDirectoryWatcherDelegate {
public:
    virtual ~MVDirectoryWatcherDelegate() = default;
    virtual void directoryDidChange(MVDirectoryWatcher& watcher) = 0;
};
