#pragma once

#include <cstdint>
#include <memory>

// What a pending perspective transform asks of the transform tool while that
// tool is active: the interpolation it is applied with. The tools area's
// transform tool implements it.
class KivTransformToolInterface {
public:
    virtual ~KivTransformToolInterface() = default;

    // The tool registry's active tool when it is a transform tool; none otherwise.
    static std::shared_ptr<KivTransformToolInterface> activeTransformTool();

    // 1 nearest, 2 linear, 3 to 5 cubic.
    virtual int64_t transformInterpolation() const = 0;
};
