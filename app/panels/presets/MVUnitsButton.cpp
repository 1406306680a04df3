/*
 * Shows the ruler unit on an 18 by 18 badge and offers the units of the property's option
 * container in a pop-up menu. configureFromProperty supplies the property and hooks up the click;
 * a click runs buttonAction, which builds a new menu each time, and a chosen entry goes to
 * selectUnitAction, which writes the item's id back to the property. The two steps share no item
 * pointer: the entry is matched to its item again by its text.
 */
#include "app/panels/presets/MVUnitsButton.h"

#include "app/controls/MVControlStyle.h"
#include "app/panels/presets/MVBasicPresetController.h"
#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivUnitProcessor.h"

#include <QLabel>
#include <QMenu>

const QString MVUnitsButton::CheckMarkPrefix = QStringLiteral("\u2714\uFE0E ");

MVUnitsButton::MVUnitsButton(QWidget* parent) : QAbstractButton(parent) {
    unitView_ = new QWidget(this);
    unitView_->setGeometry(0, 0, 18, 18);
    // Lets clicks on the badge through to the button beneath; the child widget would otherwise
    // receive them first.
    unitView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    unitView_->setAutoFillBackground(true);
    QPalette palette = unitView_->palette();
    palette.setColor(QPalette::Window, MVControlStyle::white(0.35, 0.9));
    unitView_->setPalette(palette);
    unitLabel_ = new QLabel(QStringLiteral("px"), unitView_);
    unitLabel_->setGeometry(0, 0, 18, 18);
    unitLabel_->setAlignment(Qt::AlignCenter);
    unitLabel_->setFont(MVControlStyle::lightFont(9));
    palette = unitLabel_->palette();
    palette.setColor(QPalette::WindowText, MVControlStyle::white(0.6));
    unitLabel_->setPalette(palette);
}

void MVUnitsButton::configureFromProperty(const std::shared_ptr<KivProperty>& property) {
    if (!property) return;
    property_ = property;
    // Configuring can happen repeatedly, but a second connection would run buttonAction twice for
    // one click.
    if (!connected_) QObject::connect(this, &QAbstractButton::clicked, this, [this] { buttonAction(); });
    connected_ = true;
    unitLabel_->setText(KivUnitProcessor::abbreviationForUnit(static_cast<KivUnit>(static_cast<int>(property->value()))));
}

void MVUnitsButton::buttonAction() {
    // Closing also deletes the old menu, because of WA_DeleteOnClose, so two menus are not left
    // open together.
    if (sheet_) sheet_->close();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTitle(QStringLiteral("Choose Ruler Unit"));
    menu->addSection(menu->title());
    menu->addAction(QStringLiteral("Cancel"));
    const auto container = MVBasicPresetController::optionContainer(property_.get());
    const auto group = container ? container->currentGroup() : nullptr;
    if (group) {
        for (const auto& item : group->items()) {
            if (!item || KivPresetGroup::isSeparator(*item)) continue;
            // This is an exact comparison: a value of 2.0 marks the item with id 2, while 2.5
            // marks none.
            const bool current = static_cast<float>(item->uniqId()) == property_->value();
            QAction* action = menu->addAction(current ? CheckMarkPrefix + item->name() : item->name());
            QObject::connect(action, &QAction::triggered, this, [this, action] { selectUnitAction(action); });
        }
    }
    sheet_ = menu;
    menu->popup(mapToGlobal(QPoint(0, height())));
}

void MVUnitsButton::selectUnitAction(const QAction* action) {
    if (!action || !property_) return;
    QString name = action->text();
    // The check mark is part of the entry's text but not of the item's name: "✔︎ cm" loses its
    // first three UTF-16 units and becomes "cm". Without this the current unit would match no
    // item.
    if (name.startsWith(CheckMarkPrefix)) name.remove(0, CheckMarkPrefix.size());
    const auto container = MVBasicPresetController::optionContainer(property_.get());
    const auto group = container ? container->currentGroup() : nullptr;
    if (!group) return;
    for (const auto& item : group->items()) {
        if (!item || item->name() != name) continue;
        unitLabel_->setText(name);
        if (const auto properties = property_->properties())
            properties->setInteger(item->uniqId(), property_->propertiesKey());
        // The first item with the name wins, so names need to be unique within the group.
        return;
    }
}
