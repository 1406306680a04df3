#pragma once

#include <QWidget>

#include <map>
#include <memory>

class KivAdjustment2;
class KivObserver;
class KivProperty;
class KivTool;
class Notification;
class QCheckBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QSlider;
class QToolButton;

// The panel of the adjustment being edited (an adjustment layer or a quick
// adjustment) in the bottom dock: a bar with Cancel, Show/Hide held down to
// compare, the adjustment's name, Reset and Ok, over one row per value (a
// slider with a spin box). The buttons act on the edit of the tool's kind;
// with any other tool, or no edit, they do nothing. Panels of their own
// (Levels) add their rows in place of the plain ones.
class MVBigDockAdjustmentController : public QWidget {
public:
    MVBigDockAdjustmentController(std::shared_ptr<KivTool> tool, QWidget* parent = nullptr);
    ~MVBigDockAdjustmentController() override;
    // Adds the rows, once; the dock calls it after making the panel.
    void build();

    // The adjustment edited through the tool: the active adjustment layer for
    // the adjustment tool, the quick adjustment for the quick one, else none.
    std::shared_ptr<KivAdjustment2> adjustment() const;

    QToolButton* cancelButton() const { return cancel_; }
    QToolButton* showButton() const { return show_; }
    QToolButton* resetButton() const { return reset_; }
    QToolButton* okButton() const { return ok_; }
    QLabel* titleLabel() const { return title_; }
    // The spin box of the value under that key, or null (also for an on/off value).
    QDoubleSpinBox* spinBoxForKey(const QString& key) const;
    // The check box of the on/off value under that key, or null.
    QCheckBox* checkBoxForKey(const QString& key) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Adds the rows of the panel; the plain panel has one per value of the adjustment.
    virtual void buildRows();
    // A value changed (by a row, Reset or undo).
    virtual void propertyValueChanged(const std::shared_ptr<KivProperty>& property);
    // A slider with a spin box bound to the value under `key`, added to `rows`.
    void addPropertyRow(QFormLayout* rows, const QString& key);
    QWidget* rowsArea() const { return rowsArea_; }

private:
    void cancelTapped();
    void okTapped();
    void resetTapped();
    void showTapped(bool down);
    void valueChanged(const Notification& notification);
    void showValues();

    struct Row {
        QSlider* slider = nullptr;
        QDoubleSpinBox* box = nullptr;
        QCheckBox* check = nullptr;
        double step = 1;
    };

    std::shared_ptr<KivTool> tool_;
    std::shared_ptr<KivObserver> valueObserver_;
    QToolButton* cancel_ = nullptr;
    QToolButton* show_ = nullptr;
    QToolButton* reset_ = nullptr;
    QToolButton* ok_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* rowsArea_ = nullptr;
    std::map<QString, Row> rows_;
    bool built_ = false;
};
