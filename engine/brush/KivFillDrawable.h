#pragma once

#include "engine/brush/KivDrawable3.h"
#include "platform/Color.h"

#include <cstdint>
#include <optional>

// The colour fill's drawable: the fill colour over the whole layer (inside the
// selection when there is one), previewed while the fill's panel is open and
// committed with a blit. It blends with its own blend mode and opacity; its
// transparency lock can only add to the layer's.
class KivFillDrawable : public KivDrawable3 {
public:
    const std::optional<Color>& fillColor() const { return fillColor_; }
    // Fills the drawable with the colour (clear for none) unless it is the current one.
    void setFillColor(std::optional<Color> color);
    int64_t fillBlendMode() const { return fillBlendMode_; }
    void setFillBlendMode(int64_t mode) { fillBlendMode_ = mode; }
    float fillOpacity() const { return fillOpacity_; }
    void setFillOpacity(float opacity) { fillOpacity_ = opacity; }
    bool lockTransparency() const { return lockTransparency_; }
    void setLockTransparency(bool lock) { lockTransparency_ = lock; }

    // Takes the changed options into the graph and asks the canvas to redraw.
    void refresh();

    KivOperationClassRef mergeNodeOperation() override;
    bool cleanAfterBlit() const override { return false; }
    bool selectionCutsCurrentContent() const override { return false; }
    float mergeNodeOpacity() const override { return fillOpacity_; }
    void updateOperationsParameters() override;

private:
    std::optional<Color> fillColor_;
    int64_t fillBlendMode_ = 1;
    float fillOpacity_ = 1.0f;
    bool lockTransparency_ = false;
};
