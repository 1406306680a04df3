/*
 * Draws a toolbar button for one tool or for a pack of tools, and tells its delegate of taps and
 * long presses. Mouse events are counted into taps, with one timer for a held press and another
 * that holds back a single tap until a double tap is ruled out. Apart from that, a notification of
 * the active tool drives the selected look and, for a pack, which of its tools the button shows. A
 * tap does not select the button itself: the look follows the container.
 */
#include "app/panels/tools/MVToolIpadButton.h"

#include "app/panels/tools/MVToolIpadButtonDelegate.h"
#include "app/shell/MVAppearance.h"
#include "app/shell/MVSettings.h"
#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivTool.h"
#include "platform/MainTimer.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

std::shared_ptr<KivToolsPresetContainer> activeToolsContainer() {
    return KivPresetManager::sharedInstance()->toolsContainer();
}

}  // namespace

MVToolIpadButton::MVToolIpadButton(const std::shared_ptr<KivToolInterface>& tool, bool hasSubTools, QWidget* parent)
    : QToolButton(parent), subtools_(hasSubTools) {
    setFixedSize(ButtonWidth, ButtonHeight);
    setFocusPolicy(Qt::NoFocus);
    NotificationCenter::defaultCenter()->addObserver(
        this, KivToolsPresetContainer::ActiveToolDidChangeNotification, nullptr,
        [this](const Notification& n) { activeToolDidChange(n); }, std::weak_ptr<const void>(alive_));
    // The tool must be set first, because activeToolDidChange() only deselects a button that has
    // none.
    setTool(tool);
    // A pack's button shows the active tool when it belongs to the pack, whatever index the pack keeps.
    activeToolDidChange(Notification(KivToolsPresetContainer::ActiveToolDidChangeNotification));
}

// Both timers are stopped here, and their callbacks also test the alive_ token before they touch
// the button.
MVToolIpadButton::~MVToolIpadButton() {
    NotificationCenter::defaultCenter()->removeObserver(this);
    removeDoubleClickTimer();
    removeLongPressTimer();
}

void MVToolIpadButton::setTool(const std::shared_ptr<KivToolInterface>& tool) {
    tool_ = tool;
    if (tool_) {
        setObjectName(tool_->name());
        setToolTip(tool_->shortcut().isEmpty() ? tool_->name()
                                               : QStringLiteral("%1 (%2)").arg(tool_->name(), tool_->shortcut()));
    }
    updateImage();
}

std::shared_ptr<KivToolInterface> MVToolIpadButton::currentToolInPack(qint64 pack) {
    const auto container = activeToolsContainer();
    if (!container) return nullptr;
    const auto tools = container->toolsInPack(pack);
    if (tools.empty()) return nullptr;
    const auto indexes = MVSettings::dictionaryForKey(MVSettingCurrentIndexInToolPacksKey);
    // A pack without an entry yields 0, the first tool. With three tools, a stored 2 gives the
    // last one, while 3 falls back to the first.
    const qint64 index = indexes ? indexes->value(QString::number(pack)).toLongLong() : 0;
    // A negative index falls back like one past the end.
    if (index >= 0 && static_cast<std::size_t>(index) < tools.size()) return tools[static_cast<std::size_t>(index)];
    return tools.front();
}

QImage MVToolIpadButton::tinted(const QImage& image, const QColor& colour) {
    // A null image has no pixels to paint on and is handed back as it is.
    if (image.isNull()) return image;
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    // SourceIn keeps the alpha of each pixel and replaces its colour, so the icon serves as a
    // mask: a half transparent edge stays half transparent in the new colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), colour);
    return result;
}

QImage MVToolIpadButton::resourceImage(const QString& name) {
    return QImage(QDir(KivPresetContainer::bundleResourcesDirectory()).filePath(name + QStringLiteral(".png")));
}

void MVToolIpadButton::updateImage() {
    // With sub-tools the picture is a canvas of the button's size, so the arrow is tinted along
    // with the icon. Both tints are made here, and painting only has to pick one.
    const QImage icon = subtools_ ? iconWithArrow() : (tool_ ? tool_->icon() : QImage());
    normalImage_ = tinted(icon, MVAppearance::lightGrayColor());
    selectedImage_ = tinted(icon, MVAppearance::darkGrayColor());
    update();
}

