#pragma once

#include "engine/tools/KivHelper.h"

#include "platform/CGPoint.h"

#include <functional>
#include <memory>

class KivImageHelperDelegate;

// A helper drawn as an image at one location (a dot, a pivot mark, or nothing
// at all for an invisible drag area), which a touch can grab and drag. The
// on-canvas helpers install the factory that makes the three kinds; until then
// there are none to make.
class KivImageHelper : public KivHelper {
public:
    enum class Kind { Dot, Pivot, Empty };
    using Factory = std::function<std::shared_ptr<KivImageHelper>(Kind)>;

    // A new helper of the kind, or null when no factory is installed.
    static std::shared_ptr<KivImageHelper> make(Kind kind);
    static void setFactory(Factory factory);

    virtual bool movable() const = 0;
    virtual void setMovable(bool movable) = 0;
    // The location in canvas view points; setting it converts to document space,
    // snaps and redraws.
    virtual CGPoint locationInViewSpace() const = 0;
    virtual void setLocationInViewSpace(CGPoint location) = 0;
    virtual CGPoint locationInDocumentSpace() const = 0;
    // Places the helper at a document point, snapping and redrawing as a drag would.
    virtual void setLocationInDocumentSpace(CGPoint location) = 0;
    // The location remembered at the start of a gesture.
    virtual CGPoint initialLocationInDocumentSpace() const = 0;
    virtual void setInitialLocationInDocumentSpace(CGPoint location) = 0;
    // Whether a screen point lies within the helper's touch radius.
    virtual bool isTouchedAtScreenLocation(CGPoint location) const = 0;
    virtual void setSnapToGuidelines(bool snap) = 0;
    virtual void setUseSnappingLine(bool use) = 0;

    std::shared_ptr<KivImageHelperDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<KivImageHelperDelegate>& delegate) { delegate_ = delegate; }

private:
    static Factory& factory();

    std::weak_ptr<KivImageHelperDelegate> delegate_;
};
