#pragma once

#include <QString>

#include <memory>

class KivProperty;

// The whole-number settings the features are made of: shown as stored
// (conversion factor 1), stepping by 1.
class KivFeatureProperty {
public:
    static std::shared_ptr<KivProperty> make(const QString& title, float minimum, float maximum, float defaultValue);
};
