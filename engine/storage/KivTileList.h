#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

class KivStorage2;

// The tiles of a tiled buffer as they were when asked, sharing the buffer's
// cached list and owning it. A walk over it stays valid while the walk's body
// makes the buffer add, delete or refresh tiles, which drops the buffer's own
// copy of the list.
//
// The tiles are reached only through a list that is held: walking the one
// answered (`for (const auto& tile : buffer.allStorages())`) holds it for the
// loop, while reaching into a temporary (`*buffer.allStorages()`,
// `buffer.allStorages()[0]`) does not compile, as the list could die with it.
class KivTileList {
public:
    using Tiles = std::vector<std::shared_ptr<KivStorage2>>;

    explicit KivTileList(std::shared_ptr<const Tiles> tiles) : tiles_(std::move(tiles)) {}

    std::size_t size() const { return tiles_->size(); }
    bool empty() const { return tiles_->empty(); }

    Tiles::const_iterator begin() const& { return tiles_->begin(); }
    Tiles::const_iterator end() const& { return tiles_->end(); }
    const std::shared_ptr<KivStorage2>& operator[](std::size_t i) const& { return (*tiles_)[i]; }
    const std::shared_ptr<KivStorage2>& front() const& { return tiles_->front(); }
    const Tiles& operator*() const& { return *tiles_; }
    const Tiles* operator->() const& { return tiles_.get(); }

    void begin() const&& = delete;
    void end() const&& = delete;
    void operator[](std::size_t) const&& = delete;
    void front() const&& = delete;
    void operator*() const&& = delete;
    void operator->() const&& = delete;

private:
    std::shared_ptr<const Tiles> tiles_;
};
