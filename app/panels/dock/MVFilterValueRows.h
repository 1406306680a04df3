#pragma once

#include <QString>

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
    // A check box, off by default.
    struct Switch {
        QString key;  // the check box's object name is key + "CheckBox"
        QString title;
        std::function<bool()> get;
        std::function<void(bool)> set;
    };
    struct Option {
        std::function<int()> get;
        std::function<void(int)> set;
    };

    std::vector<Number> numbers;
    std::optional<Option> edgeMode;
    // Below the numbers and the edge mode.
    std::vector<Switch> switches;
    // How many number rows come before the edge mode's.
    std::size_t edgeModeAfter = 1;

    // The rows of the blur, sharpen and edge filters; none for another filter.
    static MVFilterValueRows forFilter(const std::shared_ptr<KivFilterable>& filter);
};
