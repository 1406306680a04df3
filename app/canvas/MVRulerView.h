#pragma once

#include "platform/CGPoint.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class KivProperty;
class Notification;

// One of the two rulers along the canvas's top and left edges: tick marks and
// numbers in the chosen length unit, aligned with the document origin and
// scaled with the zoom. Redrawn whenever the canvas transform changes.
class MVRulerView : public QWidget {
public:
    // Length units, numbered as the program's unit list.
    enum Unit : int { UnitPixels = 0, UnitInches = 1, UnitCentimetres = 2, UnitMillimetres = 3, UnitPoints = 4 };
    static constexpr int Thickness = 18;

    // What the ruler needs of the shown canvas: the document's resolution (pixels
    // per inch), the screen points of one document pixel, where the document's
    // origin is in the canvas view's points, and that view.
    struct Canvas {
        int resolution = 72;
        CGPoint scale{1, 1};
        CGPoint origin{0, 0};
        const QWidget* view = nullptr;
    };
    using CanvasSource = std::function<std::optional<Canvas>()>;

    // The spacing of the marks for one scale.
    struct Marks {
        float unitDistance = 0;  // screen points per unit
        float markDistance = 0;  // screen points between two neighbouring ticks
        int marksToMidMark = 1;  // a medium tick every this many marks
        int marksBetweenLabels = 1;  // a long tick and a number every this many marks
    };

    explicit MVRulerView(int rulerOrientation, QWidget* parent = nullptr);
    ~MVRulerView() override;

    // 0 horizontal (the top ruler, marks along x), 1 vertical (the left ruler).
    int rulerOrientation() const { return rulerOrientation_; }
    void setOrientation(int orientation);
    int unit() const { return unit_; }
    void changeDisplayUnit(int unit);
    // The setting whose changes switch the unit.
    void setUnitsProperty(std::shared_ptr<KivProperty> units);
    void setCanvasSource(CanvasSource source) { canvasSource_ = std::move(source); }

    // Document pixels per unit at `resolution` pixels per inch.
    static float conversionFactor(int unit, int resolution);
    static float stepForIndex(int index);
    // None when a unit is no screen distance at all (a resolution of 0, a zero,
    // infinite or undefined scale): then no marks can be spaced.
    static std::optional<Marks> computeMarkValues(int unit, int resolution, double scale);
    // The marks of the last drawing, if it had any.
    const std::optional<Marks>& marks() const { return marks_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void propertyValueChanged(const Notification& notification);

    int rulerOrientation_ = 0;
    int unit_ = UnitPixels;
    std::shared_ptr<KivProperty> units_;
    CanvasSource canvasSource_;
    std::optional<Marks> marks_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
