/*
 * Shows two buttons for where documents are kept and turns a click on one into a recorded choice.
 * Each button has its own slot, and both lead to buttonTapped, which queues two blocks on the main
 * queue instead of acting inside the click. The first blanks the tapped button and shows its busy
 * bar, and the second writes the settings, disables both buttons and calls the delegate. The
 * introduction pointer is plain and must outlive the page, while the queued blocks hold the page
 * weakly.
 */
#include "app/shell/MVIntroductionPageControllerCloud.h"

#include "app/shell/MVAppController.h"
#include "app/shell/MVIntroductionViewController.h"
#include "app/shell/MVSettings.h"
#include "foundation/UIColorUIKit.h"
#include "platform/MainQueue.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The bar starts hidden, and a box layout gives hidden widgets no room, so the space under a
// button opens up only once that button is tapped.
QProgressBar* makeIndicator(QWidget* parent) {
    auto* indicator = new QProgressBar(parent);
    indicator->setRange(0, 0);  // busy
    indicator->setTextVisible(false);
    indicator->setMaximumHeight(6);
    indicator->hide();
    return indicator;
}

}  // namespace

MVIntroductionPageControllerCloud::MVIntroductionPageControllerCloud(MVIntroductionViewController* introduction)
    : introduction_(introduction),
      cloudButton_(new QPushButton(QStringLiteral("Use Synced Folder"), this)),
      localButton_(new QPushButton(QStringLiteral("Keep on This Computer"), this)),
      cloudButtonIndicator_(makeIndicator(this)),
      localButtonIndicator_(makeIndicator(this)),
      line_(new QFrame(this)) {
    setObjectName(QStringLiteral("MVIntroductionPageControllerCloud"));
    cloudButton_->setObjectName(QStringLiteral("cloudButton"));
    localButton_->setObjectName(QStringLiteral("localButton"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 30);
    auto* title = new QLabel(QStringLiteral("Where should your documents live?"), this);
    QFont large = title->font();
    // Scaled from the label's own font, so a 10 point default gives a 16 point title.
    large.setPointSizeF(large.pointSizeF() * 1.6);
    title->setFont(large);
    layout->addWidget(title);
    auto* text = new QLabel(QStringLiteral("In the cloud folder your sync tool keeps in step, your documents are "
                                           "up to date on every computer. You can change this later in Preferences."),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addStretch();
    layout->addWidget(cloudButton_);
    layout->addWidget(cloudButtonIndicator_);
    line_->setFrameShape(QFrame::HLine);
    layout->addWidget(line_);
    layout->addWidget(localButton_);
    layout->addWidget(localButtonIndicator_);
    // Passing this as the context object ends the connection with the page, so the captured
    // pointer cannot be used after it.
    QObject::connect(cloudButton_, &QPushButton::clicked, this, [this] { useiCloudTapped(); });
    QObject::connect(localButton_, &QPushButton::clicked, this, [this] { localButtonTapped(); });
    viewDidLoad();
}

void MVIntroductionPageControllerCloud::viewDidLoad() {
    applyAppearance();
    // The thinnest line the screen draws.
    line_->setFixedHeight(1);
}

void MVIntroductionPageControllerCloud::applyAppearance() {
    const Color blue = iOSBlue();
    const QColor accent = QColor::fromRgbF(static_cast<float>(blue.red()), static_cast<float>(blue.green()),
                                           static_cast<float>(blue.blue()));
    // Only the Disabled group is changed, so enabled buttons keep the style's text colour. It
    // matters once notifyIntroductionDelegate disables both buttons: the title still showing on
    // the other one would otherwise turn grey.
    for (QPushButton* button : {cloudButton_, localButton_}) {
        QPalette palette = button->palette();
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, accent);
        button->setPalette(palette);
    }
}

void MVIntroductionPageControllerCloud::applyAppearanceWhenTapped(QPushButton* button) {
    // The button decides which bar runs; a pointer that is neither of the page's two buttons gives
    // null, and nothing changes.
    QProgressBar* indicator = button == localButton_   ? localButtonIndicator_
                              : button == cloudButton_ ? cloudButtonIndicator_
                                                       : nullptr;
    if (!indicator) return;
    button->setText(QString());
    indicator->show();
}

void MVIntroductionPageControllerCloud::useiCloudTapped() { buttonTapped(cloudButton_, true); }

void MVIntroductionPageControllerCloud::localButtonTapped() { buttonTapped(localButton_, false); }

// The click handler only queues work. The introduction deletes itself on close and its pages go
// with it, so each block checks its QPointer, which turns null when the widget is destroyed. The
// look is queued ahead of the notification, so keep the two calls in this order.
void MVIntroductionPageControllerCloud::buttonTapped(QPushButton* button, bool enableCloud) {
    const QPointer<MVIntroductionPageControllerCloud> page = this;
    const QPointer<QPushButton> tapped = button;
    MainQueue::shared().async([page, tapped] {
        if (page && tapped) page->applyAppearanceWhenTapped(tapped);
    });
    MainQueue::shared().async([page, enableCloud] {
        if (page) page->notifyIntroductionDelegate(enableCloud);
    });
}

// Both flags are written before the delegate is looked up, so the choice counts as made even when
// there is no introduction or delegate to tell. The storage flag is the one the welcome page reads
// to skip this page another time. enableCloud itself is not stored here; it only reaches the
// delegate.
void MVIntroductionPageControllerCloud::notifyIntroductionDelegate(bool enableCloud) {
    MVSettings::setBool(true, MVSettingStorageOptionChosenKey);
    MVSettings::setBool(true, MVSettingIntroductionCompletedKey);
    cloudButton_->setEnabled(false);
    localButton_->setEnabled(false);
    if (!introduction_) return;
    if (MVAppController* delegate = introduction_->introductionDelegate())
        delegate->introductionViewControllerDidChooseStorageOption(introduction_, enableCloud);
}
