/*
 * Holds the introduction's pages in a stack and switches between them by segue identifier. The
 * constructor adds the welcome page directly and registers the storage page through addPage;
 * performSegue later looks the identifier up and brings that page to the front. Pages get this
 * object as a plain pointer and call back into it to move on or to dismiss.
 */
#include "app/shell/MVIntroductionViewController.h"

#include "app/shell/MVAppController.h"
#include "app/shell/MVIntroductionPageControllerCloud.h"
#include "app/shell/MVIntroductionPageControllerWelcome.h"

#include <QStackedWidget>
#include <QStyle>

MVIntroductionViewController::MVIntroductionViewController(QWidget* parent)
    : MVFormSheet(QStringLiteral("Welcome"), parent), pages_(new QStackedWidget) {
    setObjectName(QStringLiteral("MVIntroductionViewController"));
    // Closing frees the sheet, so it has to be created on the heap and not used after dismiss.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(540, 420);
    auto* welcome = new MVIntroductionPageControllerWelcome(this);
    // The first widget added to a QStackedWidget becomes the current one. It has no entry in
    // pagesBySegue_, so no segue leads back to it.
    pages_->addWidget(welcome);
    addPage(MVIntroductionPageControllerWelcome::ShowCloudPageSegueIdentifier,
            new MVIntroductionPageControllerCloud(this));
    introductionDelegate_ = MVAppController::sharedInstance();
    // The pages lie on the light panel the preferences show their rows on, in
    // the style's own colours; set as rules, since the sheet's dark palette
    // does not reach them under the program's style sheet.
    pages_->setObjectName(QStringLiteral("introductionPages"));
    const QPalette panel = style()->standardPalette();
    pages_->setStyleSheet(
        QStringLiteral("QStackedWidget#introductionPages { background-color: %1; } QLabel { color: %2; }")
            .arg(panel.color(QPalette::Window).name(), panel.color(QPalette::WindowText).name()));
    setContentView(pages_);
}

// A null page is ignored. Registering an identifier again redirects its segue to the new page,
// while the earlier page stays in the stack.
void MVIntroductionViewController::addPage(const QString& segueIdentifier, QWidget* page) {
    if (!page) return;
    pages_->addWidget(page);
    pagesBySegue_[segueIdentifier] = page;
}

bool MVIntroductionViewController::performSegue(const QString& identifier) {
    const auto found = pagesBySegue_.find(identifier);
    if (found == pagesBySegue_.end()) return false;
    pages_->setCurrentWidget(found->second);
    return true;
}

QWidget* MVIntroductionViewController::topPage() const { return pages_->currentWidget(); }

void MVIntroductionViewController::dismiss() { close(); }
