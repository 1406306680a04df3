#pragma once

#include <memory>

class KivMipmapBuffer;

// A node of the compositing graph, as its operation sees it. The graph fills in
// the rest; an operation asks whether its node has two or more children, and the
// mipmap operation asks for the node's mipmap buffer and first child.
class KivNode3 {
public:
    virtual ~KivNode3() = default;

    virtual bool hasTwoOrMoreChildren() const = 0;
    // The buffer keeping the node's output tiles per level, if it has one.
    virtual std::shared_ptr<KivMipmapBuffer> mipmapBuffer() const { return nullptr; }
    // Child 0 (the input-1 node), or none.
    virtual std::shared_ptr<KivNode3> firstChild() const { return nullptr; }
};
