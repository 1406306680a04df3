/*
 * Stateless helpers shared by the dock's panels: they sum row heights, build the bar of buttons
 * and title, and write values into spin boxes. The widgets made here belong to the parent passed
 * in, and the returned pointers only let the caller connect and update them.
 */
#include "app/panels/dock/MVBigDockTableViewController.h"

#include <QBoxLayout>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>

#include <cmath>

double MVBigDockTableViewController::expectedContentHeight(const std::vector<Section>& sections) {
    double total = 0;
    // Truncating at each step loses more than truncating once: a header of 10.5 and two rows of
    // 44.6 give 11, 55, then 99, while the plain sum of 100.2 would give 100.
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

MVBigDockTableViewController::Bar MVBigDockTableViewController::addBar(QWidget* parent, QBoxLayout* layout,
                                                                       const QString& title) {
    Bar bar;
    auto* row = new QHBoxLayout;
    bar.cancel = barButton(parent, QStringLiteral("Cancel"), QStringLiteral("cancelButton"));
    bar.show = barButton(parent, QStringLiteral("Show/Hide"), QStringLiteral("showButton"));
    bar.title = new QLabel(title, parent);
    bar.title->setObjectName(QStringLiteral("titleLabel"));
    bar.title->setAlignment(Qt::AlignCenter);
    bar.reset = barButton(parent, QStringLiteral("Reset"), QStringLiteral("resetButton"));
    bar.ok = barButton(parent, QStringLiteral("Ok"), QStringLiteral("okButton"));
    row->addWidget(bar.cancel);
    row->addWidget(bar.show);
    // The stretch gives the title all spare width, which pushes the button pairs to the two ends.
    row->addWidget(bar.title, 1);
    row->addWidget(bar.reset);
    row->addWidget(bar.ok);
    layout->addLayout(row);
    return bar;
}

void MVBigDockTableViewController::showNumber(QDoubleSpinBox* box, double value) {
    if (!box) return;
    const double steps = std::pow(10.0, box->decimals());
    // Compares in units of the last shown decimal: with two decimals, 1.23 and 1.234 both become
    // 123, so the box is left alone.
    if (std::lround(box->value() * steps) == std::lround(value * steps)) return;
    const QSignalBlocker block(box);
    box->setValue(value);
}
