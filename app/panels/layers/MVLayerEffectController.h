#pragma once

#include "app/controls/MVTableViewController.h"

#include <memory>

class KivEffect;
class KivProperty;

// The settings page of one layer effect, pushed from the layer effects page:
// its switch, blend mode and opacity; then the colours, gradient or pattern it
// draws with, each a row that opens its editor on this page's stack; then the
// values of its kind: a choice as its list of named options (a segmented
// control for up to three, a pop-up for more), a yes-or-no value as a switch,
// any other as a slider; last, a row that resets the effect's values.
// Changes show on the canvas at once; they go into the
// effects edit the layer effects page holds open, so they make no undo step
// of their own.
class MVLayerEffectController : public MVTableViewController {
public:
    // The longest list shown as a segmented control.
    static constexpr int MaximumSegments = 3;

    explicit MVLayerEffectController(QWidget* parent = nullptr);

    const std::shared_ptr<KivEffect>& effect() const { return effect_; }
    // Builds the rows of the effect's values and binds them.
    void setEffect(std::shared_ptr<KivEffect> effect);
    void configure();
    // The title of the row of a named colour, gradient or pattern of the effect.
    QString objectTitle(const QString& objectName) const;
    // A colour row opens its editor too, though it is bound by name rather than as a control.
    void didSelectRowAtIndexPath(int section, int row) override;

private:
    void buildRows();
    void addSliderRow(int section, const QString& key, const QString& title);
    void addValueRow(int section, const QString& key, const KivProperty& property);

    std::shared_ptr<KivEffect> effect_;
};
