/*
 * Checks a URL, starts an opener on it and passes the outcome to a completion handler that is used
 * up by the call.
 */
#include "app/export/MVDocumentInteractionPresenter.h"

#include <QFileInfo>
#include <QProcess>
#include <QWidget>

namespace {

// One opener shared by all presenters, empty until setLauncher() fills it; while empty,
// openWithDesktop() is used.
MVDocumentInteractionPresenter::Launcher& launcher() {
    static MVDocumentInteractionPresenter::Launcher shared;
    return shared;
}

bool openWithDesktop(const QUrl& file) {
    return QProcess::startDetached(QStringLiteral("xdg-open"), {file.toLocalFile()});
}

}  // namespace

MVDocumentInteractionPresenter::MVDocumentInteractionPresenter(QWidget* presentingViewController)
    : presentingViewController_(presentingViewController) {}

void MVDocumentInteractionPresenter::setLauncher(Launcher replacement) { launcher() = std::move(replacement); }

void MVDocumentInteractionPresenter::presentDocumentInteractionController(const QUrl& url, unsigned mode) {
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile() || mode > 1) {
        report(false);
        return;
    }
    report(launcher() ? launcher()(url) : openWithDesktop(url));
}

void MVDocumentInteractionPresenter::report(bool finished) {
    if (!completionHandler_) return;
    // Moved out and cleared before the call, so the handler runs once and may set a new one
    // without losing it.
    const auto handler = std::move(completionHandler_);
    completionHandler_ = nullptr;
    handler(finished);
}
