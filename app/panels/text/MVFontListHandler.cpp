/*
 * Fills a font list and carries out what the user does in it: choosing, deleting and importing
 * fonts. configureList has to come first, since reloading, retitling and the import menu do
 * nothing without fontController_. Choices leave through write_, while deletions and imports go
 * through the shared font manager. An import passes from the list's button to the menu, the file
 * dialog and didPickDocumentAtURL. Deletions and imports end in callbacks, so their state is
 * captured in those callbacks rather than kept in the handler.
 */
#include "app/panels/text/MVFontListHandler.h"

#include "app/controls/MVArrayTableController.h"
#include "app/controls/MVNavigationController.h"
#include "app/panels/text/MVTextToolController.h"
#include "engine/properties/KivRequests.h"
#include "engine/text/KivFontManager.h"
#include "foundation/MVCoordinatedFileManager.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>

namespace {

QString fontsTitle(qsizetype count) { return QStringLiteral("%1 Fonts").arg(count); }

}  // namespace

MVFontListHandler::MVFontListHandler(Read read, Write write) : read_(std::move(read)), write_(std::move(write)) {}

MVFontListHandler::~MVFontListHandler() {
    // The dialog is parented to the list's window, not to this handler, so it would stay open
    // after the handler is gone.
    if (fileDialog_) fileDialog_->deleteLater();
}

MVArrayTableController* MVFontListHandler::fontController() const { return fontController_; }
QMenu* MVFontListHandler::importMenu() const { return importMenu_; }
QFileDialog* MVFontListHandler::fileDialog() const { return fileDialog_; }

std::pair<QString, std::optional<QFont>> MVFontListHandler::currentChoice(double points) const {
    const QString family = this->family();
    // An empty family stands for a selection with several families; there is no single font to
    // draw the text in, so none is returned.
    if (family.isEmpty()) return {QStringLiteral("<Mixed>"), std::nullopt};
    const QString typeface = this->typeface();
    const std::shared_ptr<KivFontManager> manager = KivFontManager::sharedInstance();
    // Without a typeface, or with one the manager does not have, the name is drawn in the default
    // font, but the text still says what the selection holds.
    const bool installed = manager && !typeface.isEmpty() && manager->fontExistsForFamilyName(family, typeface);
    const QString postscriptName = installed ? manager->postscriptNameForFamilyName(family, typeface)
                                             : KivFontManager::defaultPostscriptFontName();
    // A selection of several typefaces of one family has no typeface of its own.
    const QString text = typeface.isEmpty() ? family : QStringLiteral("%1 - %2").arg(family, typeface);
    std::optional<QFont> font = MVTextToolController::fontDrawing(text, postscriptName, points);
    // A second try for a font that gives no drawing for this text; the result can still be empty,
    // so callers have to check it.
    if (!font) font = MVTextToolController::fontDrawing(text, KivFontManager::defaultPostscriptFontName(), points);
    return {text, font};
}

void MVFontListHandler::configureList(MVArrayTableController* list) {
    fontController_ = list;
    if (!list) return;
    const QVariantList items = MVTextToolController::arrayTableItems();
    list->setTitle(fontsTitle(items.size()));
    list->setItems(items);
    list->setEditable(MVTextToolController::isArrayTableEditable(items));
    list->setSelectedUniqId(family());
    list->setImportExportBlock([this] { showImportMenu(); });
    list->importExportButton()->setText(QStringLiteral("Import"));
}

void MVFontListHandler::reloadList() {
    // Refreshes the rows and whether they can be edited, but not the font count in the title; that
    // is the work of updateNavigationBarTitle.
    if (!fontController_) return;
    const QVariantList items = MVTextToolController::arrayTableItems();
    fontController_->setItems(items);
    fontController_->setEditable(MVTextToolController::isArrayTableEditable(items));
}

void MVFontListHandler::updateNavigationBarTitle(const MVNavigationController* navigation) {
    if (!fontController_) return;
    fontController_->setTitle(fontsTitle(MVTextToolController::arrayTableItems().size()));
    // A typeface list pushed above the families keeps an empty title.
    if (navigation && navigation->topViewController() != fontController_)
        if (auto* top = dynamic_cast<MVArrayTableController*>(navigation->topViewController())) top->setTitle(QString());
}

void MVFontListHandler::didSelectItem(const QVariantMap& item, const QVariantList& parentItems) {
    // A parent item means that the pick came from a typeface list: the first parent is the family
    // and the item is the face. The family is written first because the tool takes a face of its
    // own with it, which the second write then replaces.
    if (!parentItems.isEmpty()) {
        write_(parentItems.first().toMap().value("title").toString(), std::nullopt);
        if (property2Name_) write_(item.value("title").toString(), property2Name_);
        return;
    }
    const QString family = item.value("title").toString();
    write_(family, std::nullopt);
    // The typeface list pushed next marks the face the tool took with the family.
    QVariantMap marked = item;
    MVTextToolController::updateSelectedItem(marked, family, typeface());
    // The chooser pushes the typeface list from its item after this call.
    if (marked != item && fontController_) fontController_->updateItem(marked);
}

