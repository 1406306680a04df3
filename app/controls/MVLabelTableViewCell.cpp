/*
 * Fills the base cell's two built-in labels: the title once at construction, the value on each
 * setText call.
 */
#include "app/controls/MVLabelTableViewCell.h"

#include <QLabel>

MVLabelTableViewCell::MVLabelTableViewCell(const QString& title, QWidget* parent) : MVTableViewCell(parent) {
    textLabel()->setText(title);
    detailTextLabel()->clear();
    setSelectionHighlight(false);
}

void MVLabelTableViewCell::setText(const QString& text) { detailTextLabel()->setText(text); }
