#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

// The base of the preferences' switch rows: a caption at the left and a
// switch 15 points from the right edge, centred in the 44-point row. A change
// of the switch calls valueChanged(); updateValue() shows the row's setting.
// Both belong to the concrete rows.
class MVPrefSwitchCell : public QWidget {
public:
    static constexpr int CellHeight = 44;

    MVPrefSwitchCell(const QString& caption, QWidget* parent = nullptr);

    int cellHeight() const { return CellHeight; }
    QLabel* label() const { return label_; }
    QCheckBox* switchControl() const { return switchControl_; }

    // The switch was turned by the user.
    virtual void valueChanged(bool on) = 0;
    // Shows the current setting on the switch.
    virtual void updateValue() = 0;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* label_;
    QCheckBox* switchControl_;
};
