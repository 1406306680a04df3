/*
 * Lays out the free transform tool's panel: mode segments, a container holding the strip of the
 * current mode, and the command buttons at the right end. All mode strips are built at once, but
 * only the chosen one has the container as its parent; the others wait without a parent. Changes
 * of the tool's "mode", "freePoint" and "snap" values arrive in `presetItemChanged`, which swaps
 * the strip, shows another point's fields or rewrites the snap title. Swapping a strip or point
 * binds the panel again, and each binding also puts the row of nudge keys on the bar if it is
 * missing.
 */
#include "app/panels/options/MVTransformToolController.h"

#include "app/panels/options/MVToolOptionsStrip.h"
#include "app/panels/options/MVTransformToolMoreController.h"
#include "engine/properties/KivProperties.h"
#include "engine/tools/KivFreeTransformTool.h"
#include "platform/NotificationCenter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

const QString ModeKey = QStringLiteral("mode");
const QString FreePointKey = QStringLiteral("freePoint");
const QString SnapKey = QStringLiteral("snap");

// The point fields' keys and views, corner 1 to 4 and the pivot.
const std::array<std::array<const char*, 3>, 5> kPoints{{{"p1x", "p1y", "p1View"},
                                                         {"p2x", "p2y", "p2View"},
                                                         {"p3x", "p3y", "p3View"},
                                                         {"p4x", "p4y", "p4View"},
                                                         {"cx", "cy", "pivotView"}}};

}  // namespace

MVTransformToolController::~MVTransformToolController() {
    // The strips out of the view are the panel's own.
    for (const QPointer<QWidget>& strip : modeViews_) delete strip.data();
    // The QPointers are null for widgets Qt has already deleted, and deleting null does nothing.
    delete keysView_.data();
    delete morePage_.data();
}

QWidget* MVTransformToolController::loadView() {
    MVToolOptionsStrip strip(new QWidget());
    QWidget* view = strip.view();
    strip.addSegments(ModeKey);
    // Stays empty until `viewDidLoad` calls `updateModeView`, which puts the first strip in.
    modeOptionsView_ = new QWidget(view);
    modeOptionsView_->setObjectName(QStringLiteral("modeOptionsView"));
    auto* container = new QHBoxLayout(modeOptionsView_);
    container->setContentsMargins(0, 0, 0, 0);
    view->layout()->addWidget(modeOptionsView_);
    for (int mode = Scale; mode <= Free; ++mode) modeViews_[std::size_t(mode - 1)] = makeModeView(mode);
    // The buttons added after this stretch end up at the right; moving it would move them.
    strip.addStretch();

    // The text "snapButton" is only a start: `updateSnapButton` replaces it, while the object name
    // stays for lookups.
    snapButton_ = addCommandButton(view, QStringLiteral("snapButton"), &KivFreeTransformTool::toggleSnap);
    moreButton_ = new QPushButton(QStringLiteral("More"), view);
    moreButton_->setObjectName(QStringLiteral("More"));
    // The handler holds the panel weakly, so the button does not keep its own panel alive.
    const std::weak_ptr<MVToolOptionsController> weak = weak_from_this();
    QObject::connect(moreButton_, &QPushButton::clicked, view, [weak] {
        if (const auto panel = std::dynamic_pointer_cast<MVTransformToolController>(weak.lock())) panel->showMore();
    });
    view->layout()->addWidget(moreButton_);
    addCommandButton(view, QStringLiteral("Cancel"), &KivFreeTransformTool::cancel);
    addCommandButton(view, QStringLiteral("Done"), &KivFreeTransformTool::done);
    return view;
}

