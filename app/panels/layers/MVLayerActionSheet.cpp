#include "app/panels/layers/MVLayerActionSheet.h"

#include <QAction>
#include <QCursor>
#include <QWidget>

MVLayerActionSheet::MVLayerActionSheet(const QString& title, QWidget* presenter) : QMenu(presenter) {
    setObjectName(QStringLiteral("layerActionSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    setTitle(title);
    if (title.isEmpty()) return;
    // A heading the style draws whatever it does with sections.
    titleAction_ = addAction(title);
    titleAction_->setEnabled(false);
    addSeparator();
}

void MVLayerActionSheet::addEntry(const QString& text, std::function<void()> tap) {
    QAction* action = addAction(text);
    connect(action, &QAction::triggered, this, [tap = std::move(tap)] {
        if (tap) tap();
    });
}

void MVLayerActionSheet::addCancel(const QString& text) {
    addSeparator();
    addAction(text);
}

QStringList MVLayerActionSheet::entryTitles() const {
    QStringList titles;
    for (const QAction* action : actions())
        if (!action->isSeparator() && action != titleAction_) titles << action->text();
    return titles;
}

void MVLayerActionSheet::popupAt(const QWidget* anchor) {
    popup(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos());
}
