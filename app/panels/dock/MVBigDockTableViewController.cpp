#include "app/panels/dock/MVBigDockTableViewController.h"

#include <cmath>

double MVBigDockTableViewController::expectedContentHeight(const std::vector<Section>& sections) {
    double total = 0;
    const auto add = [&total](double height) { total = std::trunc(total + height); };
    for (const Section& section : sections) {
        add(std::round(section.headerHeight));
        add(std::round(section.footerHeight));
        for (const double row : section.rowHeights) add(row);
    }
    return total;
}
