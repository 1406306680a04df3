#pragma once

#include <QPointer>
#include <QUrl>

#include <functional>

class QWidget;

// Hands one file to the desktop's opener (xdg-open) and reports once whether
// that went. The desktop tells nothing back after the hand-over, so the report
// comes at once: true when the opener started, false for a missing file, a
// mode other than 0 (options) and 1 (open in), or an opener that did not start.
class MVDocumentInteractionPresenter {
public:
    // Starts the opener on a file; whether it started.
    using Launcher = std::function<bool(const QUrl& file)>;

    explicit MVDocumentInteractionPresenter(QWidget* presentingViewController);

    void setCompletionHandler(std::function<void(bool finished)> handler) { completionHandler_ = std::move(handler); }
    void presentDocumentInteractionController(const QUrl& url, unsigned mode);

    // Replaces the opener (tests); an empty one puts xdg-open back.
    static void setLauncher(Launcher launcher);

private:
    void report(bool finished);

    QPointer<QWidget> presentingViewController_;
    std::function<void(bool)> completionHandler_;
};
