#pragma once

#include "platform/CGPoint.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class KivCanvas;
class KivGuideline;
class KivImage3;

// Lies over a ruler and turns a drag that starts on it into a new guideline:
// once the pointer reaches the canvas a guideline appears under it and follows
// it (snapping like other guideline edits, its position in the info bar); it
// stays as one undo step when released over the canvas and goes again when
// released back over the ruler.
class MVRulersView : public QWidget {
public:
    // The shown document: its image, its canvas and the canvas's view.
    struct Target {
        std::shared_ptr<KivImage3> image;
        std::shared_ptr<KivCanvas> canvas;
        const QWidget* view = nullptr;
    };
    using TargetSource = std::function<std::optional<Target>()>;

    // "top" over the top ruler (horizontal guidelines), "left" over the left one (vertical guidelines).
    MVRulersView(QString orientation, QWidget* parent = nullptr);

    const QString& orientation() const { return orientation_; }
    bool topRuler() const { return orientation_ == QStringLiteral("top"); }
    bool leftRuler() const { return orientation_ == QStringLiteral("left"); }
    const std::shared_ptr<KivGuideline>& addedGuideline() const { return addedGuideline_; }
    void setTargetSource(TargetSource source) { targetSource_ = std::move(source); }

    // Hit tests on a point in the canvas view's coordinates.
    bool mouseOverCanvasView(CGPoint screen) const;
    // Below the top ruler, and to the right of the left one.
    bool mouseOverRulerViewBottomToTop(CGPoint screen) const;
    bool mouseOverRulerViewLeftToRight(CGPoint screen) const;
    bool mouseOnCanvas(CGPoint screen) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Losing the pointer ends the drag as a release would.
    void hideEvent(QHideEvent* event) override;

private:
    std::optional<CGPoint> screenPoint(const QPointF& globalPosition) const;
    void touchEnded(const QPointF& globalPosition);
    void updateInfo(std::optional<CGPoint> screen) const;
    QSize viewSize() const;

    QString orientation_;
    TargetSource targetSource_;
    std::optional<Target> target_;
    std::shared_ptr<KivGuideline> addedGuideline_;
    bool dragging_ = false;
    QPointF lastGlobal_;
};
