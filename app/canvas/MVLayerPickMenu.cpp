/*
 * Shows a popup menu of layers when a tool posts its context menu request, and passes the chosen
 * layer's identifier on. The observer made in the constructor brings requests to
 * contextMenuRequest, which checks them, replaces a menu still open and fills a new one. A chosen
 * entry reaches the pick callback later, through the event loop. The menu deletes itself on
 * closing, so only a weak pointer to it is kept.
 */
#include "app/canvas/MVLayerPickMenu.h"

#include "engine/document/KivImage3.h"
#include "engine/document/KivMerger.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivImageDocument.h"
#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolDocument.h"
#include "foundation/KivObserver.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

MVLayerPickMenu::MVLayerPickMenu(ViewProvider view, Pick pick) : view_(std::move(view)), pick_(std::move(pick)) {
    observer_ = KivObserver::observeNotification(KivTool::ContextMenuRequestNotification, this,
                                                 &MVLayerPickMenu::contextMenuRequest);
}

// The observer goes first, so no request can open a menu during the teardown. A menu that has
// already closed left the pointer null, and deleting null does nothing.
MVLayerPickMenu::~MVLayerPickMenu() {
    observer_.reset();
    delete menu_.data();
}

// No active document, one of another kind, or an unknown identifier ends in null and changes
// nothing.
void MVLayerPickMenu::activateInActiveDocument(const QString& identifier) {
    const auto document = std::dynamic_pointer_cast<KivImageDocument>(KivToolDocument::active());
    const auto& image = document ? document->image() : nullptr;
    const auto merger = image ? image->mergerWithIdentifier(identifier) : nullptr;
    if (merger) image->activateMerger(merger);
}

void MVLayerPickMenu::contextMenuRequest(const Notification& notification) {
    const QVariantMap request = notification.object().toMap();
    const QVariant layers = request.value(QStringLiteral("object"));
    const auto event = request.value(QStringLiteral("event")).value<std::shared_ptr<KivEvent>>();
    QWidget* view = view_ ? view_() : nullptr;
    if (!view || !event || layers.typeId() != QMetaType::QVariantList) return;
    // Each canvas view serves the requests of its own touches.
    if (event->canvasView() && event->canvasView() != view) return;
    const QVariantList entries = layers.toList();
    if (entries.isEmpty()) return;

    delete menu_.data();
    auto* menu = new QMenu(view);
    menu->setObjectName(QStringLiteral("layerPickMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QVariant& entry : entries) {
        const QVariantMap layer = entry.toMap();
        const QString identifier = layer.value(QStringLiteral("identifier")).toString();
        if (identifier.isEmpty()) continue;
        QAction* action = menu->addAction(layer.value(QStringLiteral("name")).toString());
        // Copied, so a queued choice still works after this object is gone; with the view as
        // context it is dropped if the view goes first.
        const Pick pick = pick_;
        // Picked once the menu has closed: activating a layer may rebuild what holds the menu.
        QObject::connect(action, &QAction::triggered, view, [pick, identifier] {
            if (pick) pick(identifier);
        }, Qt::QueuedConnection);
    }
    if (menu->actions().isEmpty()) {
        delete menu;
        return;
    }
    menu_ = menu;
    const CGPoint at = event->screenLocation();
    menu->popup(view->mapToGlobal(QPointF(at.x, at.y).toPoint()));
}
