#pragma once

#include <cstdint>
#include <memory>

class KivNode3;

// The document as the graph's processing sees it: its graph, brought up to date
// before every pass, the node whose buffer the canvas shows, and the level the
// canvas shows it at. The document model implements it.
class KivGraphImage {
public:
    virtual ~KivGraphImage() = default;

    // Rebuilds the graph when it was marked invalid (the display node then gets
    // invalidateMipmapConnections) and pushes changed layer parameters into the
    // operations. Main thread.
    virtual void updateGraphIfNecessary() = 0;
    // The top node of the graph, whose mipmap buffer the canvas shows.
    virtual std::shared_ptr<KivNode3> displayNode() const = 0;
    // The mipmap level the canvas shows, 1 (full size) to 4.
    virtual int32_t mipmapLevel() const = 0;
};
