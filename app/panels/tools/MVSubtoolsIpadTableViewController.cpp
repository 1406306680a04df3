/*
 * Shows a given set of tools as a list without scroll bars, sized to fit its rows. setToolsArray()
 * keeps the tools and builds one row for each, so a row number is also an index into that array. A
 * click stores this index in the settings under the tool's pack, makes the tool active in the
 * container and asks the app controller to dismiss the panel.
 */
#include "app/panels/tools/MVSubtoolsIpadTableViewController.h"

#include "app/panels/tools/MVToolIpadButton.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVAppearance.h"
#include "app/shell/MVSettings.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"

#include <QListWidget>
#include <QPixmap>
#include <QVBoxLayout>

MVSubtoolsIpadTableViewController::MVSubtoolsIpadTableViewController(QWidget* parent)
    : QWidget(parent), table_(new QListWidget(this)) {
    setObjectName(QStringLiteral("subtools"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setFrameShape(QFrame::NoFrame);
    table_->setIconSize(QSize(30, 30));
    QPalette palette = table_->palette();
    palette.setColor(QPalette::Base, MVAppearance::darkGrayColor());
    palette.setColor(QPalette::Text, MVAppearance::lightGrayColor());
    palette.setColor(QPalette::Highlight, QColor::fromRgbF(0.5f, 0.5f, 0.5f));
    table_->setPalette(palette);
    connect(table_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { didSelectRow(table_->row(item)); });
}

void MVSubtoolsIpadTableViewController::setToolsArray(std::vector<std::shared_ptr<KivToolInterface>> tools) {
    tools_ = std::move(tools);
    table_->clear();
    for (const auto& tool : tools_) {
        auto* item = new QListWidgetItem(table_);
        // A null tool keeps its blank row, so that the rows after it still match their places in
        // tools_.
        if (!tool) continue;
        item->setText(tool->name());
        item->setIcon(QPixmap::fromImage(MVToolIpadButton::tinted(tool->icon(), MVAppearance::lightGrayColor())));
        item->setSizeHint(QSize(Width, RowHeight));
    }
    table_->doItemsLayout();
    setFixedSize(sizeHint());
}

QSize MVSubtoolsIpadTableViewController::sizeHint() const {
    // Three tools give 200 by 150. Null entries count too, as they have rows.
    return {Width, RowHeight * static_cast<int>(tools_.size())};
}

void MVSubtoolsIpadTableViewController::didSelectRow(int row) {
    // Blank rows of null tools are ignored here.
    if (row < 0 || static_cast<std::size_t>(row) >= tools_.size() || !tools_[static_cast<std::size_t>(row)]) return;
    const auto tool = tools_[static_cast<std::size_t>(row)];
    // The whole dictionary is read, changed in one entry and written back, which keeps the indexes
    // of the other packs.
    QVariantMap indexes = MVSettings::dictionaryForKey(MVSettingCurrentIndexInToolPacksKey).value_or(QVariantMap());
    indexes.insert(QString::number(tool->toolpack()), row);
    // The index is saved before the tool becomes active, so code that looks it up in response to
    // that change finds the new one.
    MVSettings::setDictionary(indexes, MVSettingCurrentIndexInToolPacksKey);
    if (const auto container = KivPresetManager::sharedInstance()->toolsContainer()) container->setActiveTool(tool);
    if (MVAppController* app = MVAppController::sharedInstance()) app->dismissControllerIfVisible(this);
}
