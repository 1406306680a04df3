#pragma once

#include <QString>

#include <functional>

// Moves a file or a folder tree (a document package) so that no moment of
// it, a kill included, leaves a half item under either name. Within one file
// system that is a rename. Onto another one the item is copied to a hidden
// temporary name beside the destination (".<name>.moving-<id>"), every file
// and folder of the copy is synced, the copy is renamed into place (never
// replacing anything) and the folder synced; only then is the source renamed
// to a hidden name in its own folder (".<name>.moved-<id>") and removed. A
// failure removes the copy and leaves the source as it was. While a move
// runs it holds a lock on each temporary, so a sweep at start removes only
// those whose mover ended (removeStaleTemporaries). Any thread.
class ItemMove {
public:
    // Moves `from` to `to`, which must not exist; false with the reason and
    // its errno (EEXIST when `to` exists).
    [[nodiscard]] static bool moveItem(const QString& from, const QString& to, QString* reason, int* code = nullptr);
    // Copies `from` to `to`, which must not exist, the same way: whole or not at all.
    [[nodiscard]] static bool copyItem(const QString& from, const QString& to, QString* reason, int* code = nullptr);
    // Moves, always by copying (the path taken onto another file system).
    [[nodiscard]] static bool moveByCopying(const QString& from, const QString& to, QString* reason,
                                            int* code = nullptr);

    // Removes the temporaries of moves that ended unfinished (their program
    // died) in `folder` and the plain folders below it (packages are not
    // entered); those of moves still running stay. How many were removed.
    static int removeStaleTemporaries(const QString& folder);
    // Whether `name` is one of a move's temporary names.
    static bool isTemporaryName(const QString& name);
    // The most a temporary name adds to the item's name, in bytes.
    static constexpr int temporaryNameOverhead = 45;  // "." + ".moving-" + 36

    // The steps of a move by copying, for tests that stop a mover at one.
    enum class Step { CopiedFile, MovedIntoPlace, SetSourceAside, RemovedSourceEntry };
    // Called at each step on the moving thread; null removes it.
    static void setStepObserver(std::function<void(Step)> observer);

private:
    static bool moveItemOrFail(const QString& from, const QString& to, QString* reason);
    static bool copyItemOrFail(const QString& from, const QString& to, QString* reason);
    static bool moveByCopyingOrFail(const QString& from, const QString& to, QString* reason);
    ItemMove() = delete;
};
