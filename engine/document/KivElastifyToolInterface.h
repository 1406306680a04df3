#pragma once

#include <cstdint>
#include <memory>

class UndoManager;

// What an elastify merger asks of the elastify tool while that tool is active:
// its sampling settings, the brush size of its current mode and the temporary
// undo history its strokes go to. The tools area's elastify tool implements it.
class KivElastifyToolInterface {
public:
    virtual ~KivElastifyToolInterface() = default;

    // The tool registry's active tool when it is the elastify tool; none otherwise.
    static std::shared_ptr<KivElastifyToolInterface> activeElastifyTool();

    // 1 nearest, 2 linear, 3 to 5 cubic.
    virtual int64_t elastifyInterpolation() const = 0;
    virtual bool elastifyClampedEdges() const = 0;
    // The current mode's brush size as a fraction of the layer's longer side.
    virtual double elastifySizeForCurrentMode() const = 0;
    // The history the strokes are recorded in while the tool is active; none outside it.
    virtual std::shared_ptr<UndoManager> elastifyUndoManager() const = 0;
};
