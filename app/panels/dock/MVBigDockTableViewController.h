#pragma once

#include <vector>

class QBoxLayout;
class QDoubleSpinBox;
class QLabel;

class QString;
class QToolButton;
class QWidget;

// The base of the dock's panels: a table of rows bound to the tool's
// properties. For now it gives the height the table needs.
class MVBigDockTableViewController {
public:
    struct Section {
        double headerHeight = 0;
        double footerHeight = 0;
        std::vector<double> rowHeights;
    };

    // A whole number of points: each header and footer rounded to the nearest
    // point (halves away from zero), each row added as it is, the running
    // total truncated after every addition.
    static double expectedContentHeight(const std::vector<Section>& sections);
    // A flat button of a panel's bar, named for tests and style sheets.
    static QToolButton* barButton(QWidget* parent, const QString& text, const QString& name);

    // The bar a filter or adjustment panel opens with: Cancel, Show/Hide, the
    // title, Reset and Ok, laid out in `layout`.
    struct Bar {
        QToolButton* cancel = nullptr;
        QToolButton* show = nullptr;
        QLabel* title = nullptr;
        QToolButton* reset = nullptr;
        QToolButton* ok = nullptr;
    };
    static Bar addBar(QWidget* parent, QBoxLayout* layout, const QString& title);

    // Shows the value in a row's spin box, signals blocked. A box that already
    // shows it to its decimals keeps its text, so a value sent back while the
    // user types does not wipe the keys typed after the whole number.
    static void showNumber(QDoubleSpinBox* box, double value);
};
