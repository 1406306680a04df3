#pragma once

#include "engine/document/KivImageElement.h"
#include "foundation/KivPerspectiveTransform.h"
#include "platform/CGPoint.h"
#include "platform/Error.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <cstdint>
#include <memory>

class KivSelectable;
class MainTimer;

// A document's selection element: the object behind the Select menu and every
// place that asks whether there is a selection. It makes the document's mask,
// offers each selection command with the test that enables it, turns layer
// alpha into a selection, runs the transformation of the selection, switches
// the view modes, hands the mask to the document files and keeps the editing
// handles of the shape selection tools in step with undo. Main thread only.
class KivImageSelect : public KivImageElement, public std::enable_shared_from_this<KivImageSelect> {
public:
    static std::shared_ptr<KivImageSelect> initWithImage(const std::shared_ptr<KivImage3>& image) {
        return makeWithImage<KivImageSelect>(image);
    }
    // The element of a document whose description has a "selection" entry: its
    // mask comes from the dictionary and replaces the document's.
    static std::shared_ptr<KivImageSelect> initWithDictionary(const QVariantMap& dictionary,
                                                              const std::shared_ptr<KivImage3>& image);
    void commonInit() override;
    void cleanup() override;

    // --- Creation and persistence -------------------------------------------------------------
    // Gives the document an empty mask when it has none, sized like its active raster layer.
    void addSelectableIfNecessary();
    void deleteSelectable() {}
    QVariantMap dictionaryValue() const;
    // With a selection: writes the mask as "Selection/<identifier>.bmp.lz4" in the package.
    [[nodiscard]] bool writeToURL(const QUrl& url, const QUrl* originalContentsURL, Error* error);

    // --- Queries ------------------------------------------------------------------------------
    bool hasSelection() const;
    // Whether the mask has 128 or more at the document point.
    bool isPixelSelectedAtLocation(CGPoint location) const;
    bool isTransforming() const { return transforming_; }
    bool isSpecialTransforming() const { return specialTransforming_; }
    bool isMarchingAntsVisible() const;
    bool isQuickMaskVisible() const;
    bool isNoneVisible() const;

    // --- Commands and their tests -----------------------------------------------------------------
    bool canSelectAll() const { return true; }
    bool canDeselect() const { return hasSelection(); }
    bool canInvert() const { return hasSelection(); }
    bool canReselect() const;
    bool canAlphaToSelection() const;
    bool canMergedAlphaToSelection() const { return true; }
    bool canChangeSelection() const { return hasSelection(); }

    void selectAll();
    void deselect();
    void invert();
    void reselect();
    void alphaToSelectionNew() { alphaToSelection(1); }
    void alphaToSelectionAdd() { alphaToSelection(2); }
    void alphaToSelectionSubtract() { alphaToSelection(3); }
    void alphaToSelectionIntersect() { alphaToSelection(4); }
    void mergedAlphaToSelectionNew() { mergedAlphaToSelection(1); }
    void mergedAlphaToSelectionAdd() { mergedAlphaToSelection(2); }
    void mergedAlphaToSelectionSubtract() { mergedAlphaToSelection(3); }
    void mergedAlphaToSelectionIntersect() { mergedAlphaToSelection(4); }
    // The selected layers' (or the whole image's) alpha combined into the mask by the mode.
    void alphaToSelection(int64_t combineMode);
    void mergedAlphaToSelection(int64_t combineMode);
    void expandWithRadius(int32_t radius);
    void contractWithRadius(int32_t radius);
    void smoothWithRadius(int32_t radius);
    void borderWithRadius(int32_t radius);
    void blurWithRadius(int32_t radius);
    void sharpen();

    // --- Transforming the selection -------------------------------------------------------------
    // Opens the free transform tool on the selection with perspective allowed.
    void transform();
    void transformRotate90Right();
    void transformRotate90Left();
    void transformRotate180();
    void transformFlipHorizontal();
    void transformFlipVertical();
    void startTransforming();
    void setTransformablePerspectiveTransform(const KivPerspectiveTransform& transform);
    void applyTransformingWithUndoTitle(const QString& title);
    void endTransforming();
    void startSpecialTransform();
    void endSpecialTransformWithUndoTitle(const QString& title);
    const KivPerspectiveTransform& currentPerspectiveTransform() const { return currentPerspectiveTransform_; }

    // --- View modes ---------------------------------------------------------------------------------
    void showMarchingAnts();
    // Quick mask on, or back to the marching ants when it is showing.
    void showQuickMask();
    void showNone();
    // Around an export: the red tint of quick mask is not exported.
    void storeQuickMask();
    void restoreQuickMask();

    // --- Editing handles of the shape selection tools -----------------------------------------------
    QVariantMap oldEditingHelpersDictionary() const;
    QVariantMap editingHelpersDictionary() const;
    void setEditingHelpersFromDictionary(const QVariantMap& dictionary);
    void removeEditingHelpersIfNecessary();

private:
    std::shared_ptr<KivSelectable> selectable() const;
    void alphaOfCompositeToSelection(int64_t combineMode, bool wholeImage);
    void oneStepTransform(const QString& title, double radians, int flip);
    void updateMarchingAntsAction();

    bool specialTransforming_ = false;
    bool transforming_ = false;
    KivPerspectiveTransform currentPerspectiveTransform_{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::shared_ptr<MainTimer> transformAntsTimer_;
    bool restoreQuickMask_ = false;
};
