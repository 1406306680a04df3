#pragma once

#include "engine/tools/KivViewHelper.h"

#include "platform/CGPoint.h"
#include "platform/CGRect.h"
#include "platform/CGSize.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class KivImageHelperDelegate;

// A handle: a small image centred on a document location, which a touch can
// grab and drag. It keeps its location in document and view space, snaps to
// whole pixels, to the document's guidelines or to where they cross a snapping
// line, and tells its delegate of drags (through the owning tool). The view is
// 40 by 40 points; the hit area is the square of side touchRadius centred on
// the location. The kinds (dot, pivot, cross, empty probe, text-box dots)
// override the image and the hit test.
class KivImageHelper : public KivViewHelper {
public:
    enum class Kind { Dot, Pivot, Empty };
    using Factory = std::function<std::shared_ptr<KivImageHelper>(Kind)>;

    // A new helper of the kind, or null when no factory is installed.
    static std::shared_ptr<KivImageHelper> make(Kind kind);
    static void setFactory(Factory factory);
    // Installs the factory that makes the real kinds: KivDotHelper, KivPivotHelper, KivEmptyHelper.
    static void installDefaultFactory();

    // Shows the named handle image (none for an empty name).
    explicit KivImageHelper(const QString& imageName = {});
    explicit KivImageHelper(const QImage& image);

    const QImage& image() const { return image_; }

    virtual bool movable() const { return movable_; }
    virtual void setMovable(bool movable) { movable_ = movable; }
    // The snapped location converted to the canvas view (points).
    virtual CGPoint locationInViewSpace() const { return locationInViewSpace_; }
    // Converts to document space, then places the helper there as setLocationInDocumentSpace does.
    virtual void setLocationInViewSpace(CGPoint location);
    virtual CGPoint locationInDocumentSpace() const { return locationInDocumentSpace_; }
    // Snaps (guidelines, then whole pixels when asked), converts to the view and redraws.
    virtual void setLocationInDocumentSpace(CGPoint location);
    CGPoint unsnappedLocationInDocumentSpace() const { return unsnappedLocationInDocumentSpace_; }
    void setUnsnappedLocationInDocumentSpace(CGPoint location) { unsnappedLocationInDocumentSpace_ = location; }
    // The location remembered at the start of a gesture.
    virtual CGPoint initialLocationInDocumentSpace() const { return initialLocationInDocumentSpace_; }
    virtual void setInitialLocationInDocumentSpace(CGPoint location) { initialLocationInDocumentSpace_ = location; }
    // Per axis, how far the last location was from the guideline it snapped to;
    // the largest double where none was in reach or snapping was off.
    CGSize snappingDistance() const { return snappingDistance_; }
    void setSnappingDistance(CGSize distance) { snappingDistance_ = distance; }
    CGPoint snappedLocation(CGPoint location) const;
    CGSize snappingDistance(CGPoint location) const;

    // Whether a point of the canvas view (points) hits the helper.
    virtual bool isTouchedAtScreenLocation(CGPoint location) const;
    bool snapToPixels() const { return snapToPixels_; }
    void setSnapToPixels(bool snap) { snapToPixels_ = snap; }
    bool snapToGuidelines() const { return snapToGuidelines_; }
    virtual void setSnapToGuidelines(bool snap) { snapToGuidelines_ = snap; }
    bool useSnappingLine() const { return useSnappingLine_; }
    virtual void setUseSnappingLine(bool use) { useSnappingLine_ = use; }
    // Stores the line (document space); does not switch useSnappingLine on.
    void setSnappingLine(CGPoint p1, CGPoint p2);
    CGPoint snappingLineP1() const { return snappingLineP1_; }
    CGPoint snappingLineP2() const { return snappingLineP2_; }
    // Hit size in view points: the side of the square or the radius of the disc.
    float touchRadius() const { return touchRadius_; }
    void setTouchRadius(float radius) { touchRadius_ = radius; }
    CGRect frame() const;

    // Centres the view on the view location, on whole points.
    void draw() override;
    // The canvas moved: the helper is placed again at its document location.
    void updateLocations() override;

    std::shared_ptr<KivImageHelperDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<KivImageHelperDelegate>& delegate) { delegate_ = delegate; }

    // The distance between two view points as the hit tests measure it: each
    // difference squared and summed in single precision.
    static double touchDistance(CGPoint a, CGPoint b);

private:
    static Factory& factory();

    QImage image_;
    std::weak_ptr<KivImageHelperDelegate> delegate_;
    CGPoint locationInDocumentSpace_ = CGPointZero;
    CGPoint unsnappedLocationInDocumentSpace_ = CGPointZero;
    CGPoint locationInViewSpace_ = CGPointZero;
    CGPoint initialLocationInDocumentSpace_ = CGPointZero;
    CGSize snappingDistance_;
    bool snapToPixels_ = false;
    bool snapToGuidelines_ = false;
    bool useSnappingLine_ = false;
    CGPoint snappingLineP1_ = CGPointZero;
    CGPoint snappingLineP2_ = CGPointZero;
    bool movable_ = false;
    float touchRadius_ = 40.0f;
};
