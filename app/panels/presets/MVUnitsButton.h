#pragma once

#include "engine/properties/KivBindingView.h"
#include "engine/properties/MVControlProtocol.h"

#include <QAbstractButton>
#include <QPointer>

class QAction;
class QLabel;
class QMenu;

// The button in the corner between the rulers: the rulers' unit as a tiny
// badge, and on a click a menu of the units ("Choose Ruler Unit"), the current
// one marked with a check mark. Choosing one stores its number through the
// property's set and shows it on the badge.
class MVUnitsButton : public QAbstractButton, public KivBindingView, public MVControlProtocol {
public:
    // The mark before the current unit's name in the menu.
    static const QString CheckMarkPrefix;  // "✔︎ "

    explicit MVUnitsButton(QWidget* parent = nullptr);

    void configureFromProperty(const std::shared_ptr<KivProperty>& property) override;
    using MVControlProtocol::configureFromProperty;
    std::vector<KivBindingView*> subviews() const override { return {}; }

    void buttonAction();
    void selectUnitAction(const QAction* action);
    QLabel* unitLabel() const { return unitLabel_; }
    // The menu last opened, while it is open.
    QMenu* sheet() const { return sheet_; }

    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override { (void)event; }

private:
    std::shared_ptr<KivProperty> property_;
    QWidget* unitView_ = nullptr;
    QLabel* unitLabel_ = nullptr;
    QPointer<QMenu> sheet_;
    bool connected_ = false;
};
