#pragma once

#include <functional>
#include <memory>
#include <vector>

class KivCanvas;
class KivHelperView;
class QPainter;

// The helper views shown over one canvas, bottom to top. The engine keeps one
// per canvas; the canvas widget paints it after the document and installs the
// display request through which a changed view asks for that painting. Views
// are held weakly. Main thread only.
class KivHelperOverlay : public std::enable_shared_from_this<KivHelperOverlay> {
public:
    // The overlay of the canvas, made on first use; null for a null canvas. It
    // lives as long as the canvas does.
    static std::shared_ptr<KivHelperOverlay> forCanvas(const std::shared_ptr<KivCanvas>& canvas);

    // Puts the view on top, moving it there when it is already shown.
    void addView(const std::shared_ptr<KivHelperView>& view);
    void removeView(const KivHelperView* view);
    // The live views, bottom to top.
    std::vector<std::shared_ptr<KivHelperView>> views() const;

    void setDisplayRequest(std::function<void()> request) { displayRequest_ = std::move(request); }
    void setNeedsDisplay() const;
    // Paints every view with some opacity, bottom to top, each clipped to its frame.
    void paint(QPainter& painter) const;

private:
    std::vector<std::weak_ptr<KivHelperView>> views_;
    std::function<void()> displayRequest_;
};