// Returns a strip without a parent. Its controls are named after the tool's parameters, so the
// binding needs no code of its own for a mode.
QWidget* MVTransformToolController::makeModeView(int mode) {
    MVToolOptionsStrip strip(new QWidget());
    const auto pivot = [&](const char* key) { strip.addSwitch(QLatin1String(key), QStringLiteral("Use Pivot")); };
    switch (mode) {
    case Scale:
        pivot("scalePivot");
        strip.addSwitch(QStringLiteral("scaleRatio"), QStringLiteral("Keep Ratio"));
        strip.addNumber(QStringLiteral("scaleX"), QStringLiteral("W"));
        strip.addNumber(QStringLiteral("scaleY"), QStringLiteral("H"));
        break;
    case Rotate:
        strip.addSwitch(QStringLiteral("rotateStep"), QStringLiteral("Step"));
        strip.addNumber(QStringLiteral("rotateAngle"), QStringLiteral("Angle"));
        break;
    case Move:
        strip.addSwitch(QStringLiteral("moveOneAxis"), QStringLiteral("One Axis"));
        strip.addNumber(QStringLiteral("moveX"), QStringLiteral("X"));
        strip.addNumber(QStringLiteral("moveY"), QStringLiteral("Y"));
        break;
    case Skew:
        pivot("skewPivot");
        strip.addNumber(QStringLiteral("skewAngle"), QStringLiteral("Angle"));
        break;
    case Perspective:
        pivot("perspectivePivot");
        strip.addNumber(QStringLiteral("perspectiveAngle"), QStringLiteral("Angle"));
        break;
    default:
        // Shows the pivot on the canvas: its own title, not the skew's.
        strip.addSwitch(QStringLiteral("showPivot"), QStringLiteral("Show Pivot Point"));
        strip.addSegments(FreePointKey);
        // Each pair is a widget of its own so that `updatePointView` can show or hide X and Y
        // together. Entry 0 is corner 1 and entry 4 is the pivot, with "cx" and "cy".
        for (std::size_t point = 0; point < kPoints.size(); ++point) {
            auto* fields = new QWidget(strip.view());
            fields->setObjectName(QLatin1String(kPoints[point][2]));
            MVToolOptionsStrip pair(fields);
            pair.addNumber(QLatin1String(kPoints[point][0]), QStringLiteral("X"));
            pair.addNumber(QLatin1String(kPoints[point][1]), QStringLiteral("Y"));
            strip.view()->layout()->addWidget(fields);
            pointViews_[point] = fields;
        }
        break;
    }
    // `updateModeView` reads this width later; a widget that was never sized would still report
    // Qt's default.
    strip.view()->adjustSize();
    return strip.view();
}

QWidget* MVTransformToolController::makeKeysView() {
    auto* keys = new QWidget();
    keys->setObjectName(QStringLiteral("keysView"));
    // The layout must exist before the buttons are made, as `addCommandButton` adds to a layout
    // only if the row has one.
    auto* layout = new QHBoxLayout(keys);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(4);
    using Command = void (KivFreeTransformTool::*)();
    const std::pair<const char*, Command> nudges[] = {
        {"Left", &KivFreeTransformTool::moveLeft},       {"Right", &KivFreeTransformTool::moveRight},
        {"Up", &KivFreeTransformTool::moveUp},           {"Down", &KivFreeTransformTool::moveDown},
        {"Rotate Left", &KivFreeTransformTool::rotateLeft}, {"Rotate Right", &KivFreeTransformTool::rotateRight},
        {"Smaller", &KivFreeTransformTool::scaleDown},   {"Larger", &KivFreeTransformTool::scaleUp}};
    for (const auto& [title, command] : nudges) addCommandButton(keys, QLatin1String(title), command);
    keys->adjustSize();
    return keys;
}

void MVTransformToolController::viewDidLoad() {
    // The base registers its observations first; the two updates then bring the new view in line
    // with the tool's current mode and point.
    MVToolOptionsController::viewDidLoad();
    updateModeView();
    updatePointView();
}

void MVTransformToolController::configure() {
    MVToolOptionsController::configure();
    // These follow the base's binding on each call, so keys taken away by `cleanup` return when
    // the panel is shown again, and the snap title suits a newly given tool.
    showKeysView();
    updateSnapButton();
}

void MVTransformToolController::showKeysView() {
    // `configure` runs often, so keys already on the bar are left alone. If the widget was
    // deleted, its QPointer is null and the next line makes a new one.
    if (keysView_ && std::find(auxViews().begin(), auxViews().end(), keysView_) != auxViews().end()) return;
    if (!keysView_) keysView_ = makeKeysView();
    // Only once the panel is in the bar; until then the keys wait.
    addAuxView(keysView_, AlignRight);
}

