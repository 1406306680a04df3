#pragma once

#include "engine/tools/KivImageHelper.h"

#include <memory>

class KivToolDocument;

// A crosshair marking one point of the document (a clone source). It is never
// hit by a touch and, unless made movable, never dragged; tools place it. It
// keeps its location and whether it is shown; drawing it is the canvas's,
// which does not draw helpers yet.
class KivCrossHelper : public KivImageHelper {
public:
    static std::shared_ptr<KivCrossHelper> init();

    void setCanvas(const std::shared_ptr<KivToolDocument>& canvas) override { canvas_ = canvas; }
    void show() override { visible_ = true; }
    void hide() override { visible_ = false; }
    bool isVisible() const { return visible_; }

    bool movable() const override { return movable_; }
    void setMovable(bool movable) override { movable_ = movable; }
    CGPoint locationInViewSpace() const override;
    void setLocationInViewSpace(CGPoint location) override;
    CGPoint locationInDocumentSpace() const override { return location_; }
    // Snapped to the guidelines while snapping is on, as a dragged handle is.
    void setLocationInDocumentSpace(CGPoint location) override;
    CGPoint initialLocationInDocumentSpace() const override { return initialLocation_; }
    void setInitialLocationInDocumentSpace(CGPoint location) override { initialLocation_ = location; }
    bool isTouchedAtScreenLocation(CGPoint location) const override {
        (void)location;
        return false;
    }
    void setSnapToGuidelines(bool snap) override { snap_ = snap; }
    void setUseSnappingLine(bool use) override { (void)use; }

private:
    KivCrossHelper() = default;

    std::weak_ptr<KivToolDocument> canvas_;
    bool visible_ = false;
    bool movable_ = false;
    bool snap_ = false;
    CGPoint location_ = CGPointZero;
    CGPoint initialLocation_ = CGPointZero;
};
