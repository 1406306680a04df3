#pragma once

#include "app/controls/MVTableViewController.h"

#include <memory>

class KivEffect;

// The settings page of one layer effect, pushed from the layer effects page:
// a row for each value of the effect, its switch first, then its blend mode,
// its opacity and the values of its kind, each bound to the effect's value.
// Changes show on the canvas at once; they go into the effects edit the
// layer effects page holds open, so they make no undo step of their own.
class MVLayerEffectController : public MVTableViewController {
public:
    explicit MVLayerEffectController(QWidget* parent = nullptr);

    const std::shared_ptr<KivEffect>& effect() const { return effect_; }
    // Builds the rows of the effect's values and binds them.
    void setEffect(std::shared_ptr<KivEffect> effect);
    void configure();

private:
    void buildRows();

    std::shared_ptr<KivEffect> effect_;
};
