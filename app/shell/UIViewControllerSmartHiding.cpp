#include "app/shell/UIViewControllerSmartHiding.h"

#include "platform/Notification.h"
#include "platform/NotificationCenter.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>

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

// The widget a table's cells are laid in: a scroll area's content, an item view's viewport.
QWidget* smartHidingCellArea(QAbstractScrollArea* table) {
    if (auto* scroll = qobject_cast<QScrollArea*>(table); scroll && scroll->widget()) return scroll->widget();
    return table->viewport();
}

// The table one of whose cells holds the control, directly or inside the
// cell's content widget; null when the control sits elsewhere.
QAbstractScrollArea* smartHidingTableOf(QWidget* control) {
    QWidget* cell = control ? control->parentWidget() : nullptr;
    for (int depth = 0; depth < 2 && cell; ++depth, cell = cell->parentWidget()) {
        QWidget* area = cell->parentWidget();
        // An item view's viewport is its child; a scroll area's content sits in its viewport.
        QWidget* candidate = area ? area->parentWidget() : nullptr;
        for (int up = 0; up < 2 && candidate; ++up, candidate = candidate->parentWidget()) {
            auto* table = qobject_cast<QAbstractScrollArea*>(candidate);
            if (table && smartHidingCellArea(table) == area) return table;
        }
    }
    return nullptr;
}

// The table's own surfaces, which paint its background behind the cells.
void clearTableBackground(QAbstractScrollArea* table, MVSmartHidingRecords& records) {
    clearBackground(table, records);
    clearBackground(table->viewport(), records);
    if (QWidget* area = smartHidingCellArea(table); area != table->viewport()) clearBackground(area, records);
}

}  // namespace

double smartHidingAlpha(const QWidget* view) {
    const auto* effect = view ? qobject_cast<const QGraphicsOpacityEffect*>(view->graphicsEffect()) : nullptr;
    return effect ? effect->opacity() : 1.0;
}

void setSmartHidingAlpha(QWidget* view, double alpha) {
    if (!view) return;
    static const QString ownEffect = QStringLiteral("smartHidingOpacity");
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        if (alpha >= 1.0) return;
        effect = new QGraphicsOpacityEffect(view);
        effect->setObjectName(ownEffect);
        view->setGraphicsEffect(effect);
    } else if (alpha >= 1.0 && effect->objectName() == ownEffect) {
        // Fully opaque again: the effect made here goes, since effects nested
        // in a fading widget do not draw reliably. A widget's own effect stays.
        view->setGraphicsEffect(nullptr);
        return;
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
    QAbstractScrollArea* table = smartHidingTableOf(control);
    if (!table) return std::nullopt;
    MVSmartHidingRecords records;
    clearTableBackground(table, records);
    const MVSmartHidingRecords cells = smartHideTableView(table, control);
    records.insert(records.end(), cells.begin(), cells.end());
    post(UIViewControllerDidStartSmartHiding, host);
    return records;
}

std::optional<MVSmartHidingRecords> smartHideForCustomView(QWidget* host, QWidget* control) {
    MVSmartHidingRecords records = smartHideForView(host, control).value_or(MVSmartHidingRecords());
    // The widget that holds the control's table, or the control's fourth ancestor outside a table.
    QAbstractScrollArea* ownTable = smartHidingTableOf(control);
    QWidget* container = ownTable ? ownTable->parentWidget() : ancestor(control, 4);
    if (!container) return std::nullopt;
    clearBackground(container, records);
    QWidget* parent = container->parentWidget();
    if (parent) clearBackground(parent, records);
    QAbstractScrollArea* first = nullptr;
    QAbstractScrollArea* second = nullptr;
    for (QWidget* child : directChildren(parent)) {
        if (child->isHidden()) continue;
        if (qobject_cast<QAbstractButton*>(child)) fade(child, records);
        clearBackground(child, records);
    }
    for (QWidget* child : directChildren(parent)) {
        QAbstractScrollArea* found = qobject_cast<QAbstractScrollArea*>(child);
        if (!found) found = searchTableViewInView(child);
        // The control's own table is hidden already: a second hiding would
        // record its faded cells as they are now, and restoring would leave them faded.
        if (!found || found == ownTable) continue;
        if (!first) {
            first = found;
        } else if (found != first) {
            second = found;
            break;
        }
    }
    for (QAbstractScrollArea* table : {first, second}) {
        if (!table) continue;
        clearTableBackground(table, records);
        const MVSmartHidingRecords cells = smartHideTableView(table, control);
        records.insert(records.end(), cells.begin(), cells.end());
    }
    post(UIViewControllerDidStartSmartHiding, host);
    return records;
}

MVSmartHidingRecords smartHideTableView(QAbstractScrollArea* table, QWidget* control) {
    MVSmartHidingRecords records;
    if (!table) return records;
    for (QWidget* child : directChildren(table)) {
        if (qobject_cast<QHeaderView*>(child)) fade(child, records);
    }
    QWidget* area = smartHidingCellArea(table);
    for (QWidget* cell : directChildren(area)) {
        // A plain label among the cells is a section's header or footer.
        if (qobject_cast<QLabel*>(cell)) {
            if (!cell->isHidden()) fade(cell, records);
            continue;
        }
        const MVSmartHidingRecords hidden = hiddenTableViewsForCellView(cell, area, control);
        records.insert(records.end(), hidden.begin(), hidden.end());
    }
    return records;
}

MVSmartHidingRecords hiddenTableViewsForCellView(QWidget* cellView, QWidget* tableSubview, QWidget* control) {
    (void)tableSubview;
    MVSmartHidingRecords records;
    if (!cellView || cellView->isHidden()) return records;
    const QList<QWidget*> content = directChildren(cellView);
    // The control sits in the cell itself or in its content widget.
    QWidget* contentView = control ? control->parentWidget() : nullptr;
    if (contentView != cellView && !content.contains(contentView)) contentView = nullptr;
    if (!contentView) {
        fade(cellView, records);
        return records;
    }
    clearBackground(cellView, records);
    const auto isLabelOrSlider = [](QWidget* view) {
        return qobject_cast<QLabel*>(view) || qobject_cast<QAbstractSlider*>(view);
    };
    for (QWidget* view : content) {
        if (view == control) continue;
        if (view == contentView) {
            // The content stays, but for its other labels and sliders.
            for (QWidget* inside : directChildren(view))
                if (inside != control && isLabelOrSlider(inside)) fade(inside, records);
        } else if (isLabelOrSlider(view) || contentView != cellView) {
            fade(view, records);
        }
    }
    return records;
}

QAbstractScrollArea* searchTableViewInView(QWidget* view) {
    for (QWidget* child : directChildren(view)) {
        if (auto* table = qobject_cast<QAbstractScrollArea*>(child)) return table;
        if (QAbstractScrollArea* found = searchTableViewInView(child)) return found;
    }
    return nullptr;
}

void smartUnhideRecord(const MVSmartHidingRecord& record) {
    if (!record.view) return;
    if (record.alpha) {
        setSmartHidingAlpha(record.view, static_cast<float>(*record.alpha));
    } else if (record.bgColor) {
        setSmartHidingBackground(record.view, *record.bgColor);
    }
}

void smartUnhideWithArray(QWidget* host, const MVSmartHidingRecords& records) {
    for (const MVSmartHidingRecord& record : records) smartUnhideRecord(record);
    post(UIViewControllerDidEndSmartHiding, host);
}
