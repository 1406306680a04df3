#pragma once

#include "engine/tools/KivHelper.h"

#include "platform/CGPoint.h"
#include "platform/CGRect.h"

#include <memory>
#include <vector>

class KivHelperView;
class MainTimer;
class QPainter;
class QPainterPath;

// The base of the outlines a tool draws over the canvas (lines, segments,
// rectangles, ellipses, a darkened surround). Each owns a transparent view
// covering the whole canvas view and paints itself into it whenever it changes.
// Geometry is kept in document space and converted at drawing time, so a pan,
// zoom or rotation needs only a redraw: the outline is cleared at the first
// change of a burst and drawn again 0.1 s after the last.
class KivCGViewHelper : public KivHelper {
public:
    KivCGViewHelper();
    ~KivCGViewHelper() override;

    const std::shared_ptr<KivHelperView>& cgView() const { return cgView_; }
    // Covers the canvas view and puts the view on top of the canvas's helpers.
    void show() override;
    // Takes the view off the canvas, keeping the geometry.
    void hide() override;
    // Between show and hide.
    bool isVisible() const { return visible_; }
    void updateCGViewFrame();
    // Drops a pending delayed redraw and paints the outline at the next pass.
    void redraw();
    // The next pass leaves the view empty.
    void clear();
    // Clears the view unless a delayed redraw is already pending, then redraws 0.1 s from now.
    void redrawDelayed();
    bool isRedrawPending() const;
    void updateLocations() override;
    void cleanup() override;

    // Whether a polyline is closed back to its first point.
    virtual bool closeLine() const { return false; }
    // Paints the outline in canvas view coordinates.
    virtual void drawHelperWithRect(QPainter& painter, CGRect rect) = 0;

protected:
    // Document points to the canvas view; unchanged without a canvas.
    std::vector<CGPoint> convertFromDocumentSpace(const std::vector<CGPoint>& points) const;
    // The shared outline style: 3 points of black at 0.3, then 1 point of grey 0.9.
    static void strokeOutline(QPainter& painter, const QPainterPath& path);
    // A closed subpath through the points.
    static void addPolygon(QPainterPath& path, const std::vector<CGPoint>& points);
    // The rectangle's corners in ring order: (x, y), (x + w, y), (x + w, y + h), (x, y + h).
    static std::vector<CGPoint> polygonFromRect(CGRect rect);

private:
    void invalidateTimer();

    std::shared_ptr<KivHelperView> cgView_;
    std::shared_ptr<MainTimer> redrawTimer_;
    bool visible_ = false;
};
