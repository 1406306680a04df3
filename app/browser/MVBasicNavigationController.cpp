/*
 * Covers a parent widget with a page that holds a stack of folder levels under a bar rebuilt for
 * the level on top. The stacked widget is the sole record of the levels: its order is the
 * navigation order, and the last one is the top. Push and pop change the stack, then rebuild the
 * bar, then tell the level now on top that it appeared, which a push skips while the page is
 * hidden. Dismissal hides the page at once and leaves the completion and the deletion to the main
 * queue.
 */
#include "app/browser/MVBasicNavigationController.h"

#include "app/browser/MVDirectoryBrowserController.h"
#include "platform/MainQueue.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

MVBasicNavigationController::MVBasicNavigationController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("directoryBrowser"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(30, 30, 30));
    colours.setColor(QPalette::WindowText, QColor(220, 220, 220));
    setPalette(colours);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("navigationBar"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 4, 8, 4);
    backButton_ = new QToolButton(bar);
    backButton_->setObjectName(QStringLiteral("backButton"));
    backButton_->setArrowType(Qt::LeftArrow);
    backButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(backButton_, &QToolButton::clicked, this, [this] { popViewController(); });
    leftItems_ = new QHBoxLayout();
    rightItems_ = new QHBoxLayout();
    titleLabel_ = new QLabel(bar);
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setStyleSheet(QStringLiteral("color: rgb(220, 220, 220);"));
    QFont bold = titleLabel_->font();
    bold.setBold(true);
    titleLabel_->setFont(bold);
    barLayout->addWidget(backButton_);
    barLayout->addLayout(leftItems_);
    barLayout->addWidget(titleLabel_, 1);
    barLayout->addLayout(rightItems_);
    layout->addWidget(bar);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_, 1);
    // The page is not put in a layout of the parent, so it takes the parent's size here and
    // follows it through the event filter.
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
}

MVBasicNavigationController::~MVBasicNavigationController() {
    if (parentWidget()) parentWidget()->removeEventFilter(this);
}

MVBasicNavigationController* MVBasicNavigationController::presentDirectoryBrowser(
    const QUrl& directory, const QList<QUrl>& urls, QWidget* over,
    const std::weak_ptr<MVDirectoryBrowserControllerDelegate>& delegate) {
    if (!over || directory.isEmpty()) return nullptr;
    auto* page = new MVBasicNavigationController(over);
    auto* top = new MVDirectoryBrowserController(directory, page);
    top->setDelegate(delegate);
    top->setDirectoryContentsURLs(urls);
    // The page is still hidden, so pushes made before show() call neither viewDidAppear nor
    // viewDidDisappear. The level that ends up on top hears viewDidAppear once, after the page is
    // shown.
    page->pushViewController(top);
    if (top->shouldRestorePreviouslyShownDirectory()) top->restorePreviouslyShownDirectory();
    page->show();
    page->raise();
    page->setFocus();
    if (MVDirectoryBrowserController* shown = page->topViewController()) shown->viewDidAppear();
    return page;
}

QList<MVDirectoryBrowserController*> MVBasicNavigationController::viewControllers() const {
    QList<MVDirectoryBrowserController*> levels;
    for (int i = 0; i < stack_->count(); ++i)
        if (auto* level = dynamic_cast<MVDirectoryBrowserController*>(stack_->widget(i))) levels.append(level);
    return levels;
}

MVDirectoryBrowserController* MVBasicNavigationController::topViewController() const {
    const auto levels = viewControllers();
    return levels.isEmpty() ? nullptr : levels.last();
}

void MVBasicNavigationController::pushViewController(MVDirectoryBrowserController* level) {
    if (!level) return;
    // Read before addWidget, which appends the new level and so makes it the top.
    MVDirectoryBrowserController* below = topViewController();
    stack_->addWidget(level);
    stack_->setCurrentWidget(level);
    if (below && isVisible()) below->viewDidDisappear();
    updateBar();
    if (isVisible()) level->viewDidAppear();
}

void MVBasicNavigationController::popViewController() {
    const auto levels = viewControllers();
    // The first level stays, as there is nothing below it to go back to. With two levels, index 2
    // - 2 = 0 becomes current.
    if (levels.size() < 2) return;
    MVDirectoryBrowserController* top = levels.last();
    top->viewDidDisappear();
    // removeWidget takes the level out of the stack without deleting it, so the bar rebuilt below
    // already sees the lower level as top. deleteLater lets a pop started from one of the level's
    // own handlers return first.
    stack_->removeWidget(top);
    top->deleteLater();
    stack_->setCurrentWidget(levels.at(levels.size() - 2));
    updateBar();
    levels.at(levels.size() - 2)->viewDidAppear();
}

void MVBasicNavigationController::dismiss(std::function<void()> completion) {
    // A second call is ignored, and its completion is dropped without running.
    if (dismissing_) return;
    dismissing_ = true;
    // Gone from the window's point of view until it is deleted.
    setObjectName(QString());
    for (MVDirectoryBrowserController* level : viewControllers()) level->viewDidDisappear();
    hide();
    // The completion runs while the browser is still there (a pick tells its
    // delegate from it); the browser goes afterwards.
    QPointer<MVBasicNavigationController> self = this;
    // The page may be deleted with its parent before this runs. The completion still runs then,
    // and the guarded pointer, tested after it, keeps deleteLater off a dead page.
    MainQueue::shared().async([self, completion = std::move(completion)] {
        if (completion) completion();
        if (self) self->deleteLater();
    });
}

void MVBasicNavigationController::updateBar() {
    for (QHBoxLayout* items : {leftItems_, rightItems_}) {
        // takeAt hands over the layout item, which is deleted here; the button in it is just
        // hidden, so a later rebuild can show it again.
        while (QLayoutItem* item = items->takeAt(0)) {
            if (item->widget()) item->widget()->hide();
            delete item;
        }
    }
    MVDirectoryBrowserController* top = topViewController();
    const auto levels = viewControllers();
    backButton_->setVisible(top && levels.size() > 1 && !top->isEditing());
    // The button carries the title of the level it leads back to: with levels [A, B] that is A.
    if (levels.size() > 1) backButton_->setText(levels.at(levels.size() - 2)->titleForEditingMode(0));
    titleLabel_->setText(top ? top->title() : QString());
    if (!top) return;
    for (QToolButton* button : top->leftBarButtonItemsForEditingMode(top->editingMode())) {
        leftItems_->addWidget(button);
        button->show();
    }
    // The first of the right items is the outermost.
    const auto right = top->rightBarButtonItemsForEditingMode(top->editingMode());
    // Added from last to first: a list [A, B, C] is laid out as C, B, A, which puts A at the right
    // edge.
    for (auto it = right.rbegin(); it != right.rend(); ++it) {
        rightItems_->addWidget(*it);
        (*it)->show();
    }
}

bool MVBasicNavigationController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}
