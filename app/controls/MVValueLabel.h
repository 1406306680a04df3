#pragma once

#include "app/controls/MVBoundControl.h"
#include "app/controls/MVLabel.h"

// A label bound to a property, showing its value times its conversion factor
// as a whole number (halves away from zero: 0.256 with factor 100 shows
// "26"). It follows the property and writes nothing; never bound, it shows
// the text its layout gave it.
class MVValueLabel : public MVLabel, public MVBoundControl {
public:
    explicit MVValueLabel(QWidget* parent = nullptr);

    void configureFromProperty(const std::shared_ptr<KivProperty>& property) override;
    using MVControlProtocol::configureFromProperty;

private:
    void updateText();
};
