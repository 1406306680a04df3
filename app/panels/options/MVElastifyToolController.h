#pragma once

#include "app/controls/MVActionAuxButton.h"
#include "app/controls/MVSlider.h"
#include "app/controls/MVSliderDelegate.h"
#include "app/panels/options/MVToolOptionsController.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>

class KivElastifyTool;

// The elastify tool's panel: its mode, the size and strength of the current
// mode (each mode keeps its own pair, "size<m>" and "strength<m>"; a change of
// mode binds the sliders to the new pair), undo and redo of the strokes of the
// pending edit, and Cancel and Done, which are enabled only while the pending
// edit holds a stroke. A key view with Reconstruct and Reset sits above the
// bar's right end. While a slider is dragged the tool keeps redrawing its
// cursor and the shell floats that circle, captioned with the size or the
// strength in percent.
class MVElastifyToolController : public MVToolOptionsController, public MVSliderDelegate {
public:
    MVElastifyToolController() = default;
    ~MVElastifyToolController() override;

    void configure() override;
    void updateControls() override;
    void sliderValueChanged(MVSlider& slider) override;
    // Binds the two sliders to the current mode's size and strength.
    void configureSizeAndStrength();
    // Puts the key view above the bar, once.
    void showKeysView();
    bool canTapDone() const;
    // Each posts one "MVBrushPreviewUpdate", unless the tool has no cursor picture.
    void updateBrushPreviewForSizeSlider();
    void updateBrushPreviewForStrengthSlider();

    static QString sizeCaption(float size);
    static QString strengthCaption(float strength);

    MVSlider* sizeSlider() const { return sizeSlider_; }
    MVSlider* strengthSlider() const { return strengthSlider_; }
    MVActionAuxButton* undoButton() const { return undoButton_; }
    MVActionAuxButton* redoButton() const { return redoButton_; }
    QPushButton* doneButton() const { return doneButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QWidget* keysView() const { return keysView_; }
    QComboBox* modeControl() const { return modeControl_; }

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void presetItemChanged(const Notification& notification) override;

private:
    std::shared_ptr<KivElastifyTool> elastifyTool() const;
    void sliderDidStartDragging(const Notification& notification);
    void sliderDidEndDragging(const Notification& notification);
    void postPreview(const QString& text);

    std::shared_ptr<KivObserver> sliderStartDraggingObserver_;
    std::shared_ptr<KivObserver> sliderEndDraggingObserver_;
    QPointer<MVActionAuxButton> undoButton_;
    QPointer<MVActionAuxButton> redoButton_;
    // The panel's until the bar takes it; deleted with the panel otherwise.
    QPointer<QWidget> keysView_;
    bool keysViewShown_ = false;
    QPointer<QComboBox> modeControl_;
    QPointer<MVSlider> sizeSlider_;
    QPointer<MVSlider> strengthSlider_;
    QPointer<QPushButton> doneButton_;
    QPointer<QPushButton> cancelButton_;
};
