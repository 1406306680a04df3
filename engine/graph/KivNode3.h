#pragma once

// A node of the compositing graph, as its operation sees it. The graph fills in
// the rest; an operation only asks whether its node has two or more children.
class KivNode3 {
public:
    virtual ~KivNode3() = default;

    virtual bool hasTwoOrMoreChildren() const = 0;
};
