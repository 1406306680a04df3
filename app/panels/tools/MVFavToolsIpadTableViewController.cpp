/*
 * Lists the saved favourite tools as rows with a picture and a name, and turns clicks, drags, the
 * context menu and the two buttons into calls on the tools container. The container holds the
 * order and the selection; beyond its widgets the panel keeps an editing flag and a pointer to the
 * rename dialog. Changes go to the container first, and the rows are then rebuilt from it by
 * reloadData(). The editing flag decides whether a click restores a favourite or opens the rename
 * dialog, whose answer arrives later and may find the panel or the tool gone.
 */
#include "app/panels/tools/MVFavToolsIpadTableViewController.h"

#include "app/panels/tools/MVToolIpadButton.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVAppearance.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Callers check the result for null and fetch it anew at each use instead of holding on to it.
std::shared_ptr<KivToolsPresetContainer> toolsContainer() {
    return KivPresetManager::sharedInstance()->toolsContainer();
}

}  // namespace

MVFavToolsIpadTableViewController::MVFavToolsIpadTableViewController(QWidget* parent)
    : QWidget(parent),
      table_(new QListWidget(this)),
      editButton_(new QPushButton(QStringLiteral("Edit"), this)),
      toolbarButton_(new QPushButton(QStringLiteral("Add Current"), this)) {
    setObjectName(QStringLiteral("favtools"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, MVAppearance::darkerGrayColor());
    palette.setColor(QPalette::Base, MVAppearance::darkerGrayColor());
    palette.setColor(QPalette::Text, MVAppearance::lightGrayColor());
    palette.setColor(QPalette::ButtonText, MVAppearance::lightGrayColor());
    palette.setColor(QPalette::Highlight, QColor::fromRgbF(0.5f, 0.5f, 0.5f));
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    editButton_->setObjectName(QStringLiteral("editButton"));
    editButton_->setFlat(true);
    bar->addWidget(editButton_);
    layout->addLayout(bar);
    layout->addWidget(table_, 1);
    toolbarButton_->setObjectName(QStringLiteral("toolbarButton"));
    toolbarButton_->setFlat(true);
    layout->addWidget(toolbarButton_);

    table_->setFrameShape(QFrame::NoFrame);
    table_->setIconSize(rowImageSize());
    table_->setDragDropMode(QAbstractItemView::InternalMove);
    table_->setDefaultDropAction(Qt::MoveAction);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Only the row number is handed on, because choosing a favourite rebuilds the list and so
    // deletes the clicked item.
    connect(table_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { didSelectRow(table_->row(item)); });
    connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { showContextMenu(at); });
    connect(table_->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
                // Qt gives the target as the row before which the item is put, counted while the
                // item is still in its old place. Dragging row 1 to just after row 3 reports 4,
                // which becomes 3 once row 1 is taken out; dragging row 3 up to row 1 reports 1
                // and needs no correction.
                moveRow(start, row > start ? row - 1 : row);
            });
    connect(editButton_, &QPushButton::clicked, this, [this] { setEditing(!editing_); });
    connect(toolbarButton_, &QPushButton::clicked, this, [this] { addCurrentAction(); });
    reloadData();
}

// Entries of the group that are not tools are left out. A missing container or group gives an
// empty list, so callers need to handle only emptiness.
std::vector<std::shared_ptr<KivToolInterface>> MVFavToolsIpadTableViewController::items() const {
    std::vector<std::shared_ptr<KivToolInterface>> tools;
    const auto container = toolsContainer();
    const auto group = container ? container->favouriteGroup() : nullptr;
    if (!group) return tools;
    for (const auto& item : group->items())
        if (auto tool = std::dynamic_pointer_cast<KivToolInterface>(item)) tools.push_back(std::move(tool));
    return tools;
}

// Icon, a gap of 6 and brush thumbnail side by side: 30 + 6 + 150 = 186 wide, 44 high. The table's
// icon size comes from here too, so the picture and the room kept for it agree.
QSize MVFavToolsIpadTableViewController::rowImageSize() {
    return {ToolIconSide + 6 + BrushThumbnailWidth, BrushThumbnailHeight};
}

