#pragma once

#include "platform/Copying.h"

#include <QString>

// A string held in an object slot of a property set (an item's "name").
class KivStringObject : public Copying {
public:
    explicit KivStringObject(QString string) : string(std::move(string)) {}
    std::shared_ptr<Copying> copy() const override { return std::make_shared<KivStringObject>(string); }

    QString string;
};
