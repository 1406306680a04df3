/*
 * Checks that the file exists, hands it to a presenter, and turns the presenter's yes-or-no answer
 * into the completed flag and error text of the activity.
 */
#include "app/export/MVOpenInActivity.h"

#include "app/export/MVDocumentInteractionPresenter.h"

#include <QWidget>

MVOpenInActivity::MVOpenInActivity(const QUrl& fileURL, QWidget* presentingViewController)
    : MVFileURLActivity(fileURL), presentingViewController_(presentingViewController) {}

MVOpenInActivity::~MVOpenInActivity() = default;

void MVOpenInActivity::performActivity(Finished finished) {
    if (!isFileReachable()) {
        finished(false, QStringLiteral("The exported file is not there any more."));
        return;
    }
    // Held as a member so that the presenter outlives this call; running the action again replaces
    // it.
    documentInteractionPresenter_ = std::make_unique<MVDocumentInteractionPresenter>(presentingViewController_);
    documentInteractionPresenter_->setCompletionHandler([finished](bool done) {
        finished(done, done ? QString() : QStringLiteral("No program could be started to open the file."));
    });
    documentInteractionPresenter_->presentDocumentInteractionController(fileURL(), 0);
}
