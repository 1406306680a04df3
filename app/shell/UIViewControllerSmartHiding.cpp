#include "app/shell/UIViewControllerSmartHiding.h"

#include "platform/Notification.h"
#include "platform/NotificationCenter.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QLabel>

namespace {

QWidget* ancestor(QWidget* view, int levels) {
    for (int i = 0; i < levels && view; ++i) view = view->parentWidget();
    return view;
}

void fade(QWidget* view, MVSmartHidingRecords& records) {
    MVSmartHidingRecord record{view, smartHidingAlpha(view), std::nullopt};
    records.push_back(record);
    setSmartHidingAlpha(view, 0.0);
}

void clearBackground(QWidget* view, MVSmartHidingRecords& records) {
    MVSmartHidingRecord record{view, std::nullopt, smartHidingBackground(view)};
    records.push_back(record);
    // Cleared by not filling: the palette stays, so nothing spreads to the children.
    setSmartHidingBackground(view, std::nullopt);
}

void post(const QString& name, QWidget* host) {
    NotificationCenter::defaultCenter()->postNotification(Notification(name, host));
}

QList<QWidget*> directChildren(QWidget* view) {
    return view ? view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly) : QList<QWidget*>();
}

}  // namespace

double smartHidingAlpha(const QWidget* view) {
    const auto* effect = view ? qobject_cast<const QGraphicsOpacityEffect*>(view->graphicsEffect()) : nullptr;
    return effect ? effect->opacity() : 1.0;
}

void setSmartHidingAlpha(QWidget* view, double alpha) {
    if (!view) return;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

std::optional<QColor> smartHidingBackground(const QWidget* view) {
    if (!view || !view->autoFillBackground()) return std::nullopt;
    return view->palette().color(view->backgroundRole());
}

void setSmartHidingBackground(QWidget* view, const std::optional<QColor>& colour) {
    if (!view) return;
    QPalette palette = view->palette();
    if (colour) palette.setColor(view->backgroundRole(), *colour);
    view->setPalette(palette);
    view->setAutoFillBackground(colour.has_value());
}

std::optional<MVSmartHidingRecords> smartHideForView(QWidget* host, QWidget* control) {
    auto* table = qobject_cast<QAbstractItemView*>(ancestor(control, 3));
    if (!table) return std::nullopt;
    MVSmartHidingRecords records;
    clearBackground(table->viewport(), records);
    const MVSmartHidingRecords cells = smartHideTableView(table, control);
    records.insert(records.end(), cells.begin(), cells.end());
    post(UIViewControllerDidStartSmartHiding, host);
    return records;
}

std::optional<MVSmartHidingRecords> smartHideForCustomView(QWidget* host, QWidget* control) {
    MVSmartHidingRecords records = smartHideForView(host, control).value_or(MVSmartHidingRecords());
    QWidget* container = ancestor(control, 4);
    if (!container) return std::nullopt;
    clearBackground(container, records);
    QWidget* parent = container->parentWidget();
    if (parent) clearBackground(parent, records);
    QAbstractItemView* first = nullptr;
    QAbstractItemView* second = nullptr;
    for (QWidget* child : directChildren(parent)) {
        if (child->isHidden()) continue;
        if (qobject_cast<QAbstractButton*>(child)) fade(child, records);
        clearBackground(child, records);
    }
    for (QWidget* child : directChildren(parent)) {
        QAbstractItemView* found = qobject_cast<QAbstractItemView*>(child);
        if (!found) found = searchTableViewInView(child);
        if (!found) continue;
        if (!first) {
            first = found;
        } else if (found != first) {
            second = found;
            break;
        }
    }
    for (QAbstractItemView* table : {first, second}) {
        if (!table) continue;
        const MVSmartHidingRecords cells = smartHideTableView(table, control);
        records.insert(records.end(), cells.begin(), cells.end());
    }
    post(UIViewControllerDidStartSmartHiding, host);
    return records;
}

MVSmartHidingRecords smartHideTableView(QAbstractItemView* table, QWidget* control) {
    MVSmartHidingRecords records;
    if (!table) return records;
    for (QWidget* child : directChildren(table)) {
        if (qobject_cast<QHeaderView*>(child)) fade(child, records);
    }
    for (QWidget* cell : directChildren(table->viewport())) {
        const MVSmartHidingRecords hidden = hiddenTableViewsForCellView(cell, table->viewport(), control);
        records.insert(records.end(), hidden.begin(), hidden.end());
    }
    return records;
}

MVSmartHidingRecords hiddenTableViewsForCellView(QWidget* cellView, QWidget* tableSubview, QWidget* control) {
    (void)tableSubview;
    MVSmartHidingRecords records;
    if (!cellView || cellView->isHidden()) return records;
    const QList<QWidget*> content = directChildren(cellView);
    if (!content.contains(control)) {
        fade(cellView, records);
        return records;
    }
    clearBackground(cellView, records);
    for (QWidget* view : content) {
        if (view == control) continue;
        if (qobject_cast<QLabel*>(view) || qobject_cast<QAbstractSlider*>(view)) fade(view, records);
    }
    return records;
}

QAbstractItemView* searchTableViewInView(QWidget* view) {
    for (QWidget* child : directChildren(view)) {
        if (auto* table = qobject_cast<QAbstractItemView*>(child)) return table;
        if (QAbstractItemView* found = searchTableViewInView(child)) return found;
    }
    return nullptr;
}

void smartUnhideWithArray(QWidget* host, const MVSmartHidingRecords& records) {
    for (const MVSmartHidingRecord& record : records) {
        if (!record.view) continue;
        if (record.alpha) {
            setSmartHidingAlpha(record.view, static_cast<float>(*record.alpha));
        } else if (record.bgColor) {
            setSmartHidingBackground(record.view, *record.bgColor);
        }
    }
    post(UIViewControllerDidEndSmartHiding, host);
}
