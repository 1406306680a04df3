/*
 * Draws a table row for the object in a named slot and lets the user swap it for a library item.
 * Binding keeps the property set and the slot name, and `updateDetails` looks the object up again
 * by that name, so the row holds no item of its own. Selecting the row pushes a browser with the
 * row as its delegate; the pick returns through `didTapPresetItem`, which fills the slot and pops
 * the browser. Selecting and picking need a bound property set and do nothing without one.
 */
#include "app/panels/presets/MVGenericPresetCell.h"

#include "app/controls/MVNavigationController.h"
#include "app/panels/presets/MVGenericPresetStandaloneController.h"
#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "platform/NotificationCenter.h"

#include <QLabel>

namespace {

constexpr int ImageMargin = 15;

}  // namespace

MVGenericPresetCell::MVGenericPresetCell(QWidget* parent) : MVTableViewCell(parent) {
    imageView_ = new QLabel(contentView());
    imageView_->setObjectName(QStringLiteral("presetImage"));
    imageView_->setAlignment(Qt::AlignCenter);
    textLabel();
    setAccessoryType(Accessory::DisclosureIndicator);
    NotificationCenter::defaultCenter()->addObserver(
        this, KivPresetItem::DidChangeNotification, nullptr, [this](const Notification& notification) {
            // Only a replaced object shows; a changed property does not.
            if (properties_ && notification.object().toMap().value(QStringLiteral("change")).toInt() ==
                                   KivPresetItem::ObjectChange)
                updateDetails();
        });
}

// The observer captures a raw `this`, so it has to be removed here; a later notification would
// otherwise call into a destroyed row.
MVGenericPresetCell::~MVGenericPresetCell() { NotificationCenter::defaultCenter()->removeObserver(this); }

void MVGenericPresetCell::configureFromProperty(const KivObjectBinding& binding) {
    properties_ = binding.properties;
    objectName_ = binding.objectName;
    updateDetails();
}

void MVGenericPresetCell::unconfigure() {
    properties_.reset();
    objectName_.clear();
}

void MVGenericPresetCell::updateDetails() {
    if (!properties_) return;
    // The cast gives null for an empty slot and also for an object that is no preset item, so both
    // are treated alike below.
    const auto item = std::dynamic_pointer_cast<KivPresetItem>(properties_->objectNamed(objectName_));
    // An empty slot that may be empty leaves the row as it was.
    if (item || !properties_->objectAllowsNil(objectName_)) updateDetailsFromItem(item);
}

void MVGenericPresetCell::updateDetailsFromItem(const std::shared_ptr<KivPresetItem>& item) {
    if (!item) {
        imageView_->clear();
        textLabel()->setText(QStringLiteral("Pick item"));
        return;
    }
    // With the row height of 60, the thumbnail is requested at 60 x 60 and scaled to fit 50 x 50,
    // which leaves at least 5 pixels free around it. A null thumbnail sets an empty pixmap, so the
    // previous item's picture doesn't linger.
    const int side = int(cellHeight());
    item->setThumbnailSize(CGSizeMake(side, side));
    const QImage thumbnail = item->thumbnail();
    imageView_->setPixmap(thumbnail.isNull() ? QPixmap()
                                             : QPixmap::fromImage(thumbnail.scaled(side - 10, side - 10, Qt::KeepAspectRatio,
                                                                                   Qt::SmoothTransformation)));
    textLabel()->setText(item->name());
}

void MVGenericPresetCell::layoutContent(const QSize& size) {
    MVTableViewCell::layoutContent(size);
    // For a 300 x 60 row the image spans x 15 to 75 and the text starts at 85 with a width of 215.
    // Below 85 the text width stops at 0 instead of going negative.
    const int side = size.height();
    imageView_->setGeometry(ImageMargin, 0, side, side);
    textLabel()->setGeometry(ImageMargin + side + 10, 0, std::max(0, size.width() - ImageMargin - side - 10), side);
}

void MVGenericPresetCell::selectionAction(MVNavigationController* navigationController) {
    if (!navigationController || !properties_) return;
    navController_ = navigationController;
    auto* browser = new MVGenericPresetStandaloneController;
    browser->setDelegate(this);
    const auto container = KivProperties::presetContainerForObjectName(objectName_);
    browser->setPresetContainer(container);
    browser->setContentInset(contentInset_);
    browser->setViewMode(container ? int(container->preferredViewMode()) : 0);
    browser->setCellBackgroundColor(collectionCellBackgroundColor_);
    browser_ = browser;
    navigationController->pushViewController(browser, true);
}

void MVGenericPresetCell::didTapPresetItem(const std::shared_ptr<KivPresetItem>& item) {
    if (!item || !properties_) return;
    // The slot gets its own copy: the library item stays as it is whatever the slot's owner does.
    const auto copy = item->copyItem();
    properties_->setObject(copy, objectName_);
    updateDetailsFromItem(copy);
    // Taking the pointer out while reading it means a second click during the animated pop still
    // writes the slot but can't pop another screen.
    if (const QPointer<MVNavigationController> navigation = std::exchange(navController_, nullptr))
        navigation->popViewControllerAnimated(true);
}
