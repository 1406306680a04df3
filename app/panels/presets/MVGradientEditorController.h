#pragma once

#include "app/controls/KivMultiSliderDelegate.h"
#include "app/controls/MVTableViewController.h"
#include "app/panels/presets/MVPresetEditorBar.h"

#include <memory>

class KivColorPresetItem;
class KivGradientPresetItem;
class KivGradientStop;
class MVButton;
class MVColorPresetCell;
class MVGradientEditorControllerDelegate;
class MVMultiSlider;
class MVMultiSliderHandle;
class MVNumerFieldTableViewCell;
class MVSegmentedButtonBar;
class Notification;
class QLabel;
class QToolButton;

// The page that edits one gradient in place. Its opacity stops are handles on
// an upper track (pointing down at the ramp over a checkerboard), its colour
// stops handles on a lower track (pointing up); one handle is selected at a
// time, and the selected stop shows two midpoint diamonds, one in each gap to
// its neighbours, each draggable over the middle 90 % of its gap. The rows
// below show the selected stop's position (or the selected midpoint's
// fraction), its opacity or its colour (the colour row opens the colour
// editor on the stop's very colour); a click on the empty track adds a stop
// there with the opacity or colour last selected, and the delete button
// removes the selected stop while its list keeps another.
//
// Every edit goes to the gradient's stop operations or its property set; the
// page follows the change reports to move handles and redraw the tracks.
// Midpoints are shown only while "MVSettingShowMidPointsInGradientEditor" is set.
class MVGradientEditorController : public MVTableViewController, public KivMultiSliderDelegate {
public:
    enum ViewMode { ThumbnailsOnly = 0, Editor = 1 };
    using Handle = std::shared_ptr<MVMultiSliderHandle>;
    // Each track's height.
    static constexpr int TrackHeight = 50;

    explicit MVGradientEditorController(QWidget* parent = nullptr);
    ~MVGradientEditorController() override;

    // Binds the rows to the gradient and rebuilds the tracks, unless it is the one shown.
    void setGradient(const std::shared_ptr<KivGradientPresetItem>& gradient);
    const std::shared_ptr<KivGradientPresetItem>& gradient() const { return gradient_; }
    // The root keeps the editor; it outlives it or clears itself.
    void setDelegate(MVGradientEditorControllerDelegate* delegate) { delegate_ = delegate; }
    bool standalone() const { return standalone_; }
    void setStandalone(bool standalone);

    std::shared_ptr<KivPresetItem> editedPresetItem() const override;
    std::shared_ptr<KivPresetContainer> presetContainer() const override;
    double heightForHeaderInSection(int section) const override;
    // A click on the enabled colour row opens the colour editor on the stop's colour.
    void didSelectRowAtIndexPath(int section, int row) override;

    void configure();
    void updateCells();
    void updateSlidersCell();
    void updateStopValuesCells();
    void updateDeleteHandleButton();
    // The track with the selected handle, or null.
    MVMultiSlider* selectedSlider() const;
    void selectHandle(const Handle& handle, MVMultiSlider& slider);
    void addMidPointHandlesIfNecessaryForSelectedHandle();
    void updateMidPointHandles();
    void updateItemsToAddFromHandle(const MVMultiSliderHandle& handle);
    // Where a stop's midpoint lies on the track; -1 for a first stop.
    float midPointHandleValueFromGradientStop(const KivGradientStop& stop) const;
    // The fraction of its gap a midpoint handle stands at; 0 for a gap of no width.
    float midPointPositionFromHandle(const MVMultiSliderHandle& handle) const;
    void updateSlidersBackgroundImages();
    void updateOpacitySliderBackgroundImage();
    void updateColorSliderBackgroundImage();
    void showMidPoints();
    void hideMidPoints();
    static bool midPointsShown();

    void deleteHandleTapped();
    void doneAction();
    void cancelAction();
    // The bar's mode segments: 0 thumbnails only, 1 editor, others ignored.
    void modeAction(int index);
    void updateNavBarButtons();

    void multiSliderHandleTouchedDown(MVMultiSlider& slider, MVMultiSliderHandle& handle) override;
    void multiSliderHandleValueChanged(MVMultiSlider& slider, MVMultiSliderHandle& handle) override;
    void multiSliderHandleAdded(MVMultiSlider& slider, MVMultiSliderHandle& handle) override;

    // The next stops added take these.
    float opacityToAdd() const { return opacityToAdd_; }
    const std::shared_ptr<KivColorPresetItem>& colorItemToAdd() const { return colorItemToAdd_; }
    const Handle& leftMidPointHandle() const { return leftMidPointHandle_; }
    const Handle& rightMidPointHandle() const { return rightMidPointHandle_; }

    // Widgets, for the root and the tests.
    QWidget* navigationBar() const { return navigationBar_; }
    MVSegmentedButtonBar* viewModeSegment() const { return navigationBar_->viewModeSegment(); }
    QToolButton* closeButton() const { return navigationBar_->closeButton(); }
    QToolButton* addButton() const { return navigationBar_->addButton(); }
    MVMultiSlider* opacityMultiSlider() const { return opacitySlider_; }
    MVMultiSlider* colorMultiSlider() const { return colorSlider_; }
    MVNumerFieldTableViewCell* positionCell() const { return positionCell_; }
    MVNumerFieldTableViewCell* opacityCell() const { return opacityCell_; }
    MVColorPresetCell* colorCell() const { return colorCell_; }
    MVButton* deleteHandleButton() const { return deleteButton_; }

    // The stop a handle stands for.
    static std::shared_ptr<KivGradientStop> stopOf(const MVMultiSliderHandle& handle);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildNavigationBar();
    void buildTracksSection();
    void buildValuesSection();
    void presetItemChanged(const Notification& notification);
    void activeHandlePositionChanged(const Handle& selected, MVMultiSlider& slider);
    void redrawTrackOfStop(const KivGradientStop& stop);
    Handle handleOf(const MVMultiSliderHandle& handle, const MVMultiSlider& slider) const;
    void setActiveFloat(float value, const QString& key);

    std::shared_ptr<KivGradientPresetItem> gradient_;
    MVGradientEditorControllerDelegate* delegate_ = nullptr;
    bool standalone_ = false;
    Handle leftMidPointHandle_;
    Handle rightMidPointHandle_;
    float opacityToAdd_ = 1;
    std::shared_ptr<KivColorPresetItem> colorItemToAdd_;
    // Set while the page itself writes the active handle's properties.
    bool writingCells_ = false;

    MVPresetEditorBar* navigationBar_ = nullptr;
    MVMultiSlider* opacitySlider_ = nullptr;
    MVMultiSlider* colorSlider_ = nullptr;
    MVNumerFieldTableViewCell* positionCell_ = nullptr;
    MVNumerFieldTableViewCell* opacityCell_ = nullptr;
    MVColorPresetCell* colorCell_ = nullptr;
    MVButton* deleteButton_ = nullptr;
};
