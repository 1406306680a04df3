#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QAbstractScrollArea;

// Smart hiding: while the user drags a slider or edits a field that sits in a
// cell of a panel's table over the canvas, everything around that control
// fades out so the canvas shows through, and afterwards every faded widget
// gets back its exact former opacity or background.
//
// A table here is a scroll area whose cells are widgets: an item view's
// widgets set into it (`setIndexWidget`) or the rows laid in a scroll area's
// content; plain labels among them are section headers and footers. A cell
// holds the control directly or in a content widget of its own. Opacity is
// a widget's `QGraphicsOpacityEffect` (1 without one; an effect made here goes
// again at 1); a background is the colour a widget fills itself with (none
// when it does not fill itself), and clearing it stops the filling.
//
// The hosting panel keeps the records between hiding and restoring.
struct MVSmartHidingRecord {
    QPointer<QWidget> view;
    // Exactly one of the two: the former opacity (hiding set it to 0), or the
    // former background, possibly none (hiding cleared it).
    std::optional<double> alpha;
    std::optional<std::optional<QColor>> bgColor;
};
using MVSmartHidingRecords = std::vector<MVSmartHidingRecord>;

// Posted on the default centre with the hosting widget as object.
inline const QString UIViewControllerDidStartSmartHiding = QStringLiteral("UIViewControllerDidStartSmartHiding");
inline const QString UIViewControllerDidEndSmartHiding = QStringLiteral("UIViewControllerDidEndSmartHiding");

// The records of hiding around a control in a table cell, or none when the control sits elsewhere; then
// nothing is posted.
std::optional<MVSmartHidingRecords> smartHideForView(QWidget* host, QWidget* control);
// For a control one level deeper, inside a container next to one or two
// tables: the widget holding the control's table (the control's fourth
// ancestor when it is in none) and that one's parent lose their backgrounds,
// the parent's visible buttons fade and its visible children lose their
// backgrounds, and the tables found there lose theirs and are hidden around
// the control.
std::optional<MVSmartHidingRecords> smartHideForCustomView(QWidget* host, QWidget* control);
// Fades the table's headers and its cells but the control's own content.
MVSmartHidingRecords smartHideTableView(QAbstractScrollArea* table, QWidget* control);
MVSmartHidingRecords hiddenTableViewsForCellView(QWidget* cellView, QWidget* tableSubview, QWidget* control);
// The first table among the widget's children, depth first (a child that
// is one is found before its own children are searched); null without one.
QAbstractScrollArea* searchTableViewInView(QWidget* view);
// Restores the records in order and posts the end notification.
void smartUnhideWithArray(QWidget* host, const MVSmartHidingRecords& records);
// Restores one record, posting nothing.
void smartUnhideRecord(const MVSmartHidingRecord& record);

// A widget's opacity and background as smart hiding reads and sets them.
double smartHidingAlpha(const QWidget* view);
void setSmartHidingAlpha(QWidget* view, double alpha);
std::optional<QColor> smartHidingBackground(const QWidget* view);
void setSmartHidingBackground(QWidget* view, const std::optional<QColor>& colour);
