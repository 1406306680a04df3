#pragma once

#include "app/controls/MVPropertyBinding.h"
#include "engine/properties/KivBindingView.h"
#include "engine/properties/MVControlProtocol.h"

// The side every value-bound control widget shares: it is a leaf of the
// widget tree the property set walks (its own children are not searched), it
// adopts MVControlProtocol with the key from its layout, and it keeps its
// binding. A control derives from its Qt widget first and from this second.
class MVBoundControl : public KivBindingView, public MVControlProtocol {
public:
    std::vector<KivBindingView*> subviews() const override { return {}; }
    std::optional<QString> propertyName() const override { return binding_.propertyName(); }
    void setPropertyName(const QString& name) { binding_.setPropertyName(name); }
    const std::shared_ptr<KivProperty>& property() const { return binding_.property(); }
    // The bound property's key in its set; empty when unbound.
    QString propertyKey() const { return binding_.propertyKey(); }

protected:
    explicit MVBoundControl(MVPropertyBinding::Handler valueChanged, MVPropertyBinding::Handler rangeChanged = {},
                            MVPropertyBinding::Handler anyValueChanged = {})
        : binding_(std::move(valueChanged), std::move(rangeChanged), std::move(anyValueChanged)) {}

    MVPropertyBinding binding_;
};