void MVFontListHandler::didRequestDeleteItemId(const QString& uniqId, std::function<void()> done) {
    const std::shared_ptr<KivFontManager> manager = KivFontManager::sharedInstance();
    if (!manager || !manager->canDeleteFamily(uniqId)) return;
    QStringList files;
    // Several faces can share one file. Each path is taken once, as a second deletion of the same
    // file would fail and be reported as an error.
    for (const KivFontRecord& record : manager->getDictsForFamilyName(uniqId))
        if (!record.file.isEmpty() && !files.contains(record.file)) files << record.file;
    // The family leaves the font manager only once its files are gone: a file
    // that stays is reported, and the list shows what is left.
    struct Deletion {
        qsizetype remaining = 0;
        qsizetype deleted = 0;
        Error error;
    };
    // Shared because each file's callback holds its own copy of `finished`, and all of them have
    // to count on the same numbers until the last one is done.
    auto deletion = std::make_shared<Deletion>();
    deletion->remaining = files.size();
    const auto finished = [deletion, manager, uniqId, done = std::move(done)] {
        if (deletion->error) {
            KivRequestShowAlert(QStringLiteral("Font cannot be deleted"), deletion->error.localizedDescription());
            // Some files may be gone although the family stays: with three files and one failure,
            // deleted is 2, so the manager has to read the fonts again.
            if (deletion->deleted > 0) manager->refresh();
        } else {
            manager->deleteFamily(uniqId);
        }
        if (done) done();
    };
    // With no files there is no callback to bring the count down to zero, so the end is reached
    // directly.
    if (files.isEmpty()) return finished();
    for (const QString& file : files) {
        MVCoordinatedFileManager::defaultManager()->deleteFileAtURL(
            QUrl::fromLocalFile(file), [deletion, finished](const Error& error) {
                if (error) {
                    // Only the first error is kept, so several failures lead to one alert.
                    if (!deletion->error) deletion->error = error;
                } else {
                    ++deletion->deleted;
                }
                // The count was set to the full number of files before the loop, so even a
                // callback that runs at once cannot finish the deletion early.
                if (--deletion->remaining == 0) finished();
            });
    }
}

void MVFontListHandler::showImportMenu() {
    if (!fontController_) return;
    if (importMenu_) importMenu_->close();
    auto* menu = new QMenu(fontController_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu belongs to the list and can outlive this handler. The weak pointer expires with
    // alive_, and the entry then does nothing instead of using a dead `this`.
    const std::weak_ptr<int> alive = alive_;
    QObject::connect(menu->addAction(QStringLiteral("Import TTF/OTF font")), &QAction::triggered, menu,
                     [this, alive] {
                         if (alive.lock()) showFileDialog();
                     });
    menu->addAction(QStringLiteral("Cancel"));
    importMenu_ = menu;
    QToolButton* button = fontController_->importExportButton();
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void MVFontListHandler::showFileDialog() {
    // A dialog left from an earlier request is dropped, so that fileDialog_ covers the only one
    // that the destructor has to remove.
    if (fileDialog_) fileDialog_->deleteLater();
    auto* dialog = new QFileDialog(fontController_ ? fontController_->window() : nullptr, QStringLiteral("Import Font"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(KivFontManager::importNameFilter());
    const std::weak_ptr<int> alive = alive_;
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [this, alive](const QString& file) {
        if (alive.lock()) didPickDocumentAtURL(QUrl::fromLocalFile(file));
    });
    fileDialog_ = dialog;
    dialog->open();
}

void MVFontListHandler::didPickDocumentAtURL(const QUrl& url) {
    // Only an existing local file goes on to the import; a remote URL or a path that has vanished
    // ends in an alert.
    if (!url.isLocalFile() || !QFileInfo::exists(url.toLocalFile())) {
        KivRequestShowAlert(QStringLiteral("File cannot be downloaded"), QStringLiteral("Please try again later"));
        return;
    }
    // The work captures the URL but not `this`, so an import under way does not depend on the
    // handler. Both ways out, a missing manager and the import's completion, hide the progress
    // display, which would otherwise stay up.
    KivRequestShowProgress(QStringLiteral("Importing..."), QString(), KivProgressAlertKind::Activity, true, [url] {
        const std::shared_ptr<KivFontManager> manager = KivFontManager::sharedInstance();
        if (!manager) return KivRequestHideProgress();
        // A font that arrived reaches the list through the manager's change notice.
        manager->importFromURL(url, [](const Error& error) {
            KivRequestHideProgress();
            if (error) KivRequestShowAlert(QStringLiteral("Font cannot be imported"), error.localizedDescription());
        });
    });
}
