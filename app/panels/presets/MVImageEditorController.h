#pragma once

#include "app/controls/MVTableViewController.h"

#include <QString>

#include <memory>

class KivImagePresetItem;
class MVImageEditorControllerDelegate;
class MVLabelTableViewCell;
class MVSegmentedButtonBar;
class QLabel;
class QMenu;
class QToolButton;

// The page of the image (or pattern) editor screen: its bar switches the
// screen between thumbnails only and the editor (the choice is kept under
// "MVSettingImageEditorViewKey"), adds the image to the library and opens the
// import and export sheet, which also copies the image shown to the clipboard
// and, when the clipboard holds an image, pastes it into the library. Its row
// tells the image's size and kind.
class MVImageEditorController : public MVTableViewController {
public:
    enum ViewMode { ThumbnailsOnly = 0, Editor = 1 };

    explicit MVImageEditorController(QWidget* parent = nullptr);
    ~MVImageEditorController() override;

    void setImage(const std::shared_ptr<KivImagePresetItem>& image);
    const std::shared_ptr<KivImagePresetItem>& image() const { return image_; }
    bool standalone() const { return standalone_; }
    void setStandalone(bool standalone);
    // The root keeps the page; it outlives it.
    void setDelegate(MVImageEditorControllerDelegate* delegate) { delegate_ = delegate; }
    void setPresetContainer(const std::shared_ptr<KivPresetContainer>& container) { presetContainer_ = container; }

    std::shared_ptr<KivPresetItem> editedPresetItem() const override;
    std::shared_ptr<KivPresetContainer> presetContainer() const override { return presetContainer_; }
    double heightForHeaderInSection(int section) const override;
    void addActionToSheet(QMenu& sheet) override;

    void configure();
    // "<width>x<height> <kind>  ".
    static QString infoText(const KivImagePresetItem& image);
    void showEditor();
    void showThumbnailsOnly();
    void doneAction();
    void cancelAction();
    // The bar's segments: 0 thumbnails only, 1 editor.
    void modeAction(int index);
    // One clipboard item with the PNG and the BMP form of the image the
    // preview shows; false when there was nothing to copy or no clipboard.
    bool copyToClipboard();
    void pasteFromClipboard();
    // The bar's buttons for the current state; run on every appearance.
    void updateNavBarButtons();

    QWidget* navigationBar() const { return navigationBar_; }
    QLabel* titleLabel() const { return titleLabel_; }
    MVSegmentedButtonBar* viewModeSegment() const { return viewModeSegment_; }
    QToolButton* closeButton() const { return closeButton_; }
    QToolButton* actionButton() const { return actionButton_; }
    QToolButton* addButton() const { return addButton_; }
    MVLabelTableViewCell* infoCell() const { return infoCell_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildNavigationBar();

    std::shared_ptr<KivImagePresetItem> image_;
    bool standalone_ = false;
    MVImageEditorControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<KivPresetContainer> presetContainer_;
    QWidget* navigationBar_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    MVSegmentedButtonBar* viewModeSegment_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    QToolButton* actionButton_ = nullptr;
    QToolButton* addButton_ = nullptr;
    MVLabelTableViewCell* infoCell_ = nullptr;
};
