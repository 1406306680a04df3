#include "app/panels/text/MVFontPopUpButton.h"

#include "app/controls/MVArrayNavController.h"
#include "app/controls/MVArrayTableController.h"
#include "app/panels/text/MVTextToolController.h"
#include "app/shell/MVAppController.h"
#include "engine/properties/KivRequests.h"
#include "engine/properties/KivStringObject.h"
#include "engine/text/KivFontManager.h"
#include "foundation/MVCoordinatedFileManager.h"
#include "platform/NotificationCenter.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>

namespace {

QString fontsTitle(qsizetype count) { return QStringLiteral("%1 Fonts").arg(count); }

}  // namespace

MVFontPopUpButton::MVFontPopUpButton(QWidget* parent) : MVPopUpButton(parent) {
    setObjectName(QStringLiteral("fontPopUpButton"));
    NotificationCenter::defaultCenter()->addObserver(this, KivFontManager::FontListDidChangeNotification, nullptr,
                                                     [this](const Notification&) { fontListChanged(); });
}

MVFontPopUpButton::~MVFontPopUpButton() {
    NotificationCenter::defaultCenter()->removeObserver(this);
    if (popoverNavController_) popoverNavController_->deleteLater();
    if (fileDialog_) fileDialog_->deleteLater();
}

QString MVFontPopUpButton::boundString(const std::optional<QString>& objectName) const {
    const auto object = std::dynamic_pointer_cast<KivStringObject>(selectedObjectNamed(objectName));
    return object ? object->string : QString();
}

void MVFontPopUpButton::updateTitle() {
    const QString family = boundString(std::nullopt);
    if (family.isEmpty()) {
        updateTitleWithString(QStringLiteral("<Mixed>"));
        return;
    }
    const QString typeface = boundTypeface();
    const std::shared_ptr<KivFontManager> manager = KivFontManager::sharedInstance();
    const bool installed = manager && !typeface.isEmpty() && manager->fontExistsForFamilyName(family, typeface);
    const QString postscriptName = installed ? manager->postscriptNameForFamilyName(family, typeface)
                                             : KivFontManager::defaultPostscriptFontName();
    const QFont font = MVTextToolController::fontWithPostscriptName(postscriptName, bigFontSize_ ? 16 : 14);
    // A selection of several typefaces of one family has no typeface of its own.
    updateTitleWithString(typeface.isEmpty() ? family : QStringLiteral("%1 - %2").arg(family, typeface), &font);
}

void MVFontPopUpButton::updateNavigationBarTitle() {
    if (!fontController_) return;
    const QString text = fontsTitle(MVTextToolController::arrayTableItems().size());
    fontController_->setTitle(text);
    // A typeface list pushed above the families keeps an empty title.
    if (popoverNavController_ && popoverNavController_->topViewController() != fontController_)
        if (auto* top = dynamic_cast<MVArrayTableController*>(popoverNavController_->topViewController()))
            top->setTitle(QString());
}

void MVFontPopUpButton::buttonPressed() {
    MVAppController* app = MVAppController::sharedInstance();
    if (!app) return;
    // A second press closes the list.
    if (popoverNavController_ && app->dismissControllerIfVisible(popoverNavController_)) return;
    const QPointer<MVFontPopUpButton> self = this;
    app->dismissPopoverIfNecessary(false, [self](bool) {
        if (self) self->presentList();
    });
}

void MVFontPopUpButton::presentList() {
    MVAppController* app = MVAppController::sharedInstance();
    if (!app || !app->view()) return;
    const QVariantList items = MVTextToolController::arrayTableItems();
    if (popoverNavController_) popoverNavController_->deleteLater();
    auto* navigation = new MVArrayNavController(app->view());
    popoverNavController_ = navigation;
    fontController_ = navigation->rootChooser();
    if (keyboardAccessory_) {
        fontController_->setPopoverSize(QSizeF(320, 400));
    } else {
        fontController_->setPopoverSize(QSizeF(320, 600));
        fontController_->setUpdatePreferredContentSize(true);
    }
    navigation->setFixedSize(320, keyboardAccessory_ ? 400 : 600);
    fontController_->setDelegate(this);
    fontController_->setTitle(fontsTitle(items.size()));
    fontController_->setItems(items);
    fontController_->setEditable(MVTextToolController::isArrayTableEditable(items));
    fontController_->setSelectedUniqId(boundString(std::nullopt));
    fontController_->setImportExportBlock([this] { showImportMenu(); });
    fontController_->importExportButton()->setText(QStringLiteral("Import"));
    app->presentPanel(navigation, this);
}

