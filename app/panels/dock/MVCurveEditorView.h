#pragma once

#include <QWidget>

#include <memory>

class KivCurveMultiPresetItem;
class KivCurvePointPresetItem;
class KivCurvePresetItem;
class KivProperties;

// Draws a curve set over a grid and lets one finger, pen or mouse grab, add,
// drag and drop out the points of its active curve. The curve area is the
// view inset by `margin`; curve space runs 0–1 left to right and bottom to
// top over it. A press within 22 points of a point grabs it; one at least 25
// points from every point and within 25 of the curve adds a point there;
// any other press lets go of the active point. The set is looked up anew in
// the bound property set's object slot each time.
class MVCurveEditorView : public QWidget {
public:
    static constexpr double kPointRadius = 22;
    static constexpr double kCurveRadius = 25;

    explicit MVCurveEditorView(QWidget* parent = nullptr);

    // Binds the editor to the set held under `objectName` in `properties`.
    void configure(std::shared_ptr<KivProperties> properties, const QString& objectName);
    void setMargin(double margin);
    double margin() const { return margin_; }
    void setActiveCurveIndex(int index);
    std::shared_ptr<KivCurveMultiPresetItem> curveSet() const;
    std::shared_ptr<KivCurvePresetItem> activeCurve() const;

    // The curve area, and the curve-space location of a view point (not clamped).
    QRectF curveArea() const;
    QPointF curveLocation(QPointF viewPoint) const;
    // The view point of a curve-space location.
    QPointF viewPoint(QPointF location) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void began(QPointF viewPoint);
    void moved(QPointF viewPoint);
    void ended();

    std::weak_ptr<KivProperties> properties_;
    QString objectName_;
    std::shared_ptr<KivCurvePointPresetItem> dragged_;
    double margin_ = 0;
};