QImage MVToolIpadButton::iconWithArrow() const {
    QImage canvas(ButtonWidth, ButtonHeight, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    const QImage icon = tool_ ? tool_->icon() : QImage();
    if (!icon.isNull())
        painter.drawImage(QPoint((ButtonWidth - icon.width()) / 2, (ButtonHeight - icon.height()) / 2), icon);
    const QImage arrow = resourceImage(QStringLiteral("ToolSubtoolsArrow"));
    // The arrow sits 6 from the right and bottom edges of the canvas.
    if (!arrow.isNull()) painter.drawImage(QPoint(ButtonWidth - 6 - arrow.width(), ButtonHeight - 6 - arrow.height()), arrow);
    return canvas;
}

void MVToolIpadButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // When selected, the dark picture lies on a light square; otherwise the light picture is drawn
    // without one.
    if (selected_) {
        QPainterPath square;
        square.addRoundedRect(QRectF(3, 3, 44, 44), 5, 5);
        painter.fillPath(square, MVAppearance::lightGrayColor());
    }
    const QImage& image = selected_ ? selectedImage_ : normalImage_;
    if (!image.isNull()) painter.drawImage(QPoint((width() - image.width()) / 2, (height() - image.height()) / 2), image);
}

// --- Clicks ----------------------------------------------------------------------------------------

void MVToolIpadButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // A second quick press arrives as mouseDoubleClickEvent() instead, so each press sets the
    // count outright rather than adding to it.
    tapCount_ = 1;
    // Only a pack's button has a long press to wait for.
    if (!subtools_) return;
    removeLongPressTimer();
    const std::weak_ptr<int> alive = alive_;
    longPressTimer_ = MainTimer::scheduledTimer(LongPressDelay, [this, alive] {
        if (!alive.expired()) handleLongPress();
    });
}

void MVToolIpadButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt's double click is the second press of a double tap.
    if (event->button() == Qt::LeftButton) tapCount_ = 2;
}

void MVToolIpadButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // A release before the delay cancels the long press; after it, the timer is already gone and
    // isLongPress_ tells touchesEnded() what happened.
    removeLongPressTimer();
    touchesEnded();
}

void MVToolIpadButton::touchesEnded() {
    if (isLongPress_) {
        // The press that opened the sub-tools ends here.
        isLongPress_ = false;
        tapCount_ = 0;
        return;
    }
    // On the second release of a double tap, this stops the delayed action that the first release
    // may have started.
    removeDoubleClickTimer();
    const int taps = tapCount_;
    tapCount_ = 0;
    if (taps == 1) {
        singleTapAction();
    } else if (taps == 2) {
        // Tools that are not a KivTool have no double tap action, and the tap is dropped.
        if (const auto tool = std::dynamic_pointer_cast<KivTool>(tool_)) tool->doubleTapAction();
        removeDoubleClickTimer();
    }
}

void MVToolIpadButton::singleTapAction() {
    // On a selected pack button a tap may be the first half of a double tap, so its action waits
    // for DoubleClickDelay and then counts as a long press. In the other cases the delegate hears
    // of the press at once, even if a second tap follows.
    if (selected_ && subtools_) {
        const std::weak_ptr<int> alive = alive_;
        doubleClickTimer_ = MainTimer::scheduledTimer(DoubleClickDelay, [this, alive] {
            if (!alive.expired()) onDoubleClickTimeout();
        });
        return;
    }
    if (const auto delegate = delegate_.lock()) delegate->toolButtonPressed(this);
}

void MVToolIpadButton::onDoubleClickTimeout() {
    removeDoubleClickTimer();
    if (const auto delegate = delegate_.lock()) delegate->toolButtonLongPressed(this);
}

void MVToolIpadButton::handleLongPress() {
    longPressTimer_.reset();
    // The flag is set before the delegate is called, so the release that ends this press is not
    // taken for a tap.
    isLongPress_ = true;
    if (const auto delegate = delegate_.lock()) delegate->toolButtonLongPressed(this);
}

void MVToolIpadButton::removeDoubleClickTimer() {
    if (doubleClickTimer_) doubleClickTimer_->invalidate();
    doubleClickTimer_.reset();
}

void MVToolIpadButton::removeLongPressTimer() {
    if (longPressTimer_) longPressTimer_->invalidate();
    longPressTimer_.reset();
}

// --- Selection ------------------------------------------------------------------------------------------

void MVToolIpadButton::activeToolDidChange(const Notification&) {
    const auto container = activeToolsContainer();
    const auto active = container ? container->activeTool() : nullptr;
    if (!tool_ || !active) {
        setSelected(false);
        return;
    }
    if (!subtools_) {
        // A button without sub-tools compares the tool objects themselves, not their names or
        // packs.
        setSelected(active == tool_);
        return;
    }
    if (active->toolpack() != tool_->toolpack()) {
        // A tool of the pack held for a moment (the pan tool under the space
        // bar) gives way to the one the pack keeps.
        if (const auto kept = currentToolInPack(tool_->toolpack()); kept && kept != tool_) setTool(kept);
        setSelected(false);
        return;
    }
    // Another tool of the same pack became active, so the button takes it over, with its name,
    // tooltip and picture, and shows as selected.
    if (active != tool_) setTool(active);
    setSelected(true);
}

void MVToolIpadButton::setSelected(bool selected) {
    // The notification can arrive without changing this button, which then needs no repaint.
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}