void MVFontPopUpButton::didSelectItem(const QVariantMap& item, const QVariantList& parentItems) {
    if (!parentItems.isEmpty()) {
        const QString family = parentItems.first().toMap().value("title").toString();
        updateObject(std::make_shared<KivStringObject>(family), std::nullopt);
        if (property2Name_)
            updateObject(std::make_shared<KivStringObject>(item.value("title").toString()), property2Name_);
        return;
    }
    const QString family = item.value("title").toString();
    updateObject(std::make_shared<KivStringObject>(family), std::nullopt);
    // The typeface list pushed next marks the face the tool took with the family.
    QVariantMap marked = item;
    MVTextToolController::updateSelectedItem(marked, family, boundTypeface());
    // The chooser pushes the typeface list from its item after this call.
    if (marked != item && fontController_) fontController_->updateItem(marked);
}

void MVFontPopUpButton::didRequestDeleteItemId(const QString& uniqId) {
    const std::shared_ptr<KivFontManager> manager = KivFontManager::sharedInstance();
    if (!manager || !manager->canDeleteFamily(uniqId)) return;
    QStringList files;
    for (const KivFontRecord& record : manager->getDictsForFamilyName(uniqId))
        if (!record.file.isEmpty() && !files.contains(record.file)) files << record.file;
    // The family leaves the font manager only once its files are gone: a file
    // that stays is reported, and the list shows what is left.
    struct Deletion {
        qsizetype remaining = 0;
        qsizetype deleted = 0;
        Error error;
    };
    auto deletion = std::make_shared<Deletion>();
    deletion->remaining = files.size();
    const std::weak_ptr<int> alive = alive_;
    const auto finished = [this, alive, deletion, manager, uniqId] {
        if (deletion->error) {
            KivRequestShowAlert(QStringLiteral("Font cannot be deleted"), deletion->error.localizedDescription());
            if (deletion->deleted > 0) manager->refresh();
        } else {
            manager->deleteFamily(uniqId);
        }
        if (!alive.lock()) return;
        updateTitle();
        updateNavigationBarTitle();
    };
    if (files.isEmpty()) return finished();
    for (const QString& file : files) {
        MVCoordinatedFileManager::defaultManager()->deleteFileAtURL(
            QUrl::fromLocalFile(file), [deletion, finished](const Error& error) {
                if (error) {
                    if (!deletion->error) deletion->error = error;
                } else {
                    ++deletion->deleted;
                }
                if (--deletion->remaining == 0) finished();
            });
    }
}

void MVFontPopUpButton::showImportMenu() {
    if (!fontController_) return;
    if (importMenu_) importMenu_->close();
    auto* menu = new QMenu(fontController_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Import TTF/OTF font"), this, [this] { showFileDialog(); });
    menu->addAction(QStringLiteral("Cancel"));
    importMenu_ = menu;
    QToolButton* button = fontController_->importExportButton();
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void MVFontPopUpButton::showFileDialog() {
    if (fileDialog_) fileDialog_->deleteLater();
    auto* dialog = new QFileDialog(window(), QStringLiteral("Import Font"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(KivFontManager::importNameFilter());
    QObject::connect(dialog, &QFileDialog::fileSelected, this,
                     [this](const QString& file) { didPickDocumentAtURL(QUrl::fromLocalFile(file)); });
    fileDialog_ = dialog;
    dialog->open();
}

void MVFontPopUpButton::didPickDocumentAtURL(const QUrl& url) {
    if (!url.isLocalFile() || !QFileInfo::exists(url.toLocalFile())) {
        KivRequestShowAlert(QStringLiteral("File cannot be downloaded"), QStringLiteral("Please try again later"));
        return;
    }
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

void MVFontPopUpButton::fontListChanged() {
    if (!fontController_) return;
    const QVariantList items = MVTextToolController::arrayTableItems();
    fontController_->setItems(items);
    fontController_->setEditable(MVTextToolController::isArrayTableEditable(items));
    updateNavigationBarTitle();
}
