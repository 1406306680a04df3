#pragma once

#include "app/panels/dock/MVFilterValueRows.h"

#include <QColorDialog>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSlider;
class QToolButton;

// The panel of the running filter edit in the bottom dock: a bar with Cancel,
// Show/Hide held down to compare, the filter's title without "...", Reset and
// Ok, over one row per value of the filter (a slider with a spin box per
// number, stepping by its shown decimals, a combo box per option list). Ok
// applies and ends the edit, Cancel drops it; Ok, Reset and Show/Hide do
// nothing while an apply is running, so a filter is never applied twice.
class MVBigDockFilterController : public QWidget {
public:
    // A panel for the filter the shared edit is running; empty without one.
    explicit MVBigDockFilterController(QWidget* parent = nullptr);

    QToolButton* cancelButton() const { return cancel_; }
    QToolButton* showButton() const { return show_; }
    QToolButton* resetButton() const { return reset_; }
    QToolButton* okButton() const { return ok_; }
    QLabel* titleLabel() const { return title_; }
    QDoubleSpinBox* radiusSpinBox() const { return spinBox(QStringLiteral("radius")); }
    // The spin box of the value with the key ("radius", "angle", "centerX", …); none without.
    QDoubleSpinBox* spinBox(const QString& key) const;
    QComboBox* edgeModeComboBox() const { return edgeMode_; }
    // The combo box of the choice with the key ("coordinateChange"); none without.
    QComboBox* comboBox(const QString& key) const;
    // The check box of the switch with the key ("color", "black"); none without.
    QCheckBox* checkBox(const QString& key) const;
    // The swatch of the colour with the key ("color", "color2"); none without.
    QToolButton* colourButton(const QString& key) const;
    // The colour dialog a swatch opened, while it is open.
    QColorDialog* colourDialog() const { return colourDialog_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showTapped(bool down);
    void okTapped();
    void cancelTapped();
    void resetTapped();
    bool applying() const;
    void showValues();
    void valuesChanged();
    // Opens the colour dialog on the colour row; its colour shows at once, Cancel puts the old one back.
    void editColour(std::size_t row);

    struct NumberWidgets {
        QSlider* slider = nullptr;
        QDoubleSpinBox* box = nullptr;
    };

    MVFilterValueRows rows_;
    std::vector<NumberWidgets> numbers_;
    std::vector<QCheckBox*> switches_;
    std::vector<QComboBox*> choices_;
    std::vector<QToolButton*> colours_;
    QPointer<QColorDialog> colourDialog_;
    QToolButton* cancel_ = nullptr;
    QToolButton* show_ = nullptr;
    QToolButton* reset_ = nullptr;
    QToolButton* ok_ = nullptr;
    QLabel* title_ = nullptr;
    QComboBox* edgeMode_ = nullptr;
    bool okPressed_ = false;
};