QImage MVFavToolsIpadTableViewController::rowImage(KivToolInterface& tool) {
    QImage image(rowImageSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be cleared before the parts are drawn
    // over it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The icon is scaled into a 30 by 30 square, centred in height at (44 - 30) / 2 = 7 from the
    // top.
    const QImage icon = MVToolIpadButton::tinted(tool.icon(), MVAppearance::lightGrayColor());
    if (!icon.isNull())
        painter.drawImage(QRect(0, (image.height() - ToolIconSide) / 2, ToolIconSide, ToolIconSide), icon);
    // The brush as the brush library shows it: its stroke drawn by the brush preview.
    if (const auto& brush = tool.brush()) {
        // The size has to be set before the thumbnail is asked for. Whatever size comes back is
        // stretched into the same 150 by 44 rectangle.
        brush->setBigThumbnailSize(CGSizeMake(BrushThumbnailWidth, BrushThumbnailHeight));
        const QImage thumbnail = brush->bigThumbnail();
        if (!thumbnail.isNull())
            painter.drawImage(QRect(ToolIconSide + 6, 0, BrushThumbnailWidth, BrushThumbnailHeight), thumbnail);
    }
    return image;
}

void MVFavToolsIpadTableViewController::reloadData() {
    // The blocker lasts until the function returns, so the model announces neither the clearing
    // nor the new rows; the explicit layout below is what places them.
    const QSignalBlocker blocker(table_->model());
    table_->clear();
    const auto container = toolsContainer();
    // Without a container the list is empty as well, so the -1 is never compared with a tool.
    const qint64 selected = container ? container->identifierOfSelectedFavouriteTool() : -1;
    const auto favourites = items();
    for (const auto& tool : favourites) {
        // Giving the table as parent appends the item and hands its ownership to the table, whose
        // clear() deletes it at the next reload.
        auto* item = new QListWidgetItem(table_);
        item->setText(tool->name());
        item->setIcon(QPixmap::fromImage(rowImage(*tool)));
        item->setSizeHint(QSize(Width, RowHeight));
        item->setFlags(item->flags() | Qt::ItemIsDragEnabled);
        // The favourite restored last carries a check mark.
        if (tool->identifier() == selected) item->setCheckState(Qt::Checked);
    }
    // Rows are placed now rather than at the next turn, so a click that follows finds them.
    table_->doItemsLayout();
    // Four favourites need 200 and get the minimum of 300, ten get 500, and twenty would need 1000
    // but stop at 800, with the rest reached by scrolling.
    const int height = std::clamp(RowHeight * static_cast<int>(favourites.size()), MinimumHeight, MaximumHeight);
    setFixedSize(Width, height);
    updateToolbarButtonItem();
    updateEditButtonItem();
}

void MVFavToolsIpadTableViewController::setEditing(bool editing) {
    editing_ = editing;
    editButton_->setText(editing_ ? QStringLiteral("Done") : QStringLiteral("Edit"));
    updateToolbarButtonItem();
    updateEditButtonItem();
}

void MVFavToolsIpadTableViewController::updateToolbarButtonItem() {
    // While editing, the button serves as a hint and cannot be clicked.
    if (editing_) {
        toolbarButton_->setText(QStringLiteral("Tap Item To Rename"));
        toolbarButton_->setEnabled(false);
        return;
    }
    toolbarButton_->setText(QStringLiteral("Add Current"));
    const auto container = toolsContainer();
    const auto active = container ? container->activeTool() : nullptr;
    // This is worked out when the list is reloaded or editing is switched, not when the active
    // tool changes, so addCurrentAction() tests the same conditions again.
    toolbarButton_->setEnabled(active && active->needsBrush());
}

void MVFavToolsIpadTableViewController::updateEditButtonItem() { editButton_->setEnabled(!items().empty()); }

void MVFavToolsIpadTableViewController::didSelectRow(int row) {
    const auto favourites = items();
    // QListWidget::row() gives -1 for an item it does not hold, and the container may have changed
    // since the rows were built.
    if (row < 0 || static_cast<std::size_t>(row) >= favourites.size()) return;
    const auto favourite = favourites[static_cast<std::size_t>(row)];
    if (editing_) {
        presentRenameControllerWithTool(favourite);
        return;
    }
    if (const auto container = toolsContainer()) {
        container->setActiveToolFromFavouriteTool(favourite);
        container->updateIndexInToolPacks();
    }
    // The rebuild moves the check mark to the favourite the container now reports as selected,
    // before the panel is dismissed.
    reloadData();
    if (MVAppController* app = MVAppController::sharedInstance()) app->dismissControllerIfVisible(this);
}

void MVFavToolsIpadTableViewController::addCurrentAction() {
    const auto container = toolsContainer();
    const auto active = container ? container->activeTool() : nullptr;
    // Only a tool with a brush is saved, as the button says.
    if (editing_ || !active || !active->needsBrush() || !container->addCurrentToolToFavourites()) return;
    reloadData();
    table_->scrollToBottom();
}

void MVFavToolsIpadTableViewController::removeToolAtRow(int row) {
    const auto container = toolsContainer();
    // The row was noted before the context menu ran, so it is checked against the favourites as
    // they are now.
    if (!container || row < 0 || static_cast<std::size_t>(row) >= items().size()) return;
    container->removeFavouriteToolAtIndex(row);
    reloadData();
}

void MVFavToolsIpadTableViewController::moveRow(int from, int to) {
    const auto container = toolsContainer();
    if (container && from != to) container->moveFavouriteToolAtIndex(from, to);
    // The reload also happens when nothing was moved in the container, which puts the rows back
    // into the container's order.
    reloadData();
}

void MVFavToolsIpadTableViewController::showContextMenu(const QPoint& at) {
    QListWidgetItem* item = table_->itemAt(at);
    if (!item) return;
    const int row = table_->row(item);
    QMenu menu(this);
    // The row is captured by value, since the item itself is deleted by the reload that follows
    // the removal.
    connect(menu.addAction(QStringLiteral("Remove")), &QAction::triggered, this, [this, row] { removeToolAtRow(row); });
    // The position is in the coordinates of the table's viewport, not of the panel. exec() returns
    // once the menu is closed, so the menu can live on the stack.
    menu.exec(table_->viewport()->mapToGlobal(at));
}

// --- Renaming -----------------------------------------------------------------------------------------

bool MVFavToolsIpadTableViewController::directoryNameHasForbiddenCharacters(const QString& name) {
    static const QString forbidden = QStringLiteral("/\\:\"*<>|?\r\n\t");
    // A dot is refused only at the front: "Ink.2" passes, ".Ink" and "Ink/2" do not. An empty name
    // passes too, which is why the callers test for it themselves.
    if (name.startsWith(QLatin1Char('.'))) return true;
    return std::any_of(name.begin(), name.end(), [](QChar c) { return forbidden.contains(c); });
}

void MVFavToolsIpadTableViewController::presentRenameControllerWithTool(const std::shared_ptr<KivToolInterface>& tool) {
    if (!tool) return;
    // One rename dialog is kept at a time. The pointer turns null when its dialog is deleted, so a
    // closed one is not touched here.
    if (renameDialog_) renameDialog_->deleteLater();
    // The parent is the window rather than the panel, so the dialog can outlive the panel.
    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("renameDialog"));
    dialog->setWindowTitle(QStringLiteral("Rename favorite preset"));
    // Accepting or rejecting the dialog deletes it, together with its field and buttons.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QStringLiteral("Enter a new preset name:"), dialog));
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("nameField"));
    field->setClearButtonEnabled(true);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton* rename = buttons->addButton(QStringLiteral("Rename"), QDialogButtonBox::AcceptRole);
    rename->setObjectName(QStringLiteral("renameButton"));
    layout->addWidget(buttons);
    connect(field, &QLineEdit::textChanged, rename, [rename](const QString& text) {
        rename->setEnabled(!text.isEmpty() && !directoryNameHasForbiddenCharacters(text));
    });
    field->setText(tool->name());
    // Setting an empty text on an empty field emits no textChanged, so the handler above would not
    // run for a tool without a name; the button's first state is therefore set directly.
    rename->setEnabled(!tool->name().isEmpty() && !directoryNameHasForbiddenCharacters(tool->name()));
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Neither the tool nor the panel is kept alive by the open dialog; the handler checks both
    // when the answer comes.
    const std::weak_ptr<KivToolInterface> weak = tool;
    const QPointer<MVFavToolsIpadTableViewController> self = this;
    // The dialog is the connection's context, so the captured field and dialog exist whenever this
    // runs.
    connect(buttons, &QDialogButtonBox::accepted, dialog, [self, weak, field, dialog] {
        const QString name = field->text();
        const auto favourite = weak.lock();
        const auto container = toolsContainer();
        // The button is disabled for these; a Return in the field still lands here.
        if (name.isEmpty() || directoryNameHasForbiddenCharacters(name)) return;
        // The rename needs only the tool and the container; the panel is reloaded if it still
        // exists and the rename succeeded. The dialog closes in either case.
        if (favourite && container && container->renameFavouriteTool(favourite, name) && self) self->reloadData();
        dialog->accept();
    });
    renameDialog_ = dialog;
    dialog->show();
}
