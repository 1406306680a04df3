#pragma once

#include "app/controls/MVAreaSliderDelegate.h"
#include "app/controls/MVTableViewController.h"
#include "app/panels/presets/MVPresetEditorBar.h"

#include <QImage>
#include <QString>

#include <array>
#include <memory>

class KivColorPresetItem;
class MVAreaSlider;
class MVColorEditorControllerDelegate;
class MVSegmentedButtonBar;
class MVSliderNumerTableViewCell;
class MVTextField;
class Notification;
class QLabel;
class QToolButton;

// The page that edits one colour in place, three ways at once: a square area
// slider with a one-axis strip beside it whose channels the slider mode picks
// (red, green or blue on the strip with the other two on the square, or hue,
// saturation or value likewise), a value row per component of RGB, HSV, L*a*b*
// and CMYK, and a hexadecimal field with copy and paste through the system
// clipboard. Every edit is a write to the colour's property set, so the colour
// keeps its stored form itself; the page only follows its change reports.
// While the pointer is on an area slider, reports move neither slider (the
// hex field and the RGB line still follow).
//
// The view mode (thumbnails only, values, editor) is shared with the root
// screen under "MVSettingColorEditorViewKey"; the slider mode is kept under
// "MVSettingColorEditorSlidersKey". The slider pictures are drawn only in the
// editor mode.
class MVColorEditorController : public MVTableViewController, public MVAreaSliderDelegate {
public:
    enum ViewMode { ThumbnailsOnly = 0, Values = 1, Editor = 2 };
    // The slider pictures' size.
    static constexpr int BackgroundSide = 50;

    explicit MVColorEditorController(QWidget* parent = nullptr);
    ~MVColorEditorController() override;

    // Binds the value rows to the colour and shows it everywhere.
    void setColor(const std::shared_ptr<KivColorPresetItem>& color);
    const std::shared_ptr<KivColorPresetItem>& color() const { return color_; }
    // The root keeps the editor; it outlives it.
    void setDelegate(MVColorEditorControllerDelegate* delegate) { delegate_ = delegate; }
    bool standalone() const { return standalone_; }
    void setStandalone(bool standalone);

    std::shared_ptr<KivPresetItem> editedPresetItem() const override;
    std::shared_ptr<KivPresetContainer> presetContainer() const override;
    std::vector<int> hiddenSections() const override;
    double heightForHeaderInSection(int section) const override;

    void configure();
    // The sliders of the thirteen value rows; their numeric fields stay as they are.
    void enableColorSliders(bool enable);
    void updateCells();
    void setDefaultSlidersMode();
    void changeSlidersModeTo(int mode);
    int slidersMode() const { return slidersMode_; }
    void slidersModeRGBAction(int index);
    void slidersModeHSVAction(int index);
    void pasteTapped();
    void copyTapped();
    void doneAction();
    void cancelAction();
    // The bar's mode segments: 1 values, 2 editor, anything else thumbnails only.
    void modeAction(int index);
    // Applies the hex field's text to the colour.
    void updateFromHexField();
    // On narrow screens (320 or less across) the title gives way.
    void fixTitleForIphone(const QSize& size);
    // The bar's buttons for the current state; run on every appearance.
    void updateNavBarButtons();

    void sliderDraggingStarted(MVAreaSlider& slider) override;
    void sliderDraggingEnded(MVAreaSlider& slider) override;
    void sliderValueChanged(MVAreaSlider& slider) override;

    // Widgets, for the root and the tests.
    QWidget* navigationBar() const { return navigationBar_; }
    QLabel* titleLabel() const { return navigationBar_->titleLabel(); }
    MVAreaSlider* squareSlider() const { return squareSlider_; }
    MVAreaSlider* rectSlider() const { return rectSlider_; }
    MVSegmentedButtonBar* slidersModeRGBSegment() const { return rgbSegment_; }
    MVSegmentedButtonBar* slidersModeHSVSegment() const { return hsvSegment_; }
    MVSegmentedButtonBar* viewModeSegment() const { return navigationBar_->viewModeSegment(); }
    MVTextField* hexTextField() const { return hexTextField_; }
    QLabel* rgbLabel() const { return rgbLabel_; }
    QLabel* rgbLabel2() const { return rgbLabel2_; }
    QToolButton* closeButton() const { return navigationBar_->closeButton(); }
    QToolButton* addButton() const { return navigationBar_->addButton(); }
    // The value row of a component ("red" ... "black"), or null.
    MVSliderNumerTableViewCell* valueCell(const QString& propertyName) const;

    // The hex field's text of a colour: "rrggbb", lower case.
    static QString hexString(const KivColorPresetItem& color);
    // The RGB line: "r g b      r.rr g.gg b.bb".
    static QString rgbInfo(const KivColorPresetItem& color);
    // Keeps only the hexadecimal digits of the text, after taking out every "0x".
    static QString hexDigits(const QString& text);

    // The pictures for the current mode and colour.
    QImage squareSliderBackground() const;
    QImage rectSliderBackground() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildSliderSection();
    void buildValueSections();
    void buildNavigationBar();
    void presetItemChanged(const Notification& notification);
    void updateSlidersBackgrounds();
    void updateSquareSliderBackground();
    void updateRectSliderBackground();
    void updateSlidersValues();
    void updateHexField();
    void updateRGBInfo();
    float channel(const char* key) const;
    void write(const char* key, double value);
    static int viewMode();

    std::shared_ptr<KivColorPresetItem> color_;
    MVColorEditorControllerDelegate* delegate_ = nullptr;
    bool standalone_ = false;
    int slidersMode_ = 3;
    bool configuring_ = false;
    bool draggingSquareSlider_ = false;
    bool draggingRectSlider_ = false;
    QString navTitleFromStoryboard_;

    MVPresetEditorBar* navigationBar_ = nullptr;
    MVAreaSlider* squareSlider_ = nullptr;
    MVAreaSlider* rectSlider_ = nullptr;
    MVSegmentedButtonBar* rgbSegment_ = nullptr;
    MVSegmentedButtonBar* hsvSegment_ = nullptr;
    MVTextField* hexTextField_ = nullptr;
    QLabel* rgbLabel_ = nullptr;
    QLabel* rgbLabel2_ = nullptr;
    std::array<MVSliderNumerTableViewCell*, 13> valueCells_{};
};
