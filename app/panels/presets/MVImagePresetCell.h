#pragma once

#include "app/panels/presets/MVGenericPresetCell.h"
// The generic row holds its browser in a guarded pointer, which needs the class.
#include "app/panels/presets/MVGenericPresetStandaloneController.h"
#include "app/panels/presets/MVImagesEditorRootControllerDelegate.h"

#include <QPointer>

class KivImagePresetItem;
class MVImageEditorRootController;

// A row editing an image object of a property set (an image tip's picture):
// a 42 x 42 thumbnail at its right, fitted on a checkerboard; selecting it
// opens an image editor screen of its own on the row's object, and every
// image chosen there becomes the set's object. `invert` opens the screen
// showing the image inverted.
class MVImagePresetCell : public MVGenericPresetCell, public MVImagesEditorRootControllerDelegate {
public:
    static constexpr int ThumbnailSide = 42;
    static constexpr double MaximumMagnification = 99999;

    explicit MVImagePresetCell(const QString& title = {}, QWidget* parent = nullptr);
    ~MVImagePresetCell() override;

    double cellHeight() const override { return 50; }
    bool invert() const { return invert_; }
    void setInvert(bool invert) { invert_ = invert; }
    std::shared_ptr<KivImagePresetItem> imageItem() const;
    void updateDetailsFromItem(const std::shared_ptr<KivPresetItem>& item) override;
    void setEnabled(bool enabled) override;
    void selectionAction(MVNavigationController* navigationController) override;
    // Whether a click from a table with a page stack pushes the editor screen
    // on that stack (the panel holding the table stays open) instead of
    // opening it over the panel that holds the row.
    void setOpensOnStack(bool onStack) { opensOnStack_ = onStack; }
    // Opens the editor screen on the stack when one is given; otherwise over
    // the panel that holds the row (the row's own screen is covered until the
    // editor closes) or, for a row outside the window's panel, as the window's
    // panel under the thumbnail.
    void showImageEditor(MVNavigationController* stack = nullptr);
    // The window's panel the row sits in, or null.
    QWidget* notNavViewController() const;

    void imageEditorChanged(const std::shared_ptr<KivImagePresetItem>& image) override;
    void imageObjectChanged(const std::shared_ptr<KivImagePresetItem>& image) override;
    void imageEditorDidClose() override;
    void imagePropertyChanged() { updateDetails(); }

    QWidget* imageContainerView() const { return imageContainerView_; }
    QLabel* imageImageView() const { return imageImageView_; }
    // The screen opened last, while it exists.
    MVImageEditorRootController* imagesController() const { return imagesController_; }

protected:
    // The covered panel hidden (dismissed from outside) closes the editor too,
    // so that it does not come back over the panel's next showing.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A new screen of the kind this row edits.
    virtual MVImageEditorRootController* makeEditorRoot() const;
    void layoutContent(const QSize& size) override;

private:
    bool invert_ = false;
    bool opensOnStack_ = false;
    QWidget* imageContainerView_ = nullptr;
    QLabel* imageImageView_ = nullptr;
    QPointer<MVImageEditorRootController> imagesController_;
    // The panel the open editor covers and its size before.
    QPointer<QWidget> coveredPanel_;
    QSize originalPreferredContentSize_;
};
