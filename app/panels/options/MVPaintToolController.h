#pragma once

#include "app/controls/MVLabel.h"
#include "app/controls/MVSlider.h"
#include "app/controls/MVSliderDelegate.h"
#include "app/panels/options/MVToolOptionsController.h"

#include <QPointer>

class KivStamp;

// The panel of the brush tool and of the tools that paint with a brush the
// same way (pencil, eraser, smudge): the brush tip's size, and a second
// slider that is the tool's opacity (label "Opac", thumb letter "O") when the
// brush prefers it and the tool has one, or when the tool has no flow, and
// the tool's flow ("Flow", "F") otherwise. While either slider is dragged the
// shell floats a preview of the tip over the canvas, captioned with the size
// in pixels or the percentage. A tool without a brush binds nothing to a
// brush: its size slider is disabled and no preview shows.
//
// Toggling one of the document's symmetry switches ("symmEnabled",
// "symmVisible", "symmEditable") redraws the tool's symmetry guides.
class MVPaintToolController : public MVToolOptionsController, public MVSliderDelegate {
public:
    MVPaintToolController() = default;
    ~MVPaintToolController() override;

    void configure() override;
    void sliderValueChanged(MVSlider& slider) override;
    // Each posts one "MVBrushPreviewUpdate", unless the tip has no preview picture.
    void updateBrushPreviewForSizeSlider();
    void updateBrushPreviewForOpacitySlider();

    MVSlider* sizeSlider() const { return sizeSlider_; }
    MVSlider* opacitySlider() const { return opacitySlider_; }
    MVLabel* opacityLabel() const { return opacityLabel_; }

    // The captions of the preview.
    static QString sizeCaption(int pixels);
    static QString opacityCaption(const QString& key, float value);

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

private:
    void sliderDidStartDragging(const Notification& notification);
    void sliderDidEndDragging(const Notification& notification);
    void switchDidChange(const Notification& notification);
    // The tip of the panel's tool's brush; null for a tool without one.
    std::shared_ptr<KivStamp> stamp() const;
    void postPreview(const QString& text, float alpha);

    std::shared_ptr<KivObserver> sliderStartDraggingObserver_;
    std::shared_ptr<KivObserver> sliderEndDraggingObserver_;
    std::shared_ptr<KivObserver> switchDidChangeObserver_;
    QPointer<MVSlider> sizeSlider_;
    QPointer<MVSlider> opacitySlider_;
    QPointer<MVLabel> opacityLabel_;
};
