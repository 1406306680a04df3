#pragma once

#include "app/shell/MVDocumentOpenerInterface.h"
#include "platform/Error.h"

#include <QUrl>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

// The kind of a file handed to the opener, decided by its name only.
enum class MVOpenerFileType { Image = 0, Document = 1, Font = 2, PSD = 3, Other = 4 };

// Opens the files handed to the program one at a time under the progress
// alert "Opening "<file>"..."; files that arrive meanwhile wait and open in
// arrival order. An empty file is refused with the alert "Could not read
// file". Documents of the program's own kind open in place through the
// document controller (a document already open is only made active again) or,
// not in place, as a copy; images and PSD files are imported as new
// documents; fonts go to the font importer and anything else to the preset
// import. A document of its own kind whose file has unresolved conflict
// versions is not opened: the document controller's conflict resolver is shown
// for it instead (without a resolver it opens as usual). Failures are shown in
// one alert unless more files wait; a document that opens with something replaced (a damaged layer file, missing fonts) is
// shown, and one alert says what was replaced and why. While a document of
// its own kind is read in place, the picture its package keeps of it stands in
// for it on the canvas: the read starts once that picture is on screen (or
// known to be missing), and it goes when the open ends.
class MVDocumentOpener : public MVDocumentOpenerInterface, public std::enable_shared_from_this<MVDocumentOpener> {
public:
    using OpenCompletion = std::function<void(std::shared_ptr<MVDocumentInterface> document, const Error& error)>;
    using FontImportCompletion = std::function<void(const Error& error)>;
    // Adds the font file to the program's fonts.
    using FontImporter = std::function<void(const QUrl& url, FontImportCompletion completion)>;

    bool isFileSupported(const QString& fileName) const override;
    void openDocumentAtURL(const QUrl& url, bool inPlace, DocumentCompletion completion) override;
    // The same, with the error of a failed open (or the notice of a rescaled image).
    void openDocumentAtURLWithError(const QUrl& url, bool inPlace, OpenCompletion completion);

    static MVOpenerFileType documentTypeWithURL(const QUrl& url);
    bool isNextDocumentWaitingForOpen() const { return waiting_ && !waiting_->empty(); }
    bool documentBeingOpened() const { return documentBeingOpened_; }
    bool isOpening() const { return documentBeingOpened_; }
    // Opens started since the opener was last idle.
    int64_t documentOpenedCount() const { return documentOpenedCount_; }

    // Without a font importer, font files are refused with an error saying
    // fonts cannot be imported yet.
    void setFontImporter(FontImporter importer) { fontImporter_ = std::move(importer); }

private:
    struct Waiting {
        QUrl url;
        bool inPlace = false;
        OpenCompletion completion;
    };
    void start(const QUrl& url, bool inPlace, OpenCompletion completion);
    void examine(const QUrl& url, bool inPlace, const OpenCompletion& completion);
    void route(const QUrl& url, MVOpenerFileType kind, bool inPlace, const OpenCompletion& completion);
    void openInPlace(const QUrl& url, const OpenCompletion& completion);
    void showConflictResolver(const QUrl& url, const OpenCompletion& completion);
    void importFile(const QUrl& url, MVOpenerFileType kind, const OpenCompletion& completion);
    void importFont(const QUrl& url, const OpenCompletion& completion);
    void importPresets(const QUrl& url, const OpenCompletion& completion);
    // Hides the progress alert, then runs `then`.
    void hideProgress(std::function<void()> then);
    // An import's failure (titled with the file's name) or notice, unless more files wait.
    // `opened`: the file gave a document, and the error is only a notice about it.
    void showImportAlert(const QUrl& url, const Error& error, bool opened = false) const;
    void openNextDocumentWithType(MVOpenerFileType kind);
    // Asks for the stand-in of a package about to be read in place.
    void showStandIn(const QUrl& url);
    void removeStandIn();

    bool documentBeingOpened_ = false;
    int64_t documentOpenedCount_ = 0;
    int64_t fontsImported_ = 0;
    // Made when a file first has to wait, then kept.
    std::optional<std::deque<Waiting>> waiting_;
    FontImporter fontImporter_;
    // Counts the opens started, so that a stand-in reported after its open ended is ignored.
    uint64_t openSerial_ = 0;
    enum class StandIn { None, Coming, Shown };
    StandIn standIn_ = StandIn::None;
    // The read, waiting for the stand-in to be on screen.
    std::function<void()> afterStandIn_;
};
