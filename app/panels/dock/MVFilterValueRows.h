#pragma once

#include "platform/Color.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KivFilterable;

// The values a filter's panel shows: one row of slider and spin box per
// number, and the edge-mode combo box where the filter has one. Numbers are
// shown times `shown` (radians as degrees) to their decimals.
struct MVFilterValueRows {
    struct Number {
        QString key;  // the spin box's object name is key + "SpinBox"
        QString title;
        double minimum = 0, maximum = 1, defaultValue = 0;
        int decimals = 1;
        QString suffix;
        double shown = 1;
        std::function<double()> get;
        std::function<void(double)> set;
    };
    // A check box.
    struct Switch {
        QString key;  // the check box's object name is key + "CheckBox"
        QString title;
        std::function<bool()> get;
        std::function<void(bool)> set;
        bool defaultOn = false;
    };
    // The edge modes 1 … 4.
    struct Option {
        std::function<int()> get;
        std::function<void(int)> set;
        int defaultValue = 2;
    };
    // A combo box of the titled values 1 … n.
    struct Choice {
        QString key;  // the combo box's object name is key + "ComboBox"
        QString title;
        QStringList items;
        int defaultValue = 1;
        std::function<int()> get;
        std::function<void(int)> set;
    };

    // A colour swatch that opens a colour dialog.
    struct Colour {
        QString key;  // the swatch button's object name is key + "Button"
        QString title;
        std::function<Color()> get;
        std::function<void(const Color&)> set;
        Color defaultValue;
    };

    // Above the numbers.
    std::vector<Choice> choices;
    std::vector<Number> numbers;
    std::optional<Option> edgeMode;
    // Below the numbers and the edge mode.
    std::vector<Switch> switches;
    // Below the switches.
    std::vector<Colour> colours;
    // How many number rows come before the edge mode's.
    std::size_t edgeModeAfter = 1;

    // The rows of the filter's values, in the order the filter adds them, and
    // the colours of a render filter; none for a filter without values.
    static MVFilterValueRows forFilter(const std::shared_ptr<KivFilterable>& filter);
};
