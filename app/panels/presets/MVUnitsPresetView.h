#pragma once

#include "app/panels/presets/BasicPresetControllerDelegate.h"
#include "engine/properties/KivBindingView.h"
#include "engine/properties/MVControlProtocol.h"

#include <QPointer>
#include <QWidget>

class MVNavigationController;
class QLabel;

// The units row at the top of the numeric pad: a title and the current unit's
// name. The pad hands it a click with its navigation stack, and the row pushes
// the unit list there; a choice is stored through the property's set and the
// list is popped. When the list goes without a choice (back, or the pad
// closing) the delegate is told.
class MVUnitsPresetView : public QWidget, public KivBindingView, public MVControlProtocol,
                          public BasicPresetControllerDelegate {
public:
    // The height of the rows of the unit list.
    static constexpr double PickerRowHeight = 52;

    explicit MVUnitsPresetView(QWidget* parent = nullptr);

    QLabel* title() const { return title_; }
    QLabel* detailButton() const { return detailButton_; }
    int unit() const { return unit_; }
    std::optional<QString> propertyName() const override { return propertyName_; }
    void setPropertyName(const QString& name) { propertyName_ = name; }
    // A QObject that adopts MVUnitsPresetViewDelegate, held weakly.
    void setDelegate(QObject* delegate) { delegate_ = delegate; }
    std::vector<KivBindingView*> subviews() const override { return {}; }

    // Keeps the property; the pad then calls resetDetailLabel.
    void configureFromProperty(const std::shared_ptr<KivProperty>& property) override { property_ = property; }
    using MVControlProtocol::configureFromProperty;
    void updateDetailLabel();
    // Stores `unit` (the property's own value with `keepCurrent`) and shows its name.
    void resetDetailLabel(int unit, bool keepCurrent);

    void selectionAction(MVNavigationController* navigationController);
    void didSelectItem(const std::shared_ptr<KivPresetItem>& item) override;
    void controllerDidDisappear(MVBasicPresetController* controller) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The pad's click handling decides; the press goes no further.
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QLabel* detailButton_ = nullptr;
    int unit_ = 0;
    std::optional<QString> propertyName_;
    QPointer<QObject> delegate_;
    std::shared_ptr<KivProperty> property_;
    QPointer<MVNavigationController> navController_;
};
