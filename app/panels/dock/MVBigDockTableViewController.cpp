#include "app/panels/dock/MVBigDockTableViewController.h"

#include <QToolButton>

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

QToolButton* MVBigDockTableViewController::barButton(QWidget* parent, const QString& text, const QString& name) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setObjectName(name);
    button->setAutoRaise(true);
    return button;
}
