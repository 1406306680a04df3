#pragma once

#include <QMenu>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class KivObserver;
class Notification;

class QWidget;

// The layers a tool offers to pick from, as a menu at the touch. A tool asks
// for it with "KivToolContextMenuRequest" whose object lists the layers under
// the touch, top first, each as {identifier, name}; the request's event gives
// the place in the canvas view. Choosing an entry calls `pick` with the
// layer's identifier; by default the active document activates that layer.
// Requests without a list of layers are left to the option panels.
// Main thread only.
class MVLayerPickMenu {
public:
    using ViewProvider = std::function<QWidget*()>;
    using Pick = std::function<void(const QString& identifier)>;

    explicit MVLayerPickMenu(ViewProvider view, Pick pick = activateInActiveDocument);
    ~MVLayerPickMenu();
    MVLayerPickMenu(const MVLayerPickMenu&) = delete;
    MVLayerPickMenu& operator=(const MVLayerPickMenu&) = delete;

    // The menu shown last, while it is open.
    QMenu* menu() const { return menu_; }

    // Makes the layer of the active document with the identifier its active layer.
    static void activateInActiveDocument(const QString& identifier);

private:
    void contextMenuRequest(const Notification& notification);

    ViewProvider view_;
    Pick pick_;
    std::shared_ptr<KivObserver> observer_;
    QPointer<QMenu> menu_;
};
