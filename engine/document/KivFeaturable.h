#pragma once

#include "engine/document/KivMerger.h"

// The base of the modal features run over the whole image with a dialog of
// their own (grid, image and canvas resize, print, selection changes). The
// document keeps the running feature outside the layer tree.
class KivFeaturable : public KivMerger {
public:
    bool hasEffects() const override { return false; }
    // The name of the dialog the shell opens for the feature; each feature
    // supplies it.
    virtual QString controllerName() const { unimplemented("controllerName"); }
    QString description() const override { return name() + QStringLiteral(" Featurable"); }
    NodePtr mergeInputNode1() override { return nullptr; }
    NodePtr mergeInputNode2() override { return nullptr; }
    // Features react to their own keys only.
    void propertyChanged(const std::optional<QString>& key) override { (void)key; }
    // Does the feature's work when its dialog is confirmed.
    virtual void process() {}

protected:
    // "iosKeyboardUnit" only: the unit the dialog's keyboard enters lengths in;
    // not saved.
    void buildProperties() override;
};
