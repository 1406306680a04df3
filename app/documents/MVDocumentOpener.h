#pragma once

#include "app/shell/MVDocumentOpenerInterface.h"
#include "platform/Error.h"

#include <QUrl>

#include <deque>
#include <memory>

// Opens the files handed to the program one at a time (later ones wait in
// order) under the progress alert "Opening "<file>"...". Documents of the
// program's own kind open in place through the document controller and are
// shown once read; a file that cannot be read is reported in an alert and
// nothing else changes. A document that opens with something replaced (a
// damaged or missing layer file, missing fonts) is shown, and one alert says
// what was replaced and why. Images, PSD files and fonts are not taken yet.
class MVDocumentOpener : public MVDocumentOpenerInterface, public std::enable_shared_from_this<MVDocumentOpener> {
public:
    bool isFileSupported(const QString& fileName) const override;
    void openDocumentAtURL(const QUrl& url, bool inPlace, DocumentCompletion completion) override;

    bool isOpening() const { return opening_; }

private:
    struct Request {
        QUrl url;
        DocumentCompletion completion;
    };
    void openNext();
    // `readError` is the read's error, also when the document opened with it.
    void finish(const Request& request, std::shared_ptr<MVDocumentInterface> document, const QString& failure,
                const Error& readError = Error());

    std::deque<Request> waiting_;
    bool opening_ = false;
};
