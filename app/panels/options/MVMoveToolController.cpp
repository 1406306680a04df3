/*
 * Builds the move tool's strip and lets the user pick a layer from a popover list.
 * showContextMenuWithEvent takes an event and a list of layers and presents the list at the
 * event's place. The choice comes back through didSelectItem, which looks up the entry's
 * identifier in the active image and activates the merger it finds.
 */
#include "app/panels/options/MVMoveToolController.h"

#include "app/panels/options/MVPopoverTableViewController.h"
#include "app/panels/options/MVToolOptionsStrip.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivMerger.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivImageDocument.h"
#include "engine/tools/KivToolDocument.h"

#include <cmath>

MVMoveToolController::~MVMoveToolController() { delete pickList_.data(); }

QWidget* MVMoveToolController::loadView() {
    MVToolOptionsStrip strip(new QWidget());
    strip.addSegments(QStringLiteral("mode"));
    strip.addSwitch(QStringLiteral("duplicate"), QStringLiteral("Duplicate"));
    strip.addStretch();
    return strip.view();
}

MVPopoverTableViewController* MVMoveToolController::pickList() const { return pickList_; }

void MVMoveToolController::showContextMenuWithEvent(const QVariant& eventValue, const QVariant& object) {
    const auto event = eventValue.value<std::shared_ptr<KivEvent>>();
    // The object must hold exactly a QVariantList; another type, like an empty list, shows
    // nothing.
    if (!event || object.typeId() != QMetaType::QVariantList) return;
    const QVariantList layers = object.toList();
    if (layers.isEmpty()) return;
    // The earlier list is deleted first, so the panel holds one at most; on first use the pointer
    // is null and this does nothing.
    delete pickList_.data();
    pickList_ = new MVPopoverTableViewController();
    pickList_->setListOfElements(layers);
    pickList_->setDelegate(std::dynamic_pointer_cast<MVPopoverTableViewControllerDelegate>(shared_from_this()));
    const auto canvas = KivToolDocument::activeCanvas();
    // The location is converted from document space by the active canvas; without a canvas the
    // event's own screen location serves instead.
    const CGPoint at = canvas ? canvas->convertPointFromDocumentSpace(event->location()) : event->screenLocation();
    auto* source = qobject_cast<QWidget*>(event->canvasView());
    // Rounds to the nearest pixel where a plain cast would cut off the fraction: 10.6 becomes 11.
    pickList_->presentAt(source, QPoint(static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y))));
}

void MVMoveToolController::didSelectItem(const QVariant& element) {
    const auto document = std::dynamic_pointer_cast<KivImageDocument>(KivToolDocument::active());
    const auto& image = document ? document->image() : nullptr;
    // An element that isn't a map, or has no identifier, gives an empty string, and then no lookup
    // is made.
    const QString identifier = element.toMap().value(QStringLiteral("identifier")).toString();
    const auto merger = image && !identifier.isEmpty() ? image->mergerWithIdentifier(identifier) : nullptr;
    if (merger) image->activateMerger(merger, true);
}
