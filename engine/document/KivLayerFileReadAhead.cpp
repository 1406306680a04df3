#include "engine/document/KivLayerFileReadAhead.h"

#include <condition_variable>
#include <mutex>

namespace {
// Abandoned: running when a later file was taken; its read is dropped when it ends.
enum class State { Waiting, Running, Done, Taken, Abandoned };
}  // namespace

struct KivLayerFileReadAhead::Shared {
    struct Entry {
        QString path;
        State state = State::Waiting;
        std::optional<KivLayerFileRead> read;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Entry> entries;
    std::size_t ahead = 1;
    std::size_t next = 0;     // the first entry that may still be waiting
    std::size_t pending = 0;  // entries running, or done and not taken
    std::size_t running = 0;
    bool closing = false;
    Reader reader;
    Spawner spawner;

    // Starts waiting entries in order while fewer than `ahead` are pending.
    static void startMore(const std::shared_ptr<Shared>& shared, std::unique_lock<std::mutex>& lock) {
        std::vector<std::size_t> started;
        while (!shared->closing && shared->pending < shared->ahead && shared->next < shared->entries.size()) {
            Entry& entry = shared->entries[shared->next++];
            if (entry.state != State::Waiting) continue;
            entry.state = State::Running;
            ++shared->pending;
            ++shared->running;
            started.push_back(shared->next - 1);
        }
        lock.unlock();
        for (const std::size_t index : started)
            shared->spawner([shared, index] {
                KivLayerFileRead read = shared->reader(shared->entries[index].path);
                std::unique_lock<std::mutex> lock(shared->mutex);
                Entry& entry = shared->entries[index];
                const bool abandoned = entry.state == State::Abandoned;
                if (abandoned) {
                    entry.state = State::Taken;
                    --shared->pending;
                    // Its place goes to the next file before this read counts as ended.
                    startMore(shared, lock);
                } else {
                    entry.read = std::move(read);
                    entry.state = State::Done;
                }
                --shared->running;
                shared->changed.notify_all();
            });
        lock.lock();
    }
};

KivLayerFileReadAhead::KivLayerFileReadAhead(std::vector<QString> paths, std::size_t ahead, Reader reader,
                                             Spawner spawner)
    : shared_(std::make_shared<Shared>()) {
    for (QString& path : paths) shared_->entries.push_back({std::move(path), State::Waiting, std::nullopt});
    shared_->ahead = ahead < 1 ? 1 : ahead;
    shared_->reader = std::move(reader);
    shared_->spawner = std::move(spawner);
    std::unique_lock<std::mutex> lock(shared_->mutex);
    Shared::startMore(shared_, lock);
}

KivLayerFileReadAhead::~KivLayerFileReadAhead() {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->closing = true;
    shared_->changed.wait(lock, [&] { return shared_->running == 0; });
}

std::optional<KivLayerFileRead> KivLayerFileReadAhead::take(const QString& path) {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    auto& entries = shared_->entries;
    std::size_t index = 0;
    const auto gone = [](State state) { return state == State::Taken || state == State::Abandoned; };
    while (index < entries.size() && (entries[index].path != path || gone(entries[index].state))) ++index;
    if (index == entries.size()) return std::nullopt;
    // Files come to be taken in the order of the list: those before this one
    // not taken yet are files no layer asked for (or asked for out of order,
    // which then read their own), and stop holding memory and places.
    for (std::size_t skipped = 0; skipped < index; ++skipped) {
        Shared::Entry& entry = entries[skipped];
        if (entry.state == State::Waiting) {
            entry.state = State::Taken;
        } else if (entry.state == State::Running) {
            entry.state = State::Abandoned;
        } else if (entry.state == State::Done) {
            entry.read.reset();
            entry.state = State::Taken;
            --shared_->pending;
        }
    }
    std::optional<KivLayerFileRead> read;
    if (entries[index].state == State::Waiting) {
        // Not started yet: read here rather than wait for the pool to reach it.
        entries[index].state = State::Taken;
        lock.unlock();
        read = shared_->reader(path);
        lock.lock();
    } else {
        shared_->changed.wait(lock, [&] { return entries[index].state == State::Done; });
        read = std::move(entries[index].read);
        entries[index].read.reset();
        entries[index].state = State::Taken;
        --shared_->pending;
    }
    Shared::startMore(shared_, lock);
    return read;
}
