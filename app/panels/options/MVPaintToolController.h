#pragma once

#include "app/controls/MVLabel.h"
#include "app/controls/MVSlider.h"
#include "app/controls/MVSliderDelegate.h"
#include "app/panels/options/MVToolOptionsController.h"

#include <QPointer>

class KivProperties;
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
// "symmVisible", "symmEditable") in the more popover redraws the tool's
// symmetry guides. The more button opens that popover.
//
// The retouch panels reuse the bar with their own second slider: bound by its
// name like any other control, with no label switching, and captioned by
// `secondSliderCaption`; a panel without one (blur) leaves `opacitySlider` null.
class MVPaintToolController : public MVToolOptionsController, public MVSliderDelegate {
public:
    MVPaintToolController() = default;
    ~MVPaintToolController() override;

    void configure() override;
    void sliderValueChanged(MVSlider& slider) override;
    // The caption of the second slider's preview; the property's title and percentage.
    virtual QString secondSliderCaption(const QString& key, float value) const { return opacityCaption(key, value); }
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

    // The bar's view with the size slider, for a panel's own layout.
    QWidget* makeSizeBar();
    // Adds a titled slider bound by name to the tool's property `key`.
    static MVSlider* addNamedSlider(QWidget* view, const QString& title, const QString& key);
    // Ends the bar with the more button.
    void finishBar(QWidget* view);
    void setOpacitySlider(MVSlider* slider) { opacitySlider_ = slider; }
    // The tool's brush's parameters; null for a tool without a brush.
    std::shared_ptr<KivProperties> brushProperties() const;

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
