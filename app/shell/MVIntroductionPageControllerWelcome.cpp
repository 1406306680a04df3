/*
 * Builds the introduction's first page and decides what its Continue button leads to. A click
 * first asks shouldPerformSegueWithIdentifier, and if that agrees, the view controller is asked to
 * show the storage page. Both a refusal and a missing page end in completeIntroduction, which
 * records the completion and closes the sheet.
 */
#include "app/shell/MVIntroductionPageControllerWelcome.h"

#include "app/shell/MVIntroductionViewController.h"
#include "app/shell/MVSettings.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const QString MVIntroductionPageControllerWelcome::ShowCloudPageSegueIdentifier =
    QStringLiteral("MVShowiCloudPageControllerSegueIdentifier");

namespace {
// One check shared by all welcome pages, created on first use so that it can be set before any
// page exists. Until one is installed it is empty, which counts as no account.
std::function<bool()>& cloudAccountCheck() {
    static std::function<bool()> check;
    return check;
}
}  // namespace

MVIntroductionPageControllerWelcome::MVIntroductionPageControllerWelcome(MVIntroductionViewController* introduction)
    : introduction_(introduction), continueButton_(new QPushButton(QStringLiteral("Continue"), this)) {
    setObjectName(QStringLiteral("MVIntroductionPageControllerWelcome"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 30);
    auto* title = new QLabel(QStringLiteral("Welcome to Morvessan"), this);
    QFont large = title->font();
    large.setPointSizeF(large.pointSizeF() * 1.6);
    title->setFont(large);
    layout->addWidget(title);
    auto* text = new QLabel(QStringLiteral("Paint with layers, brushes and filters. Help > Get Started shows "
                                           "where everything is; Help > Preferences sets the program up."),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addStretch();
    continueButton_->setObjectName(QStringLiteral("continueButton"));
    continueButton_->setDefault(true);
    layout->addWidget(continueButton_, 0, Qt::AlignRight);
    QObject::connect(continueButton_, &QPushButton::clicked, this, [this] {
        // When the answer is false the introduction has already been completed inside the call, so
        // there is nothing left to do here.
        if (!shouldPerformSegueWithIdentifier(ShowCloudPageSegueIdentifier) || !introduction_) return;
        // Without a page to go on to, the introduction ends here rather than leaving the user on this one.
        if (!introduction_->performSegue(ShowCloudPageSegueIdentifier)) completeIntroduction();
    });
}

void MVIntroductionPageControllerWelcome::setCloudAccountCheck(std::function<bool()> check) {
    cloudAccountCheck() = std::move(check);
}

bool MVIntroductionPageControllerWelcome::iCloudAccountAvailable() {
    // The first test is needed because calling an empty std::function throws.
    return cloudAccountCheck() && cloudAccountCheck()();
}

// More than a query: refusing the cloud page also completes and closes the introduction, so call
// it only when the user is really moving on.
bool MVIntroductionPageControllerWelcome::shouldPerformSegueWithIdentifier(const QString& identifier) {
    if (identifier != ShowCloudPageSegueIdentifier) return true;
    if (iCloudAccountAvailable() && !MVSettings::boolForKey(MVSettingStorageOptionChosenKey)) return true;
    completeIntroduction();
    return false;
}

// The flag is written before dismiss, because closing the sheet leads to its deletion and this
// page goes with it.
void MVIntroductionPageControllerWelcome::completeIntroduction() {
    MVSettings::setBool(true, MVSettingIntroductionCompletedKey);
    if (introduction_) introduction_->dismiss();
}