void MVTransformToolController::presetItemChanged(const Notification& notification) {
    MVToolOptionsController::presetItemChanged(notification);
    const QVariantMap change = notification.object().toMap();
    const auto item = change.value(QStringLiteral("presetItem")).value<std::shared_ptr<KivPresetItem>>();
    // Compares identity, so a change of a brush or of another tool stops here. The null test comes
    // first because a missing item would otherwise equal a missing tool.
    if (!item || item != std::static_pointer_cast<KivPresetItem>(tool())) return;
    const QString key = change.value(QStringLiteral("key")).toString();
    if (key == ModeKey) updateModeView();
    else if (key == FreePointKey) updatePointView();
    else if (key == SnapKey) updateSnapButton();
}

void MVTransformToolController::updateSnapButton() {
    const auto properties = tool() ? tool()->properties() : nullptr;
    if (!snapButton_ || !properties) return;
    // The title comes from the stored value, not from the press, so it is also right when "snap"
    // changes by other means.
    snapButton_->setText(properties->boolForKey(SnapKey) ? QStringLiteral("SNAP\nON") : QStringLiteral("SNAP\nOFF"));
}

void MVTransformToolController::updateModeView() {
    const auto properties = tool() ? tool()->properties() : nullptr;
    if (!properties || !modeOptionsView_) return;
    const int mode = properties->integerForKey(ModeKey);
    // A mode outside the range leaves the current strip in place and keeps the index below valid.
    if (mode < Scale || mode > Free) return;
    QWidget* chosen = modeViews_[std::size_t(mode - 1)];
    if (!chosen) return;
    // Taking the old strip out of the view also takes its controls out of the binding's reach.
    // Without a parent it is no longer deleted with the view, which is why the destructor deletes
    // the strips.
    for (const QPointer<QWidget>& strip : modeViews_)
        if (strip && strip != chosen && strip->parentWidget() == modeOptionsView_) {
            modeOptionsView_->layout()->removeWidget(strip);
            strip->hide();
            strip->setParent(nullptr);
        }
    // Read before the strip joins the layout, which may resize it: a strip 300 wide makes the
    // container 300 wide.
    modeOptionsView_->setFixedWidth(chosen->width());
    // Skipped when the strip is already in place, so a repeated call does not add it again.
    if (chosen->parentWidget() != modeOptionsView_) {
        chosen->setParent(modeOptionsView_);
        modeOptionsView_->layout()->addWidget(chosen);
    }
    // Needed after `setParent`, which leaves a widget hidden.
    chosen->show();
    // The new strip was outside the view at the last binding, so its controls have to be bound
    // now.
    configure();
}

void MVTransformToolController::updatePointView() {
    const auto properties = tool() ? tool()->properties() : nullptr;
    if (!properties) return;
    const int point = properties->integerForKey(FreePointKey);
    // Points count from 1 and the array from 0: a "freePoint" of 3 shows index 2, the fields "p3x"
    // and "p3y". A value outside 1 to 5 hides all the pairs.
    for (std::size_t index = 0; index < pointViews_.size(); ++index)
        if (pointViews_[index]) pointViews_[index]->setVisible(static_cast<int>(index) + 1 == point);
    configure();
}

void MVTransformToolController::showMore() {
    const auto shown = std::dynamic_pointer_cast<KivFreeTransformTool>(tool());
    // A press does nothing when the panel's tool is of another class or no longer active.
    if (!shown || !shown->isActive()) return;
    if (!morePage_) morePage_ = new MVTransformToolMoreController();
    // The page is kept between presses, so it is given the current tool each time before it opens.
    morePage_->setTool(tool());
    morePage_->presentFrom(moreButton_);
}

// Also returns strips that are out of the view at the moment; a mode out of range gives null.
QWidget* MVTransformToolController::modeView(int mode) const {
    return mode >= Scale && mode <= Free ? modeViews_[std::size_t(mode - 1)].data() : nullptr;
}

// Takes the same numbers as "freePoint": 1 to 4 for the corners and 5 for the pivot.
QWidget* MVTransformToolController::pointView(int point) const {
    return point >= 1 && point <= 5 ? pointViews_[std::size_t(point - 1)].data() : nullptr;
}

// Null until the first press that opens the page.
MVTransformToolMoreController* MVTransformToolController::morePage() const { return morePage_; }
