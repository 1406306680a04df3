#pragma once

#include "engine/document/KivLayerFileRead.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Layer files of a package read and decoded on the worker pool while the
// document is built from its description on the main thread, which takes each
// file's read as its layer comes to it. Reads start in the order of the list,
// at most `ahead` of them started or finished but not yet taken, so that the
// decoded bitmaps waiting in memory stay few. Files are expected to be taken
// in the order of the list: taking one drops the reads of those before it not
// taken yet. A file is read once: a second take, a take of a file dropped so,
// or of a file not in the list gives none (the caller reads it itself). The
// destructor waits for the reads under way.
class KivLayerFileReadAhead {
public:
    using Reader = std::function<KivLayerFileRead(const QString& path)>;
    // Runs a task on some other thread.
    using Spawner = std::function<void(std::function<void()>)>;

    KivLayerFileReadAhead(std::vector<QString> paths, std::size_t ahead, Reader reader, Spawner spawner);
    ~KivLayerFileReadAhead();
    KivLayerFileReadAhead(const KivLayerFileReadAhead&) = delete;
    KivLayerFileReadAhead& operator=(const KivLayerFileReadAhead&) = delete;

    // The read of `path`, waited for, or made at once when it had not started.
    [[nodiscard]] std::optional<KivLayerFileRead> take(const QString& path);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};
