#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class MVDocumentInterface;

// What the application shell asks of the document opener, which takes the
// files handed to the program one at a time and routes each by its kind. The
// opener derives from it; the main view controller holds it.
class MVDocumentOpenerInterface {
public:
    using DocumentCompletion = std::function<void(std::shared_ptr<MVDocumentInterface>)>;

    virtual ~MVDocumentOpenerInterface() = default;

    // Whether a file of that name is one the documents side opens: a native
    // document, an image, a PSD file or a font.
    virtual bool isFileSupported(const QString& fileName) const = 0;
    // Opens the file: in place, or as a copy imported into a new document. The
    // completion gets the document made or opened, or null.
    virtual void openDocumentAtURL(const QUrl& url, bool inPlace, DocumentCompletion completion) = 0;

    // The program was started to open a file: the start-up shows nothing else.
    bool shouldOpenURLOnLaunch() const { return openURLOnLaunch_; }
    void setOpenURLOnLaunch(bool open) { openURLOnLaunch_ = open; }

private:
    bool openURLOnLaunch_ = false;
};
