/*
 * Keeps a button's picture in step with one slot of a property set. Binding stores the set and the
 * slot's name; after that, stored items, matching change notifications and, where enabled, resizes
 * all lead to `updateItem`, which reads the slot again and hands the item to the subclass's
 * `showItem`. A click reads the slot in the same way and opens the editor on what it holds then.
 */
#include "app/panels/options/MVToolbarPresetButton.h"

#include "app/shell/MVAppController.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "platform/NotificationCenter.h"

#include <QPainter>

MVToolbarPresetButton::MVToolbarPresetButton(QWidget* parent) : QToolButton(parent) {
    setText(QString());
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(this, &QToolButton::clicked, this, [this] {
        if (properties_) openEditor(slotItem());
    });
    // The handler tests for a binding first, so an unbound button never asks its subclass. The
    // weak pointer expires with the button's members.
    NotificationCenter::defaultCenter()->addObserver(
        this, KivPresetItem::DidChangeNotification, nullptr,
        [this](const Notification& notification) {
            if (properties_ && shouldUpdateForChange(notification.object().toMap())) updateItem();
        },
        std::weak_ptr<const void>(alive_));
}

MVToolbarPresetButton::~MVToolbarPresetButton() { NotificationCenter::defaultCenter()->removeObserver(this); }

void MVToolbarPresetButton::configureFromProperty(const KivObjectBinding& binding) {
    properties_ = binding.properties;
    objectName_ = binding.objectName;
    updateItem();
}

// Null while unbound, for an empty slot and for an object that is not a preset item.
std::shared_ptr<KivPresetItem> MVToolbarPresetButton::slotItem() const {
    return properties_ ? std::dynamic_pointer_cast<KivPresetItem>(properties_->objectNamed(objectName_)) : nullptr;
}

void MVToolbarPresetButton::storeItem(const std::shared_ptr<KivPresetItem>& item) {
    if (!properties_) return;
    properties_->setObject(item, objectName_);
    // Shows what the slot now holds, not the argument, so a subclass can fill the slot with its
    // default after a null was stored.
    updateItem();
}

void MVToolbarPresetButton::updateItem() {
    if (properties_) showItem(slotItem());
}

void MVToolbarPresetButton::openEditor(const std::shared_ptr<KivPresetItem>& item) {
    if (MVAppController* app = MVAppController::sharedInstance()) app->showPresetEditor(editorKind(), this, item);
}

void MVToolbarPresetButton::resizeEvent(QResizeEvent* event) {
    if (updatesOnResize_) updateItem();
    QToolButton::resizeEvent(event);
}

std::shared_ptr<KivPresetItem> MVToolbarPresetButton::changedItem(const QVariantMap& change) {
    return change.value(QStringLiteral("presetItem")).value<std::shared_ptr<KivPresetItem>>();
}

void MVToolbarPresetButton::showThumbnail(const std::shared_ptr<KivPresetItem>& item) {
    if (!item) {
        setIcon(QIcon());
        return;
    }
    // The size is set on the item itself, so it has to be set just before the thumbnail is read:
    // 36 by 36 for a button in a strip.
    item->setThumbnailSize(CGSizeMake(width(), height()));
    const QImage thumbnail = item->thumbnail();
    setIconSize(size());
    setIcon(thumbnail.isNull() ? QIcon() : QIcon(QPixmap::fromImage(thumbnail)));
}

void MVToolbarPresetButton::setCheckerboardBackground() {
    QPixmap tile(16, 16);
    tile.fill(Qt::white);
    {
        // Two grey squares on the diagonal of a white tile repeat as a checkerboard. The block
        // ends the painter before the tile is used as a brush.
        QPainter painter(&tile);
        painter.fillRect(0, 0, 8, 8, QColor(204, 204, 204));
        painter.fillRect(8, 8, 8, 8, QColor(204, 204, 204));
    }
    QPalette palette = this->palette();
    palette.setBrush(QPalette::Button, QBrush(tile));
    setPalette(palette);
    // Without this Qt would not fill the widget's background with the palette's brush.
    setAutoFillBackground(true);
}
