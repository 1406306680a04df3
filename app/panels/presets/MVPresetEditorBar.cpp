/*
 * Builds the heading bar of a preset editor screen and passes its clicks to the functions in
 * actions_. The widgets are laid out from left to right in the order they are made, all as
 * children of the bar. The bar keeps no state about the selected mode or what is open.
 */
#include "app/panels/presets/MVPresetEditorBar.h"

#include "app/controls/MVSegmentedButtonBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

MVPresetEditorBar::MVPresetEditorBar(const QString& title, const QStringList& modes, const QString& items,
                                     const QString& item, Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    auto* bar = new QHBoxLayout(this);
    bar->setContentsMargins(8, 4, 8, 4);
    closeButton_ = new QToolButton(this);
    closeButton_->setText(QStringLiteral("Close"));
    connect(closeButton_, &QToolButton::clicked, this, [this] {
        // Calling an empty std::function throws, so each handler tests its function first and an
        // action left out makes the button do nothing.
        if (actions_.close) actions_.close();
    });
    bar->addWidget(closeButton_);
    titleLabel_ = new QLabel(title, this);
    // The stretch of 1 gives the title the spare width and pushes the later buttons to the right
    // edge.
    bar->addWidget(titleLabel_, 1);
    viewModeSegment_ = new MVSegmentedButtonBar(this);
    // Inserting at the current count appends, so a segment's index is its mode's position in the
    // list.
    for (const QString& mode : modes) viewModeSegment_->insertSegmentWithTitle(mode, viewModeSegment_->numberOfSegments());
    for (int index = 0; index < viewModeSegment_->numberOfSegments(); ++index)
        connect(viewModeSegment_->segmentButton(index), &QToolButton::clicked, this, [this, index] {
            if (actions_.mode) actions_.mode(index);
        });
    bar->addWidget(viewModeSegment_);
    actionButton_ = new QToolButton(this);
    actionButton_->setText(QStringLiteral("Share"));
    actionButton_->setToolTip(QStringLiteral("Import or export %1").arg(items));
    connect(actionButton_, &QToolButton::clicked, this, [this] {
        // The button passes itself as the anchor for whatever the owner shows.
        if (actions_.share) actions_.share(actionButton_);
    });
    bar->addWidget(actionButton_);
    addButton_ = new QToolButton(this);
    addButton_->setText(QStringLiteral("+"));
    addButton_->setToolTip(QStringLiteral("Add the %1").arg(item));
    connect(addButton_, &QToolButton::clicked, this, [this] {
        if (actions_.add) actions_.add(addButton_);
    });
    bar->addWidget(addButton_);
}
