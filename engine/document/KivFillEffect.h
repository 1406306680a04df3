#pragma once

#include "engine/properties/KivPropertiesDelegate.h"

#include <QVariantMap>

#include <functional>
#include <memory>

class KivProperties;

// The fill effect of a layer: its blend mode ("blending", 1 normal, 2 dissolve,
// 28 pass-through for groups) and its fill opacity ("opacity", 0 to 1), which
// scales the content but not the layer's other effects. Its owner is told of
// every change.
class KivFillEffect : public KivPropertiesDelegate, public std::enable_shared_from_this<KivFillEffect> {
public:
    using ChangeHandler = std::function<void(const QString& key)>;

    static std::shared_ptr<KivFillEffect> fillEffect();

    const std::shared_ptr<KivProperties>& properties() const { return properties_; }
    void setChangeHandler(ChangeHandler handler) { changeHandler_ = std::move(handler); }

    // {"blending": n, "opacity": x}.
    QVariantMap dictionaryValue() const;
    // Takes the keys present, quietly.
    void updateFromDictionary(const QVariantMap& dictionary);

    void propertyChanged(const std::optional<QString>& key) override;

private:
    std::shared_ptr<KivProperties> properties_;
    ChangeHandler changeHandler_;
};
