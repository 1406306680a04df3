#pragma once

#include "engine/properties/KivUnit.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class KivProperty;
class MVActionRepeat;
class MVNumericPadCell;
class MVNumericPadControllerDelegate;
class QLabel;
class QPushButton;
class QSlider;

// The keypad a numeric field opens instead of a keyboard. From the top: an
// optional units strip (the property's unit; a click lists the length units to
// choose from), an optional slider over the property's range, and a 4 x 4 grid
// of keys: digits, "." and "-" where the property allows them, Del, Reset, and
// up and down, which repeat while held (at once, then after 0.2 s every 0.1 s on
// MainTimer; leaving the grid or releasing stops it). An orange OK button lies
// over up and down while the user types. Every key goes to the delegate (the
// field); the pad edits nothing itself. It never takes the focus, so the field
// keeps editing while the pad is used.
class MVNumericPadController : public QWidget {
public:
    // The width of the pad and the height of its grid.
    static constexpr int Width = 211;
    // The side of a key: the largest whole size that fits four keys with
    // 1-point gaps in the grid width (52).
    static int keySize();
    // The key titles in grid order, row by row.
    static QStringList buttonsArray(bool integerOnly, bool negativeActive);

    explicit MVNumericPadController(QWidget* parent = nullptr);
    ~MVNumericPadController() override;

    // Settings, made before configureFromProperty.
    bool integerOnly() const { return integerOnly_; }
    void setIntegerOnly(bool on) { integerOnly_ = on; }
    bool isUnitActive() const { return isUnitActive_; }
    void setUnitActive(bool on) { isUnitActive_ = on; }
    bool isNegativeActive() const { return isNegativeActive_; }
    void setNegativeActive(bool on) { isNegativeActive_ = on; }
    bool sliderHidden() const { return sliderHidden_; }
    void setSliderHidden(bool on) { sliderHidden_ = on; }
    bool isChangeableUnit() const { return isChangeableUnit_; }
    void setChangeableUnit(bool on) { isChangeableUnit_ = on; }

    // Builds the keys and strips for `property` and sizes the pad.
    void configureFromProperty(const std::shared_ptr<KivProperty>& property);
    // A QObject that adopts MVNumericPadControllerDelegate, held weakly.
    void setDelegate(QObject* delegate) { delegate_ = delegate; }

    const QStringList& numericArray() const { return numericArray_; }
    // The key titled `title`, or null.
    MVNumericPadCell* cell(const QString& title) const;
    QWidget* grid() const { return grid_; }
    QPushButton* okButton() const { return okButton_; }
    QWidget* unitsView() const { return unitsView_; }
    QLabel* unitLabel() const { return unitLabel_; }
    QWidget* sliderView() const { return sliderView_; }
    QSlider* slider() const { return slider_; }
    // The unit list, shown over the grid after a click on the units strip.
    QWidget* unitList() const { return unitList_; }
    // The row of `unit` in the unit list, or null.
    QPushButton* unitRow(KivUnit unit) const;

    // After a unit change: whether "." is offered.
    void updateIntegerCell(bool integerOnly);
    // The units strip shows `unit`.
    void resetUnitsToFirst(KivUnit unit);
    void showOkButton(bool shown);
    void changeSliderMin(float minimum, float maximum);
    // Puts the slider at `position` without telling the delegate.
    void setSliderPosition(double position);
    // The slider's position in the property's range.
    double sliderPosition() const;
    bool isRepeating() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MVNumericPadControllerDelegate* delegate() const;
    void rebuildKeys();
    void layoutPad();
    void choose(const QString& title);
    void pressKey(MVNumericPadCell* key);
    void releaseKey();
    MVNumericPadCell* keyAt(const QPoint& gridPosition) const;
    void showUnitList(bool shown);

    bool integerOnly_ = false;
    bool isUnitActive_ = false;
    bool isNegativeActive_ = false;
    bool sliderHidden_ = true;
    bool isChangeableUnit_ = false;
    bool settingSlider_ = false;
    float sliderMinimum_ = 0;
    float sliderMaximum_ = 1;
    std::weak_ptr<KivProperty> property_;
    QPointer<QObject> delegate_;
    QStringList numericArray_;
    std::vector<MVNumericPadCell*> keys_;
    QWidget* grid_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QWidget* unitsView_ = nullptr;
    QLabel* unitLabel_ = nullptr;
    QWidget* sliderView_ = nullptr;
    QSlider* slider_ = nullptr;
    QWidget* unitList_ = nullptr;
    std::vector<std::pair<KivUnit, QPushButton*>> unitRows_;
    // The held key and its repetition.
    QPointer<MVNumericPadCell> heldKey_;
    std::unique_ptr<MVActionRepeat> repeat_;
};
