#pragma once

#include "platform/CGPoint.h"

#include <QString>
#include <QVariantMap>

#include <array>
#include <limits>

class KivCanvas;

enum KivGuidelineDirection : int {
    KivGuidelineDirectionHorizontal = 1,  // location is a y coordinate
    KivGuidelineDirectionVertical = 2,    // location is an x coordinate
};

enum KivDynamicGuidelineType : int {
    KivDynamicGuidelineTypeNone = 0,  // a user guide or a grid line
    KivDynamicGuidelineTypeImageEdge = 1,
    KivDynamicGuidelineTypeImageCenter = 2,
    KivDynamicGuidelineTypeLayerEdge = 3,
    KivDynamicGuidelineTypeLayerCenter = 4,
};

// One straight horizontal or vertical line over the canvas, in document pixels.
// It is drawn over the union of its two extents along the line; with the
// defaults it is unbounded. Main thread only.
class KivGuideline {
public:
    KivGuideline() = default;
    // Reads "direction" and "location"; the location is kept as stored.
    static KivGuideline initWithDictionary(const QVariantMap& dictionary);
    QVariantMap dictionaryValue() const;
    QString description() const;

    int direction() const { return direction_; }
    void setDirection(int direction) { direction_ = direction; }
    double location() const { return location_; }
    // Rounded to a whole pixel (halves away from zero) while snapToPixels is on.
    void setLocation(double location);
    double lineStart0() const { return lineStart0_; }
    void setLineStart0(double value) { lineStart0_ = value; }
    double lineEnd0() const { return lineEnd0_; }
    void setLineEnd0(double value) { lineEnd0_ = value; }
    double lineStart() const { return lineStart_; }
    void setLineStart(double value) { lineStart_ = value; }
    double lineEnd() const { return lineEnd_; }
    void setLineEnd(double value) { lineEnd_ = value; }
    int dynamicGuidelineType() const { return dynamicGuidelineType_; }
    void setDynamicGuidelineType(int type) { dynamicGuidelineType_ = type; }
    bool selected() const { return selected_; }
    void setSelected(bool value) { selected_ = value; }
    bool visible() const { return visible_; }
    void setVisible(bool value) { visible_ = value; }
    bool subdivision() const { return subdivision_; }
    void setSubdivision(bool value) { subdivision_ = value; }
    bool snapToPixels() const { return snapToPixels_; }
    void setSnapToPixels(bool value) { snapToPixels_ = value; }

    // The location on the canvas: a y for a horizontal line, an x for a vertical one.
    double screenLocation(const KivCanvas& canvas) const;
    // The band one screen pixel wide in which the line is drawn, in screen space.
    std::array<CGPoint, 4> screenPoints(const KivCanvas& canvas) const;
    // The same band for any line given by its values; the band is limited to
    // the visible area grown by one screen size on every side.
    static std::array<CGPoint, 4> screenPointsForLocation(const KivCanvas& canvas, double location, int direction,
                                                          double lStart, double lStart0, double lEnd, double lEnd0);

private:
    int direction_ = 0;
    double location_ = 0;
    double lineStart0_ = 0;
    double lineEnd0_ = 0;
    double lineStart_ = std::numeric_limits<double>::lowest();
    double lineEnd_ = std::numeric_limits<double>::max();
    int dynamicGuidelineType_ = KivDynamicGuidelineTypeNone;
    bool selected_ = false;
    bool visible_ = false;
    bool subdivision_ = false;
    bool snapToPixels_ = true;
};
