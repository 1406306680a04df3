/*
 * Shows the crop tool's state in a row of controls and passes the user's choices back to the tool.
 * The handlers hold only a weak reference to the panel and look up the tool when they run, so a
 * late click or an inactive tool has no effect. State comes back through configure, which binds
 * the number fields, and through updateControls, which rereads the properties. presetItemChanged
 * repeats that second step when the change came from this panel's tool.
 */
#include "app/panels/options/MVCropToolController.h"

#include "app/controls/MVNumericField.h"
#include "app/panels/options/MVCropToolMoreController.h"
#include "engine/properties/KivProperties.h"
#include "engine/tools/KivCropTool.h"
#include "platform/NotificationCenter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <utility>

namespace {

// The titles of the modes 1 to 8.
const char* const kModes[] = {"Free", "Original", "Custom", "1 : 1", "3 : 2", "5 : 4", "7 : 5", "16 : 9"};

// Gives the tool only while the panel is alive, its tool is a crop tool and that tool is active;
// otherwise null, which callers take as nothing to do.
std::shared_ptr<KivCropTool> cropTool(const std::weak_ptr<MVToolOptionsController>& weak) {
    const auto panel = weak.lock();
    const auto tool = panel ? std::dynamic_pointer_cast<KivCropTool>(panel->tool()) : nullptr;
    return tool && tool->isActive() ? tool : nullptr;
}

}  // namespace

// The page is created without a parent, so the panel has to delete it. The pointer reads null if
// the page is already gone, and deleting null does nothing.
MVCropToolController::~MVCropToolController() { delete morePage_.data(); }

QWidget* MVCropToolController::loadView() {
    auto* view = new QWidget();
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(8);
    const std::weak_ptr<MVToolOptionsController> weak = weak_from_this();

    aspectRatio_ = new QComboBox(view);
    aspectRatio_->setObjectName(KivCropTool::AspectRatioKey);
    for (const char* mode : kModes) aspectRatio_->addItem(QString::fromLatin1(mode));
    // The signal activated comes only from a user's choice, not from setCurrentIndex. Entries
    // count from 0 and modes from 1, so picking "3 : 2" at index 4 stores 5.
    QObject::connect(aspectRatio_, &QComboBox::activated, view, [weak](int index) {
        if (const auto tool = cropTool(weak)) tool->properties()->setInteger(index + 1, KivCropTool::AspectRatioKey);
    });
    layout->addWidget(aspectRatio_);
    for (auto* field : {&aspectX_, &aspectY_}) {
        *field = new MVNumericField(view);
        (*field)->setObjectName(field == &aspectX_ ? KivCropTool::AspectXKey : KivCropTool::AspectYKey);
        (*field)->setFixedWidth(90);
        layout->addWidget(*field);
    }
    layout->addStretch(1);

    const auto addButton = [&](const QString& title, void (*command)(KivCropTool&)) {
        auto* button = new QPushButton(title, view);
        button->setObjectName(title);
        // Handled once the button's signal has returned: a commit may replace this panel's tool state.
        QObject::connect(button, &QPushButton::clicked, view, [weak, command] {
            // The tool is looked up when the queued call runs, not at the click, so a tool that
            // became inactive in between is left alone.
            if (const auto tool = cropTool(weak)) command(*tool);
        }, Qt::QueuedConnection);
        layout->addWidget(button);
        return button;
    };
    addButton(QStringLiteral("Swap"), [](KivCropTool& tool) { tool.swapAspectRatio(); });
    moreButton_ = new QPushButton(QStringLiteral("More"), view);
    moreButton_->setObjectName(QStringLiteral("More"));
    QObject::connect(moreButton_, &QPushButton::clicked, view, [weak] {
        if (const auto panel = std::dynamic_pointer_cast<MVCropToolController>(weak.lock())) panel->showMore();
    });
    layout->addWidget(moreButton_);
    // Cancel and Done are kept, unlike Swap, because updateControls enables and disables them.
    cancel_ = addButton(QStringLiteral("Cancel"), [](KivCropTool& tool) { tool.cancel(); });
    done_ = addButton(QStringLiteral("Done"), [](KivCropTool& tool) { (void)tool.done(); });
    return view;
}

void MVCropToolController::configure() {
    MVToolOptionsController::configure();
    const auto& shown = tool();
    const auto properties = shown ? shown->properties() : nullptr;
    if (!properties) return;
    for (const auto& [field, key] : {std::pair{aspectX_, KivCropTool::AspectXKey}, std::pair{aspectY_, KivCropTool::AspectYKey}})
        if (field)
            if (const auto property = properties->propertyForKey(key)) field->configureFromProperty(property);
    // Runs after the binding, since it also refreshes the fields' titles from their property.
    updateControls();
}

void MVCropToolController::updateControls() {
    const auto& shown = tool();
    const auto properties = shown ? shown->properties() : nullptr;
    if (!properties) return;
    const bool exists = properties->integerForKey(KivCropTool::CropRectExistsKey) != 0;
    if (cancel_) cancel_->setEnabled(exists);
    if (done_) done_->setEnabled(exists);
    if (aspectRatio_) {
        // Keeps the combo box from signalling while it merely follows the property.
        const QSignalBlocker blocker(aspectRatio_.data());
        // The clamp keeps the index between 0 and 7: a stored 5 shows "3 : 2" at index 4, 0 shows
        // "Free" and 12 shows "16 : 9".
        aspectRatio_->setCurrentIndex(std::clamp(properties->integerForKey(KivCropTool::AspectRatioKey), 1, 8) - 1);
    }
    for (const auto& field : {aspectX_, aspectY_})
        if (field) field->updateTitleFromProperty();
}

void MVCropToolController::presetItemChanged(const Notification& notification) {
    MVToolOptionsController::presetItemChanged(notification);
    const auto item = notification.object().toMap().value(QStringLiteral("presetItem")).value<std::shared_ptr<KivPresetItem>>();
    // The comparison is by object, so changes to other preset items are ignored. The null test
    // keeps a notification without an item from matching a panel without a tool.
    if (item && item == std::static_pointer_cast<KivPresetItem>(tool())) updateControls();
}

void MVCropToolController::showMore() {
    if (!cropTool(weak_from_this())) return;
    // The page is made on first use and kept; setting the tool at each opening makes a reused page
    // follow the panel's current one.
    if (!morePage_) morePage_ = new MVCropToolMoreController();
    morePage_->setTool(tool());
    morePage_->presentFrom(moreButton_);
}

MVCropToolMoreController* MVCropToolController::morePage() const { return morePage_; }
