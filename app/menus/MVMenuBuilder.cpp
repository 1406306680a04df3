/*
 * Turns a property list into the main and helper menus and connects their rows to the program. The
 * tree is parsed first, then rows are found by title, or by position for the untitled buttons, and
 * given closures for action, enabled state and check mark. The closures look up the active
 * document when they run, so one binding serves whichever document is in front. Window commands
 * are then added to the rows' own actions, and rows still without an action are disabled last. A
 * title the property list does not contain is skipped quietly.
 */
#include "app/menus/MVMenuBuilder.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImage.h"
#include "app/documents/MVDocumentLayerPasteboard.h"
#include "app/documents/MVExportVideoController.h"
#include "app/documents/MVImagePickerPresenter.h"
#include "app/documents/MVPasteboardController.h"
#include "app/documents/MVPlayerViewController.h"
#include "app/documents/MVVideoExporter.h"
#include "app/documents/MVVideoManager.h"
#include "app/menus/MVDocumentMenuItemAction.h"
#include "app/menus/MVFilterCatalogue.h"
#include "app/menus/MVMenu.h"
#include "app/menus/MVMenuItem.h"
#include "app/menus/MVPropertyListReader.h"
#include "app/menus/MVRootMenu.h"
#include "app/menus/MVSubmenuItem.h"
#include "app/documents/MVDirectoryCoordinator.h"
#include "app/export/MVExportPresenter.h"
#include "app/export/MVSendToActivity.h"
#include "app/panels/features/MVFeaturePresenter.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVFAQViewController.h"
#include "app/shell/MVGetStartedViewController.h"
#include "app/shell/MVPreferencesViewController.h"
#include "app/shell/MVSettings.h"
#include "engine/adjustments/KivAdjustment2.h"
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivMerger.h"
#include "engine/presets/KivImage3Presets.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "foundation/NSURLFileSize.h"
#include "platform/UndoManager.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <QDebug>

#include <algorithm>
#include <array>

namespace {

// Asked anew at each use rather than captured, so a menu bound once follows the change of
// documents. It can be null, and the bindings below test for that before they use it.
std::shared_ptr<MVDocument> frontDocument() {
    return MVDocumentController::sharedDocumentController()->activeMVDocument();
}

std::shared_ptr<KivImage3> frontImage() { return MVDocumentController::sharedDocumentController()->activeKivImage(); }

// The program's window, which the export and print dialogs are modal over.
QWidget* presentingWindow() {
    // Evaluated when a command is chosen, because the main view may not exist yet while the menu
    // is built. Without a main view the active window serves as parent, and that may be null as
    // well.
    const MVAppController* app = MVAppController::sharedInstance();
    return app && app->view() ? app->view()->window() : QApplication::activeWindow();
}

// The image's own alpha, filled with white 0.8.
QPixmap recoloured(const QImage& image) {
    // SourceIn multiplies the fill by the alpha already in the picture, which needs a format with
    // an alpha channel. A pixel of alpha 0.5 becomes 0.8 grey at alpha 0.5, stored premultiplied
    // as 0.4, and a clear pixel stays clear. The picture's own colours are lost, so it serves as a
    // mask.
    QImage tinted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&tinted);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f));
    // The painter is ended before the image is converted, so that no painting is still active on
    // it when the pixmap is made.
    painter.end();
    return QPixmap::fromImage(tinted);
}

// An action and an enabled test that reach the active image, when there is one.
void bindToActiveImage(const std::shared_ptr<MVMenuItem>& item, void (KivImage3::*action)(),
                       bool (KivImage3::*enabled)() const) {
    if (!item) return;
    // The action tests for an image but does not ask the enabled test again. Commands that must be
    // refused when the menu's state is out of date go through bindGuarded instead.
    item->setAction([action] {
        if (const auto image = frontImage()) (image.get()->*action)();
    });
    item->setEnabledAccessorBlock([enabled] {
        const auto image = frontImage();
        return image && (image.get()->*enabled)();
    });
}

// A command on the active image with its enabled test; a guarded command asks
// the test again first, so a stale menu changes nothing.
void bindImageCommand(const std::shared_ptr<MVMenuItem>& item, std::function<void(KivImage3&)> action,
                      std::function<bool(const KivImage3&)> enabled, bool guarded = false) {
    // itemForName gives null for a title that is not in the menu. The binding helpers accept that
    // null, so callers can pass a lookup straight in and a shorter menu description still builds.
    if (!item) return;
    item->setAction([action, enabled, guarded] {
        const auto image = frontImage();
        // Three cases run the action: an unguarded command, a guarded one without a test, and a
        // guarded one whose test passes now. The test and the action get the same image, so the
        // active document cannot change between them.
        if (image && (!guarded || !enabled || enabled(*image))) action(*image);
    });
    // An empty test installs no accessor, which leaves the item's own enabled rule in force.
    // Installing one anyway would call an empty std::function and throw.
    if (enabled) {
        item->setEnabledAccessorBlock([enabled] {
            const auto image = frontImage();
            return image && enabled(*image);
        });
    }
}

// A guarded command on the active image that reaches its own test.
void bindGuarded(const std::shared_ptr<MVMenuItem>& item, void (KivImage3::*action)(),
                 bool (KivImage3::*enabled)() const) {
    // The member pointers are wrapped in lambdas because bindImageCommand takes callables on a
    // reference. The final true is what makes the action repeat the test.
    bindImageCommand(item, [action](KivImage3& image) { (image.*action)(); },
                     [enabled](const KivImage3& image) { return (image.*enabled)(); }, true);
}

// An action on the active image's selection, and a query of it (false without one).
MVMenuItem::Action onActiveSelection(void (KivImageSelect::*action)()) {
    return [action] {
        const auto image = frontImage();
        // Either the image or its selection can be absent, and both cases end as a silent no-op.
        // The local pointer keeps the selection alive for the length of the call.
        if (const auto select = image ? image->select() : nullptr) (select.get()->*action)();
    };
}
std::function<bool()> askActiveSelection(bool (KivImageSelect::*query)() const) {
    return [query] {
        const auto image = frontImage();
        const auto select = image ? image->select() : nullptr;
        // A null selection counts as false, so a row using this as its enabled test is greyed and
        // one using it as its check mark is unchecked.
        return select && (select.get()->*query)();
    };
}

// An action and an enabled test on the active image's selection.
void bindToActiveSelection(const std::shared_ptr<MVMenuItem>& item, void (KivImageSelect::*action)(),
                           bool (KivImageSelect::*enabled)() const) {
    if (!item) return;
    item->setAction(onActiveSelection(action));
    item->setEnabledAccessorBlock(askActiveSelection(enabled));
}

// A lock of the selected layers: checked while one of them has it on; the
// choice locks or unlocks them, one undo step for the menu's event.
void bindLock(const std::shared_ptr<MVMenuItem>& item, bool (KivMerger::*locked)() const,
              void (KivImage3::*toggle)(), bool (KivImage3::*enabled)() const) {
    if (!item) return;
    // Sets the action and the enabled test; the check mark is added separately below and plays no
    // part in whether the row can be chosen.
    bindGuarded(item, toggle, enabled);
    item->setCheckedAccessorBlock([locked] {
        const auto image = frontImage();
        if (!image) return false;
        // The selection is read each time the menu asks. With three selected layers of which one
        // is locked the row is checked; with none selected any_of gives false and it is unchecked.
        // Null entries are passed over.
        const auto selected = image->selectedLayers();
        return std::any_of(selected.begin(), selected.end(),
                           [locked](const auto& merger) { return merger && ((*merger).*locked)(); });
    });
}

// The five rotate and flip items under `parent`, bound in the order of their titles.
void bindFlipRotate(const MVMenu& main, const QString& parent, const std::array<void (KivImage3::*)(), 5>& actions,
                    bool (KivImage3::*enabled)() const) {
    // Position ties a title to its action: index 2 is the 180° turn in both arrays. Callers must
    // hand over all five actions in this order, since a shorter initializer would still compile
    // and leave null member pointers at the end.
    static const std::array<QString, 5> titles{QStringLiteral("Rotate 90° Right"), QStringLiteral("Rotate 90° Left"),
                                               QStringLiteral("Rotate 180°"), QStringLiteral("Flip Horizontal"),
                                               QStringLiteral("Flip Vertical")};
    for (std::size_t index = 0; index < titles.size(); ++index)
        bindToActiveImage(main.itemForName(titles[index], parent), actions[index], enabled);
}

// Starts the feature of the class on the active image with its dialog; the
// enabled test, when given, asks the active image.
void bindFeature(const std::shared_ptr<MVMenuItem>& item, const QString& className,
                 std::function<bool(const KivImage3&)> enabled = {}) {
    if (!item) return;
    // The image and the parent window are fetched when the row is chosen. The result of the start
    // is dropped, so a refusal is not reported from here.
    item->setAction([className] {
        (void)MVFeaturePresenter::shared()->startFeature(frontImage(), className, presentingWindow());
    });
    item->setEnabledAccessorBlock([enabled] {
        const auto image = frontImage();
        // An image that is already running a feature refuses another one, whatever the caller's
        // test says. With no test given, an open image that is not featuring is enough.
        return image && !image->isFeaturing() && (!enabled || enabled(*image));
    });
}

// An action on the active canvas, when there is one.
void bindToActiveCanvas(const std::shared_ptr<MVMenuItem>& item, const std::function<void(KivCanvas&)>& action) {
    if (!item) return;
    // No enabled test is installed here, so the action has to cope with the absence of a canvas
    // itself.
    item->setAction([action] {
        if (const auto canvas = MVDocumentController::sharedDocumentController()->activeCanvas()) action(*canvas);
    });
}

// A selection view mode: the action switches to it, the check mark shows it.
void bindToSelectionView(const std::shared_ptr<MVMenuItem>& item, void (KivImageSelect::*show)(),
                         bool (KivImageSelect::*visible)() const) {
    if (!item) return;
    item->setAction(onActiveSelection(show));
    // The current mode is asked from the selection on each showing, so the mark stays right when
    // the mode is changed by something other than this menu.
    item->setCheckedAccessorBlock(askActiveSelection(visible));
}

// Undo or Redo through the main view controller, enabled while the active
// document's undo manager has a step to take.
void bindUndoStep(const std::shared_ptr<MVMenuItem>& item, bool redo) {
    if (!item) return;
    // Both rows share this function, and the captured flag picks the direction. The step goes
    // through the same controller methods as the buttons they are named for, not straight to the
    // undo manager.
    item->setAction([redo] {
        MVAppController* app = MVAppController::sharedInstance();
        if (app && redo) app->redoButtonTapped();
        if (app && !redo) app->undoButtonTapped();
    });
    item->setEnabledAccessorBlock([redo] {
        const auto document = frontDocument();
        const auto manager = document ? document->undoManager() : nullptr;
        // The manager is looked up through the front document each time, so switching documents
        // switches which history greys the rows. No document or no manager counts as nothing to
        // undo.
        return manager && (redo ? manager->canRedo() : manager->canUndo());
    });
}


// The clipboard and the pictures folder, made when a command first needs them
// and kept as long as the menu.
struct PictureServices {
    MVPasteboardController pasteboard;
    std::unique_ptr<MVImagePickerPresenter> photos;

    MVImagePickerPresenter& photoPicker() {
        // The presenter is made on first use and takes the main view of that moment as its parent.
        // Later calls return the same presenter, even if the view has changed since.
        if (!photos) {
            const MVAppController* app = MVAppController::sharedInstance();
            photos = std::make_unique<MVImagePickerPresenter>(app ? app->view() : nullptr);
        }
        return *photos;
    }
};

// The flattened picture of the active document, or a null image.
QImage activeFlattenedImage() {
    const auto image = frontImage();
    // A null image is the sign for no document, and the export commands test for it before they
    // open a dialog or touch the clipboard.
    return image ? image->getOSImageWithMaxSize(image->size(), 1) : QImage();
}

// New From Photos/Clipboard, Add Layer From Photos/Clipboard, To Photos, To
// Clipboard, and copying layers between documents.
void bindPictureCommands(const MVMenu& main) {
    // Each closure below that needs the services holds a share of this one object. They all use
    // the same clipboard controller and the same photo picker, which live until the last of those
    // closures is dropped.
    const auto services = std::make_shared<PictureServices>();
    const auto documentOpen = [] { return frontDocument() != nullptr; };
    const auto fromClipboard = [services] { return services->pasteboard.canCopyFromPasteboard(); };
    // The menu is captured by reference, which is sound because this helper is called just within
    // this function. The actions handed to it outlive the function and so capture their services
    // by value.
    const auto bind = [&main](const QString& title, std::function<void()> action, std::function<bool()> enabled,
                              bool withoutDocument) {
        const auto item = main.itemForName(title);
        // Unlike the helpers above, this one sets all three things together: action, enabled test
        // and whether the row can be used with no document open.
        if (!item) return;
        item->setAction(std::move(action));
        item->setEnabledAccessorBlock(std::move(enabled));
        item->setEnabledWithoutActiveDocument(withoutDocument);
    };
    bind(QStringLiteral("New From Photos..."), [services] { services->photoPicker().presentPhotoPickerInMode(0); },
         [] { return true; }, true);
    bind(QStringLiteral("New From Clipboard"), [services] { services->pasteboard.copyImageAsDocumentFromPasteboard(); },
         fromClipboard, true);
    bind(QStringLiteral("Add Layer From Photos..."),
         [services] {
             // The document is tested again at the moment of choice, because it may have closed
             // since the enabled test was answered.
             if (frontDocument()) services->photoPicker().presentPhotoPickerInMode(1);
         },
         documentOpen, false);
    // Two conditions apply here: a document to receive the layer and a usable clipboard. The
    // document is tested first, so with none open the clipboard is not asked at all.
    bind(QStringLiteral("Add Layer From Clipboard"), [services] { services->pasteboard.copyImageAsLayerFromPasteboard(); },
         [fromClipboard] { return frontDocument() && fromClipboard(); }, false);
    // The exports run only with a document to flatten.
    const auto toPhotos = [services](unsigned mode) {
        // This returns an action instead of running one: toPhotos is called at binding time with
        // the format, and the picture is flattened later, when the row is chosen.
        return [services, mode] {
            // The picture lives just for the if statement. When there is nothing to flatten no
            // picker opens.
            if (const QImage picture = activeFlattenedImage(); !picture.isNull())
                services->photoPicker().presentExportPhotoPicker(picture, mode);
        };
    };
    bind(QStringLiteral("To Photos (PNG)"), toPhotos(MVImagePickerPresenter::ExportPNG), documentOpen, false);
    bind(QStringLiteral("To Photos (JPEG)"), toPhotos(MVImagePickerPresenter::ExportJPEG), documentOpen, false);
    bind(QStringLiteral("To Clipboard"),
         [services] {
             if (const QImage picture = activeFlattenedImage(); !picture.isNull())
                 services->pasteboard.copyImageToPasteboard(picture);
         },
         documentOpen, false);

    // The picture made into a preset of its library; a picture that cannot be
    // taken says so instead of leaving the library as it was without a word.
    const auto toPreset = [](const QString& kind, auto make) {
        // The outer lambda fixes the library's name and the function that makes the preset; the
        // inner one is the action. No open document ends it silently, while a failure raises an
        // alert: kind "Brush Stamp" reads "The picture could not be made into a brush stamp."
        return [kind, make] {
            const auto image = frontImage();
            if (image && !make(*image))
                KivRequestShowAlert(kind, QStringLiteral("The picture could not be made into a %1.").arg(kind.toLower()));
        };
    };
    // The bool conversion reduces whatever the preset call returns to success or failure, so one
    // toPreset serves the four kinds. A new kind needs the same conversion or a result that can be
    // tested directly.
    bind(QStringLiteral("Add Pattern"),
         toPreset(QStringLiteral("Pattern"), [](KivImage3& image) { return bool(KivImage3Presets::addRGBAPatternPreset(image)); }),
         documentOpen, false);
    bind(QStringLiteral("Add Grayscale Pattern"),
         toPreset(QStringLiteral("Pattern"), [](KivImage3& image) { return bool(KivImage3Presets::addBWPatternPreset(image)); }),
         documentOpen, false);
    bind(QStringLiteral("Add Brush Stamp"),
         toPreset(QStringLiteral("Brush Stamp"), [](KivImage3& image) { return bool(KivImage3Presets::addBWImagePreset(image)); }),
         documentOpen, false);
    bind(QStringLiteral("Add Brush"),
         toPreset(QStringLiteral("Brush"), [](KivImage3& image) { return bool(KivImage3Presets::addBrushPreset(image)); }),
         documentOpen, false);

    // The two layer rows are retitled for the selection each time the menu asks whether they are enabled.
    const auto layers = [] { return MVDocumentController::sharedDocumentController()->layerPasteboard(); };
    // The row is found by its first title and held by pointer afterwards. Since the enabled test
    // changes that title, a later lookup for "Copy Layers" may find nothing, so lookups by the
    // original title belong in the build, before the menu is shown.
    if (const auto copy = main.itemForName(QStringLiteral("Copy Layers"))) {
        // The accessor is stored in the item it retitles. A shared pointer in the closure would
        // make the item own itself and keep it from being freed.
        const std::weak_ptr<MVMenuItem> weak = copy;
        copy->setAction([layers] { layers()->copySelectedLayers(); });
        copy->setEnabledAccessorBlock([layers, weak] {
            if (const auto shown = weak.lock()) shown->setTitle(layers()->copyMenuTitle());
            return layers()->canCopySelectedLayers();
        });
    }
    if (const auto paste = main.itemForName(QStringLiteral("Paste Layers"))) {
        const std::weak_ptr<MVMenuItem> weak = paste;
        paste->setAction([layers] { layers()->pasteLayers(); });
        paste->setEnabledAccessorBlock([layers, weak] {
            if (const auto shown = weak.lock()) shown->setTitle(layers()->pasteMenuTitle());
            // The title is refreshed even when the answer is false, so a greyed row also shows the
            // current wording. Pasting needs a document to receive the layers, which is why the
            // test goes beyond what the layer clipboard reports.
            return frontDocument() && layers()->canPasteLayers();
        });
    }
}

}  // namespace

MVMenuBuilder::MVMenuBuilder(const QString& propertyListName) {
    // Reads the description from the program's resources; the name "main", for instance, would
    // give :/menus/main.plist. A failed read leaves the root as it was, and a root without the two
    // menu keys makes build() produce a root menu whose main and helper are null.
    std::optional<QVariantMap> root = MVPropertyListReader::dictionaryWithContentsOfFile(
        QStringLiteral(":/menus/%1.plist").arg(propertyListName), &readError_);
    if (root) propertyListRoot_ = std::move(*root);
}

MVMenuBuilder::MVMenuBuilder(QVariantMap propertyListRoot) : propertyListRoot_(std::move(propertyListRoot)) {}

void MVMenuBuilder::setWindowCommand(const QString& title, Action action, bool withoutDocument) {
    // Stores the command without binding it, so it takes effect at the next build(). A second call
    // with the same title replaces the first, including its flag.
    windowCommands_[title] = WindowCommand{std::move(action), withoutDocument};
}

std::shared_ptr<MVRootMenu> MVMenuBuilder::build() {
    // The order of these steps matters. Window commands wrap the actions bound before them, and
    // the disabling pass judges a row by whether it has an action, so it must come after both. Run
    // earlier, it would switch off rows that are bound a moment later.
    rootMenu_ = buildRootMenuFromPropertyListRoot(propertyListRoot_);
    bindActionsForMenu(*rootMenu_);
    bindWindowCommands(*rootMenu_);
    // The two trees are walked separately and each may be absent. The result, whether the tree
    // holds anything to run, matters within the recursion and not at the top.
    if (rootMenu_->main()) (void)disableUnboundItems(*rootMenu_->main());
    if (rootMenu_->helper()) (void)disableUnboundItems(*rootMenu_->helper());
    return rootMenu_;
}

// --- Parsing ------------------------------------------------------------------------------

std::shared_ptr<MVRootMenu> MVMenuBuilder::buildRootMenuFromPropertyListRoot(const QVariantMap& root) const {
    // The two keys are independent: a description with just one of them gives a root menu with the
    // other side null, and the binding steps test for that.
    return MVRootMenu::initWithMainMenu(buildMenuFromDictionary(root.value(QStringLiteral("Main Menu"))),
                                        buildMenuFromDictionary(root.value(QStringLiteral("Helper Menu"))));
}

std::shared_ptr<MVMenu> MVMenuBuilder::buildMenuFromDictionary(const QVariant& dictionary) const {
    // A value of any other type, an absent key included, gives null. menuItemFromDictionary relies
    // on this to tell a plain row from one with a submenu.
    if (dictionary.typeId() != QMetaType::QVariantMap) return nullptr;
    // A dictionary without "Items" gives an empty menu, not null, so its row still becomes a
    // submenu item. The disabling pass later greys it because nothing in it can run.
    return MVMenu::initWithItems(itemsForArray(dictionary.toMap().value(QStringLiteral("Items")).toList()));
}

std::vector<std::shared_ptr<MVMenuItem>> MVMenuBuilder::itemsForArray(const QVariantList& array) const {
    std::vector<std::shared_ptr<MVMenuItem>> items;
    items.reserve(static_cast<std::size_t>(array.size()));
    // The order of the property list is kept one to one, separators included, because
    // bindPanelButtons finds its buttons by position. An element that is not a dictionary turns
    // into an empty map and so into a row with an empty title, which keeps the positions of its
    // neighbours.
    for (const QVariant& element : array) items.push_back(menuItemFromDictionary(element.toMap()));
    return items;
}

std::shared_ptr<MVMenuItem> MVMenuBuilder::menuItemFromDictionary(const QVariantMap& dictionary) const {
    // The separator flag is tested first and wins over the other keys, so a title or submenu in
    // the same dictionary is ignored.
    if (dictionary.value(QStringLiteral("Separator")).toBool()) return MVMenuItem::separator();
    const QString title = dictionary.value(QStringLiteral("Title")).toString();
    std::shared_ptr<MVMenuItem> item;
    // This is where the parsing recurses: the whole submenu is built and linked before the item
    // that will hold it exists. The parent links are set later, when the enclosing list of items
    // becomes a menu.
    if (std::shared_ptr<MVMenu> submenu = buildMenuFromDictionary(dictionary.value(QStringLiteral("Submenu")))) {
        item = std::make_shared<MVSubmenuItem>(title, std::move(submenu));
    } else {
        item = std::make_shared<MVMenuItem>(title);
    }
    // One name serves as both picture and accessibility identifier. The identifier is set even if
    // the picture file cannot be loaded, so the item can still be found by it.
    if (dictionary.contains(QStringLiteral("Image Name"))) {
        const QString name = dictionary.value(QStringLiteral("Image Name")).toString();
        item->setImage(imageNamed(name));
        item->setAccessibilityIdentifier(name);
    }
    return item;
}

bool MVMenuBuilder::keepsImageColours(const QString& imageName) {
    // Names are compared exactly, case included. The pencil button loads its picture untinted when
    // it is tapped, so a pencil picture taken off this list would start out tinted grey and change
    // colour at the first tap.
    return imageName == QStringLiteral("menuFullscreen") || imageName == QStringLiteral("menuLayers") ||
           imageName == QStringLiteral("menuPencilMode1") || imageName == QStringLiteral("menuPencilMode2");
}

QIcon MVMenuBuilder::imageNamed(const QString& name) const {
    const QImage image(QStringLiteral("%1/%2.png").arg(imageFolder_, name));
    // A file that cannot be read gives an empty icon, and the row is shown without a picture
    // rather than being dropped.
    if (image.isNull()) return {};
    return keepsImageColours(name) ? QIcon(QPixmap::fromImage(image)) : QIcon(recoloured(image));
}

// --- Bindings -----------------------------------------------------------------------------

void MVMenuBuilder::bindActionsForMenu(const MVRootMenu& root) const {
    // A null main menu skips this block but not the calls after it: bindPanelButtons also serves
    // the helper menu, and the other functions test the main menu for themselves.
    const std::shared_ptr<MVMenu> main = root.main();
    if (main) {
        const auto documentOpen = [] { return frontDocument() != nullptr; };
        // Two selection submenus also have a row called "New". This lookup names no parent, so it
        // relies on the wanted item coming first in the depth-first walk; moving the menus in the
        // property list can change which item is found.
        if (const auto newMenu = main->itemForName(QStringLiteral("New"))) newMenu->setEnabledWithoutActiveDocument(true);
        if (const auto empty = main->itemForName(QStringLiteral("New Empty..."))) {
            empty->setAction([] {
                if (MVAppController* app = MVAppController::sharedInstance()) app->showNewImageController();
            });
            // Rows that create or open something have to stay usable on an empty window, so they
            // are marked as not needing a document. Rows that act on a document carry an enabled
            // test instead.
            empty->setEnabledWithoutActiveDocument(true);
        }
        if (const auto fromFile = main->itemForName(QStringLiteral("New From File..."))) {
            fromFile->setAction([] {
                // The argument separates the two uses of the same picker: 0 here for a new
                // document, 1 in the Layers menu for a layer in the open one.
                if (MVAppController* app = MVAppController::sharedInstance()) app->presentImportDocumentPicker(0);
            });
            fromFile->setEnabledWithoutActiveDocument(true);
        }
        if (const auto save = main->itemForName(QStringLiteral("Save"))) {
            save->setAction([] { MVDocumentMenuItemAction::saveDocument(frontDocument()); });
            save->setEnabledAccessorBlock(documentOpen);
        }
        if (const auto close = main->itemForName(QStringLiteral("Close"))) {
            close->setAction([] { MVDocumentMenuItemAction::closeDocument(frontDocument()); });
            close->setEnabledAccessorBlock(documentOpen);
        }
        if (const auto exportItem = main->itemForName(QStringLiteral("Export..."))) {
            exportItem->setAction([] { (void)MVExportPresenter::presentExport(presentingWindow()); });
            exportItem->setEnabledAccessorBlock(documentOpen);
        }
        if (const auto print = main->itemForName(QStringLiteral("Print..."))) {
            print->setAction([] { (void)MVExportPresenter::presentPrint(presentingWindow()); });
            print->setEnabledAccessorBlock(documentOpen);
        }
        if (const auto currentSize = main->itemForName(QStringLiteral("New Empty In Current Size"))) {
            currentSize->setAction([] {
                // The directory is asked for when the row is chosen, so the new document lands in
                // the folder current at that moment. No enabled test is set, which leaves the row
                // to the item's default rule.
                MVDocumentController::sharedDocumentController()->openAndShowDocumentInCurrentSizeInDirectory(
                    MVDirectoryCoordinator::sharedCoordinator()->currentDocumentsDirectory());
            });
        }
        if (const auto information = main->itemForName(QStringLiteral("Information"))) {
            information->setAction([] {
                const auto document = frontDocument();
                // The image is tested in the action as well as in the enabled test, so the alert
                // does not open on a document that has no picture yet.
                if (document && document->image()) KivRequestShowAlert(informationTitle(*document), informationMessage(*document));
            });
            information->setEnabledAccessorBlock([] {
                const auto document = frontDocument();
                return document && document->image();
            });
        }
        // Shared by Play Video and Export Video, so the two rows are enabled together. The
        // recording is looked up by the document's runtime identifier.
        const auto videoRecorded = [] {
            const auto document = frontDocument();
            return document && MVVideoManager::videoRecorded(document->runtimeIdentifier());
        };
        if (const auto play = main->itemForName(QStringLiteral("Play Video"))) {
            play->setAction([] { MVPlayerViewController::playVideo(frontDocument(), presentingWindow()); });
            play->setEnabledAccessorBlock(videoRecorded);
        }
        if (const auto exportVideo = main->itemForName(QStringLiteral("Export Video"))) {
            exportVideo->setAction([] {
                // The exported movie's share step: "Send To" copies it where the user picks.
                const auto share = [](const QUrl& movie, std::function<void()> finished) {
                    auto activity = std::make_shared<MVSendToActivity>(movie, presentingWindow());
                    // The save dialog's connections keep the activity until the dialog goes.
                    activity->performActivity([activity, finished](bool, const QString& error) {
                        // The error is shown first, then the caller is told that the step is over.
                        // That second call is made with or without an error, so a waiting dialog
                        // is not left hanging after a failed copy.
                        if (!error.isEmpty()) KivRequestShowAlert(MVVideoExporter::ExportErrorTitle, error);
                        if (finished) finished();
                    });
                };
                // The dialog is shown without blocking, so this action returns while it is still
                // open. Nothing here keeps a pointer to it; the delete-on-close attribute is what
                // frees it.
                auto* dialog = new MVExportVideoController(share, presentingWindow());
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                dialog->show();
            });
            exportVideo->setEnabledAccessorBlock(videoRecorded);
        }
        // The libraries open through the panels the main view registers under these names.
        for (const auto& [title, panel] : {std::pair{"Stamps...", "stampsLibrary"}, std::pair{"Patterns...", "patternsLibrary"},
                                           std::pair{"Gradients...", "gradientsLibrary"}}) {
            // The pairs hold plain character pointers, turned into QString for the lookup and
            // again in the capture below. The action therefore owns its panel name and does not
            // depend on the loop variables.
            if (const auto library = main->itemForName(QString::fromLatin1(title))) {
                library->setAction([identifier = QString::fromLatin1(panel)] {
                    if (MVAppController* app = MVAppController::sharedInstance()) app->showPresetLibrary(identifier);
                });
                library->setEnabledWithoutActiveDocument(true);
            }
        }
        if (const auto about = main->itemForName(QStringLiteral("About"))) {
            about->setAction([] { KivRequestShowAlert(aboutTitle(), aboutMessage()); });
            about->setEnabledWithoutActiveDocument(true);
        }
        // The help pages are made anew at each opening; the preferences come to the front when open.
        if (const auto getStarted = main->itemForName(QStringLiteral("Get Started"))) {
            getStarted->setAction([] { (new MVGetStartedViewController(presentingWindow()))->show(); });
            getStarted->setEnabledWithoutActiveDocument(true);
        }
        if (const auto faq = main->itemForName(QStringLiteral("FAQ"))) {
            faq->setAction([] { (new MVFAQViewController(presentingWindow()))->show(); });
            faq->setEnabledWithoutActiveDocument(true);
        }
        if (const auto preferences = main->itemForName(QStringLiteral("Preferences"))) {
            preferences->setAction([] { (void)MVPreferencesViewController::present(presentingWindow()); });
            preferences->setEnabledWithoutActiveDocument(true);
        }
        // Enabled state for these two comes from the document's history, while the action goes
        // through the controller; the flag must match the title in both.
        bindUndoStep(main->itemForName(QStringLiteral("Undo")), false);
        bindUndoStep(main->itemForName(QStringLiteral("Redo")), true);
        bindPictureCommands(*main);
    }
    // These calls bind separate sets of rows. They must all come before bindWindowCommands, which
    // reads the action a row already has in order to keep it.
    bindPanelButtons(root);
    bindActionsForEditMenu(root);
    bindActionsForImageMenu(root);
    bindActionsForLayersMenu(root);
    bindActionsForSelectMenu(root);
    bindActionsForViewMenu(root);
    bindActionsForFiltersMenu(root);
    bindActionsForAdjustMenu(root);
}

void MVMenuBuilder::bindActionsForEditMenu(const MVRootMenu& root) const {
    const std::shared_ptr<MVMenu> main = root.main();
    if (!main) return;
    bindToActiveImage(main->itemForName(QStringLiteral("Cut")), &KivImage3::editCut, &KivImage3::editCanCut);
    // Copy and Paste are looked up under Edit by name, so that a row with the same short title in
    // another menu is not bound in their place.
    bindToActiveImage(main->itemForName(QStringLiteral("Copy"), QStringLiteral("Edit")), &KivImage3::editCopy,
                      &KivImage3::editCanCopy);
    bindToActiveImage(main->itemForName(QStringLiteral("Copy Merged")), &KivImage3::editCopyMerged,
                      &KivImage3::editCanCopyMerged);
    bindToActiveImage(main->itemForName(QStringLiteral("Paste"), QStringLiteral("Edit")), &KivImage3::editPaste,
                      &KivImage3::editCanPaste);
    // The untrimmed commands share the enabled tests of the trimmed ones: what can be copied does
    // not depend on the trimming, just the way it is copied.
    bindToActiveImage(main->itemForName(QStringLiteral("Copy Without Trim")), &KivImage3::editCopyUntrimmed,
                      &KivImage3::editCanCopy);
    bindToActiveImage(main->itemForName(QStringLiteral("Copy Merged Without Trim")),
                      &KivImage3::editCopyUntrimmedMerged, &KivImage3::editCanCopyMerged);
    bindToActiveImage(main->itemForName(QStringLiteral("Clear")), &KivImage3::editClear, &KivImage3::editCanClear);
    bindToActiveImage(main->itemForName(QStringLiteral("Transform...")), &KivImage3::editTransform,
                      &KivImage3::editCanTransform);
    // The same five titles occur in three submenus. This parent title leads to the edit
    // transforms; "Flip/Rotate Image" and "Flip/Rotate Selection" lead to those of the image and
    // of the selection.
    bindFlipRotate(*main, QStringLiteral("Flip/Rotate"),
                   {&KivImage3::editTransformRotate90Right, &KivImage3::editTransformRotate90Left,
                    &KivImage3::editTransformRotate180, &KivImage3::editTransformFlipHorizontal,
                    &KivImage3::editTransformFlipVertical},
                   &KivImage3::editCanTransform);
    // The fill commands down to 50% gray share one test, so they are enabled and greyed together.
    bindToActiveImage(main->itemForName(QStringLiteral("Color Fill...")), &KivImage3::editFill, &KivImage3::editCanFill);
    bindToActiveImage(main->itemForName(QStringLiteral("Pattern Fill...")), &KivImage3::editPatternFill,
                      &KivImage3::editCanFill);
    bindToActiveImage(main->itemForName(QStringLiteral("Fill With White")), &KivImage3::editFillWithWhite,
                      &KivImage3::editCanFill);
    bindToActiveImage(main->itemForName(QStringLiteral("Fill With Black")), &KivImage3::editFillWithBlack,
                      &KivImage3::editCanFill);
    bindToActiveImage(main->itemForName(QStringLiteral("Fill With 50% Gray")), &KivImage3::editFillWithGray,
                      &KivImage3::editCanFill);
    // Inpaint starts its filter as the Filters menu does, behind the filter's progress alert.
    KivImage3::setFilterStarter([](const QString& className) {
        // The starter is a static hook on the image class, set as a side effect of binding this
        // menu. It captures nothing, so it stays valid after the builder is gone, and a further
        // build simply sets it again. Inpaint relies on it to start its filter.
        if (MVAppController* app = MVAppController::sharedInstance()) app->startFilter(frontImage(), className);
    });
    bindToActiveImage(main->itemForName(QStringLiteral("Inpaint")), &KivImage3::editInpaint, &KivImage3::editCanInpaint);
}

void MVMenuBuilder::bindActionsForImageMenu(const MVRootMenu& root) const {
    const std::shared_ptr<MVMenu> main = root.main();
    if (!main) return;
    // The three trim rows differ in the colour they trim by and share one enabled test.
    bindToActiveImage(main->itemForName(QStringLiteral("Transparent Pixels")), &KivImage3::imageTrimTransparent,
                      &KivImage3::imageCanTrim);
    bindToActiveImage(main->itemForName(QStringLiteral("Top Left Pixel Color")), &KivImage3::imageTrimTopLeft,
                      &KivImage3::imageCanTrim);
    bindToActiveImage(main->itemForName(QStringLiteral("Bottom Right Pixel Color")), &KivImage3::imageTrimBottomRight,
                      &KivImage3::imageCanTrim);
    // "Reveal All" is also a mask command and "Crop To Selection" also a layer command. The parent
    // title keeps these two bindings on the Image menu.
    const QString image = QStringLiteral("Image");
    bindToActiveImage(main->itemForName(QStringLiteral("Reveal All"), image), &KivImage3::imageRevealAll,
                      &KivImage3::imageCanRevealAll);
    bindToActiveImage(main->itemForName(QStringLiteral("Crop To Selection"), image), &KivImage3::imageCropToSelection,
                      &KivImage3::imageCanCropToSelection);
    // The feature is named by its class as text and started through the presenter with its dialog.
    // The test given here is asked after bindFeature has made sure that no feature is running on
    // the image.
    bindFeature(main->itemForName(QStringLiteral("Resize Image...")), QStringLiteral("KivResizeImageFeature"),
                [](const KivImage3& document) { return document.imageCanResizeImage(); });
    bindFeature(main->itemForName(QStringLiteral("Resize Canvas...")), QStringLiteral("KivResizeCanvasFeature"),
                [](const KivImage3& document) { return document.imageCanResizeCanvas(); });
    bindFlipRotate(*main, QStringLiteral("Flip/Rotate Image"),
                   {&KivImage3::imageTransformRotate90Right, &KivImage3::imageTransformRotate90Left,
                    &KivImage3::imageTransformRotate180, &KivImage3::imageTransformFlipHorizontal,
                    &KivImage3::imageTransformFlipVertical},
                   &KivImage3::imageCanTransform);
}

void MVMenuBuilder::bindActionsForSelectMenu(const MVRootMenu& root) const {
    const std::shared_ptr<MVMenu> main = root.main();
    if (!main) return;
    using S = KivImageSelect;
    // These titles are looked up without a parent, so they have to be the first of their name in
    // the depth-first walk.
    bindToActiveSelection(main->itemForName(QStringLiteral("All")), &S::selectAll, &S::canSelectAll);
    bindToActiveSelection(main->itemForName(QStringLiteral("Deselect")), &S::deselect, &S::canDeselect);
    bindToActiveSelection(main->itemForName(QStringLiteral("Reselect")), &S::reselect, &S::canReselect);
    // An adjustment of the same title sits in the Adjust menu.
    bindToActiveSelection(main->itemForName(QStringLiteral("Invert"), QStringLiteral("Select")), &S::invert,
                          &S::canInvert);
    // These three arrays run in parallel: index 2 means Subtract in the titles, the layer actions
    // and the merged actions. An entry added or moved in one has to be matched in the other two.
    const std::array<QString, 4> combines{QStringLiteral("New"), QStringLiteral("Add"), QStringLiteral("Subtract"),
                                          QStringLiteral("Intersect")};
    const std::array<void (S::*)(), 4> layerAlpha{&S::alphaToSelectionNew, &S::alphaToSelectionAdd,
                                                  &S::alphaToSelectionSubtract, &S::alphaToSelectionIntersect};
    const std::array<void (S::*)(), 4> mergedAlpha{&S::mergedAlphaToSelectionNew, &S::mergedAlphaToSelectionAdd,
                                                   &S::mergedAlphaToSelectionSubtract,
                                                   &S::mergedAlphaToSelectionIntersect};
    // Four titles bind eight rows, since each occurs in both alpha submenus. The parent title is
    // what keeps the layer version apart from the merged one.
    for (std::size_t index = 0; index < combines.size(); ++index) {
        bindToActiveSelection(main->itemForName(combines[index], QStringLiteral("Alpha To Selection")),
                              layerAlpha[index], &S::canAlphaToSelection);
        bindToActiveSelection(main->itemForName(combines[index], QStringLiteral("Merged Alpha To Selection")),
                              mergedAlpha[index], &S::canMergedAlphaToSelection);
    }
    bindToActiveSelection(main->itemForName(QStringLiteral("Transform Selection...")), &S::transform,
                          &S::canChangeSelection);
    // The titles repeat those in bindFlipRotate, which cannot be used here because it takes member
    // functions of the image and these belong to the selection. A renamed row has to be changed in
    // both places.
    static const std::array<QString, 5> turns{QStringLiteral("Rotate 90° Right"), QStringLiteral("Rotate 90° Left"),
                                              QStringLiteral("Rotate 180°"), QStringLiteral("Flip Horizontal"),
                                              QStringLiteral("Flip Vertical")};
    const std::array<void (S::*)(), 5> turnActions{&S::transformRotate90Right, &S::transformRotate90Left,
                                                   &S::transformRotate180, &S::transformFlipHorizontal,
                                                   &S::transformFlipVertical};
    for (std::size_t index = 0; index < turns.size(); ++index)
        bindToActiveSelection(main->itemForName(turns[index], QStringLiteral("Flip/Rotate Selection")),
                              turnActions[index], &S::canChangeSelection);
    bindToActiveSelection(main->itemForName(QStringLiteral("Hard Edges")), &S::sharpen, &S::canChangeSelection);
    // Each title is paired with the feature class it starts. The rows are looked up under Modify,
    // so a title such as "Blur..." cannot pick up a filter row instead.
    const std::pair<const char*, const char*> modifications[] = {
        {"Expand...", "KivExpandSelectionFeature"}, {"Contract...", "KivContractSelectionFeature"},
        {"Smooth...", "KivSmoothSelectionFeature"}, {"Border...", "KivBorderSelectionFeature"},
        {"Blur...", "KivBlurSelectionFeature"},
    };
    // The selection is tested for null before it is asked, since an open image need not have one.
    // The test takes no captures, so the loop's names are not needed after the binding.
    for (const auto& [title, className] : modifications)
        bindFeature(main->itemForName(QString::fromUtf8(title), QStringLiteral("Modify")), QString::fromUtf8(className),
                    [](const KivImage3& document) { return document.select() && document.select()->canChangeSelection(); });
}

void MVMenuBuilder::bindActionsForLayersMenu(const MVRootMenu& root) const {
    const std::shared_ptr<MVMenu> main = root.main();
    if (!main) return;
    // An empty parent means a search of the whole main menu for the first match; a given parent
    // limits the search to rows whose parent item has that title. The lambda is used just while
    // binding, so capturing the menu by reference is enough.
    const auto item = [&main](const char* title, const QString& parent = {}) {
        return parent.isEmpty() ? main->itemForName(QString::fromUtf8(title))
                                : main->itemForName(QString::fromUtf8(title), parent);
    };
    // The braces pass no enabled test, since adding a layer or a group needs nothing but an image.
    // The action still does nothing without one.
    bindImageCommand(item("Add Empty Layer"), [](KivImage3& image) { (void)image.addEmptyLayer(); }, {});
    bindImageCommand(item("Add Group"), [](KivImage3& image) { (void)image.addLayersGroup(false); }, {});
    if (const auto fromFile = item("Add Layer From File...")) {
        fromFile->setAction([] {
            MVAppController* app = MVAppController::sharedInstance();
            // This row has no enabled test of its own, so the action checks for a document before
            // it opens the picker in layer mode.
            if (app && frontDocument()) app->presentImportDocumentPicker(1);
        });
    }
    // The same test serves the rows that work on selected layers. They are not guarded: it greys
    // the row, and the image is left to deal with an empty selection when the action runs.
    const auto selected = [](const KivImage3& image) { return image.hasSelectedLayers(); };
    bindImageCommand(item("Duplicate"), [](KivImage3& image) { image.duplicateSelectedLayers(); }, selected);
    bindImageCommand(item("Delete"), [](KivImage3& image) { image.deleteSelectedLayers(); }, selected);
    bindImageCommand(
        item("Duplicate as New Document"),
        [](KivImage3& image) {
            // The copy becomes a document of its own in the current folder. When no copy could be
            // made the action ends here, before anything is opened.
            const auto copy = image.duplicateSelectedLayersToNewImage();
            if (!copy) return;
            MVDocumentController::sharedDocumentController()->openDocumentWithKivImage(
                copy, MVDirectoryCoordinator::sharedCoordinator()->currentDocumentsDirectory(), QString(),
                [](const std::shared_ptr<MVDocument>& document) {
                    // The controller is looked up inside the callback, not captured, so the
                    // callback stays valid whenever it runs. A null document means opening failed,
                    // and nothing is shown.
                    MVAppController* app = MVAppController::sharedInstance();
                    if (app && document) app->showDocument(document);
                });
        },
        selected);
    // The parent matters most for "Reveal All", which also stands in the Image menu, where it acts
    // on the canvas and not on a mask.
    const QString mask = QStringLiteral("Add Mask");
    bindToActiveImage(item("Reveal All", mask), &KivImage3::maskRevealAll, &KivImage3::canMaskRevealAll);
    bindToActiveImage(item("Hide All", mask), &KivImage3::maskHideAll, &KivImage3::canMaskHideAll);
    bindToActiveImage(item("Reveal Selection", mask), &KivImage3::maskRevealSelection,
                      &KivImage3::canMaskRevealSelection);
    bindToActiveImage(item("Hide Selection", mask), &KivImage3::maskHideSelection, &KivImage3::canMaskHideSelection);
    bindToActiveImage(item("Crop To Image Bounds"), &KivImage3::cropSelectedLayersToImageBounds,
                      &KivImage3::canCropSelectedLayersToImageBounds);
    bindToActiveImage(item("Crop To Selection", QStringLiteral("Crop")), &KivImage3::cropSelectedLayersToSelection,
                      &KivImage3::canCropSelectedLayersToSelection);
    // Grouping returns a value, so it does not fit the plain member pointer that bindGuarded
    // takes. The lambda drops the result, and the final true gives the same second test.
    bindImageCommand(item("Group"), [](KivImage3& image) { (void)image.groupLayers(); },
                     [](const KivImage3& image) { return image.canGroupLayers(); }, true);
    bindGuarded(item("Ungroup"), &KivImage3::ungroupLayers, &KivImage3::canUngroupLayers);
    bindGuarded(item("Rasterize"), &KivImage3::rasterizeLayers, &KivImage3::canRasterizeLayers);
    bindToActiveImage(item("Reset Transform"), &KivImage3::resetLayerTransform, &KivImage3::canResetLayerTransform);
    // Show and Hide have separate tests, so with a mixed selection both rows may be enabled at
    // once.
    bindToActiveImage(item("Show"), &KivImage3::enableSelectedLayers, &KivImage3::canEnableLayers);
    bindToActiveImage(item("Hide"), &KivImage3::disableSelectedLayers, &KivImage3::canDisableLayers);
    const QString effects = QStringLiteral("Layer Effects");
    bindToActiveImage(item("Enable Effects", effects), &KivImage3::enableEffects, &KivImage3::canEnableEffects);
    bindToActiveImage(item("Disable Effects", effects), &KivImage3::disableEffects, &KivImage3::canDisableEffects);
    bindToActiveImage(item("Copy Effects", effects), &KivImage3::copyEffects, &KivImage3::canCopyEffects);
    bindToActiveImage(item("Paste Effects", effects), &KivImage3::pasteEffects, &KivImage3::canPasteEffects);
    bindToActiveImage(item("Clear Effects", effects), &KivImage3::clearEffects, &KivImage3::canClearEffects);
    bindToActiveImage(item("Rasterize Effects", effects), &KivImage3::rasterizeEffects,
                      &KivImage3::canRasterizeEffects);
    // The first function is asked of each selected layer for the check mark; the other two are
    // asked of the image for the action and the enabled state.
    bindLock(item("Lock Transparency"), &KivMerger::isTransparencyLocked, &KivImage3::lockUnlockTransparency,
             &KivImage3::canLockUnlockTransparency);
    bindLock(item("Lock Position"), &KivMerger::isPositionLocked, &KivImage3::lockUnlockPosition,
             &KivImage3::canLockUnlockPosition);
    // Each entry names a row, then its action and its test. Keep the two members of a pair
    // matched: the types are alike from row to row, so the compiler accepts the test of a
    // different command.
    const std::pair<const char*, std::pair<void (KivImage3::*)(), bool (KivImage3::*)() const>> guarded[] = {
        {"Disable Mask/Clipping Mask", {&KivImage3::disableMaskOrClippingMask, &KivImage3::canDisableMaskOrClippingMask}},
        {"Enable Mask", {&KivImage3::enableMask, &KivImage3::canEnableMask}},
        {"Enable Clipping Mask", {&KivImage3::enableClippingMask, &KivImage3::canEnableClippingMask}},
        {"Merge Down", {&KivImage3::mergeDown, &KivImage3::canMergeDown}},
        {"Merge Group", {&KivImage3::mergeGroup, &KivImage3::canMergeGroup}},
        {"Merge Selected", {&KivImage3::mergeSelected, &KivImage3::canMergeSelected}},
        {"Merge Visible", {&KivImage3::mergeVisible, &KivImage3::canMergeVisible}},
        {"Merge All", {&KivImage3::mergeAll, &KivImage3::canMergeAll}},
        {"Flatten Image", {&KivImage3::mergeFlatten, &KivImage3::canMergeFlatten}},
    };
    // These rows are guarded, so the test is repeated when one is chosen. A menu left open while
    // the layers changed therefore cannot start a merge that is no longer possible.
    for (const auto& [title, command] : guarded) bindGuarded(item(title), command.first, command.second);
}

void MVMenuBuilder::bindPanelButtons(const MVRootMenu& root) const {
    // Cleared at the start so that a second build reports its own positions and does not add to
    // the list of the first.
    positionReports_.clear();
    // A position the description does not fill is said once and bound to nothing.
    const auto plainAt = [this](const std::shared_ptr<MVMenu>& menu, const char* menuName, std::ptrdiff_t index,
                                const char* what) -> std::shared_ptr<MVMenuItem> {
        std::shared_ptr<MVMenuItem> found;
        if (menu && !menu->items().empty()) {
            const auto count = static_cast<std::ptrdiff_t>(menu->items().size());
            // A negative index counts from the end: with 6 items, -1 gives 5, the last one. With
            // the same 6 items -7 gives -1, which fails the range check below and is reported like
            // any other position that is not filled.
            const std::ptrdiff_t at = index < 0 ? count + index : index;
            if (at >= 0 && at < count) found = menu->items()[static_cast<std::size_t>(at)];
        }
        // A separator or a submenu at the position is treated like an absent item, because an
        // action there would not make a button. The caller gets null and binds nothing, so a
        // shifted menu shows up as a warning.
        if (!found || found->isSeparator() || dynamic_cast<MVSubmenuItem*>(found.get())) {
            const QString report = QStringLiteral("The menu description has no %1 button in its %2 menu")
                                       .arg(QString::fromUtf8(what), QString::fromUtf8(menuName));
            positionReports_.append(report);
            qWarning().noquote() << report;
            return nullptr;
        }
        return found;
    };
    // The browser opens from the completion of the autosave, not next to it, so the save is over
    // before the document view is left. The flag it reports is ignored, so the browser opens on
    // either result.
    if (const auto browser = plainAt(root.main(), "main", 0, "document browser")) {
        browser->setAction([] {
            MVDocumentController::sharedDocumentController()->autosaveActiveDocumentIfNecessary([](bool) {
                if (MVAppController* app = MVAppController::sharedInstance()) app->showDirectoryBrowserController();
            });
        });
    }
    // Counted from the end, so rows added in the middle of the main menu do not move this button.
    // A row appended after it would take over the action.
    if (const auto documents = plainAt(root.main(), "main", -1, "open-documents")) {
        documents->setAction([] {
            if (MVAppController* app = MVAppController::sharedInstance())
                app->showDocumentMenuControllerWithIdentifier(QStringLiteral("menuDocuments"));
        });
    }
    // The helper menu's buttons are bound by fixed positions 0, 1 and 2. Changing their order in
    // the property list gives each one another button's action unless these numbers change too.
    if (const auto pencil = plainAt(root.helper(), "helper", 0, "pencil mode")) {
        const std::weak_ptr<MVMenuItem> weak = pencil;
        // The pencil-mode images keep their own colours.
        pencil->setAction([folder = imageFolder_, weak] {
            // updatePencilMode is called just when both the controller and the item exist. Its
            // result is used as the file name of the picture to show, so the call and the new icon
            // stay together.
            MVAppController* app = MVAppController::sharedInstance();
            const auto shown = weak.lock();
            if (app && shown) shown->setImage(QIcon(QStringLiteral("%1/%2.png").arg(folder, app->updatePencilMode())));
        });
    }
    if (const auto layers = plainAt(root.helper(), "helper", 1, "layers panel")) {
        layers->setAction([] {
            if (MVAppController* app = MVAppController::sharedInstance())
                app->showLayersControllerWithIdentifier(QStringLiteral("menuLayers"));
        });
    }
    if (const auto fullScreen = plainAt(root.helper(), "helper", 2, "full screen")) {
        fullScreen->setAction([] {
            if (MVAppController* app = MVAppController::sharedInstance()) app->showFullScreen();
        });
    }
}

void MVMenuBuilder::bindActionsForViewMenu(const MVRootMenu& root) const {
    const std::shared_ptr<MVMenu> main = root.main();
    if (!main) return;
    // Each row is tied to a property of the active image by its key. The same key drives the check
    // mark and the toggle, so a mistyped key gives a row that ticks itself and changes nothing
    // else.
    const std::pair<const char*, const char*> properties[] = {
        {"Show Helpers", "showHelpers"},
        {"Show Guides", "showGuidelines"},
        {"Show Grid", "showGrid"},
        {"Show Pixel Grid", "showPixelGrid"},
        {"Snap", "snap"},
        {"Snap To Guidelines", "snapToGuidelines"},
        {"Snap To Grid", "snapToGrid"},
        {"Snap To Image Bounds", "snapToImageBounds"},
        {"Snap To Image Center", "snapToImageCenter"},
        {"Snap To Layer Bounds", "snapToLayerBounds"},
        {"Snap To Layer Center", "snapToLayerCenter"},
    };
    for (const auto& [title, key] : properties)
        bindMenuItemToActiveImageProperties(main->itemForName(QString::fromUtf8(title)), QString::fromUtf8(key));
    // These two are program settings, not image properties, so their check marks do not change
    // with the active document.
    bindActionForItemToSettings(main->itemForName(QStringLiteral("Show Right Toolbar")), MVSettingColorsVisibleKey);
    bindActionForItemToSettings(main->itemForName(QStringLiteral("Show Rulers")), MVSettingRulersVisibleKey);
    // Without a test of its own, this row is enabled for an open image that is not running a
    // feature.
    bindFeature(main->itemForName(QStringLiteral("Grid Settings...")), QStringLiteral("KivGridFeature"));

    // The canvas commands act on the view of the document and have no enabled test; without a
    // canvas they do nothing.
    bindToActiveCanvas(main->itemForName(QStringLiteral("Zoom To Fit")), [](KivCanvas& canvas) { canvas.scaleToFit(); });
    bindToActiveCanvas(main->itemForName(QStringLiteral("100%")), [](KivCanvas& canvas) { canvas.scaleTo(1.0f); });
    bindToActiveCanvas(main->itemForName(QStringLiteral("Print Size")),
                       [](KivCanvas& canvas) { canvas.scaleToPrintSize(); });
    bindToActiveCanvas(main->itemForName(QStringLiteral("Reset Rotation")),
                       [](KivCanvas& canvas) { canvas.resetRotation(); });
    if (const auto resetTool = main->itemForName(QStringLiteral("Reset Tool"))) {
        resetTool->setAction([] {
            // The tools container may be null, in which case there is no active tool to reset and
            // the row does nothing.
            if (const auto tools = KivPresetManager::sharedInstance()->toolsContainer()) tools->resetActiveTool();
        });
    }
    // Each mode has its own function to show it and its own query for the check mark, so the three
    // rows need no shared state in the menu.
    bindToSelectionView(main->itemForName(QStringLiteral("Marching Ants")), &KivImageSelect::showMarchingAnts,
                        &KivImageSelect::isMarchingAntsVisible);
    bindToSelectionView(main->itemForName(QStringLiteral("Quick Mask")), &KivImageSelect::showQuickMask,
                        &KivImageSelect::isQuickMaskVisible);
    bindToSelectionView(main->itemForName(QStringLiteral("None")), &KivImageSelect::showNone,
                        &KivImageSelect::isNoneVisible);
}

void MVMenuBuilder::bindActionsForFiltersMenu(const MVRootMenu& root) const {
    const std::shared_ptr<MVMenu> main = root.main();
    if (!main) return;
    // The rows are looked up inside the Filters menu alone: titles such as "Blur" occur elsewhere too.
    const auto filtersItem = std::dynamic_pointer_cast<MVSubmenuItem>(main->itemForName(QStringLiteral("Filters")));
    const std::shared_ptr<MVMenu> filters = filtersItem ? filtersItem->submenu() : nullptr;
    // A "Filters" item that is absent or has no submenu ends the function here. That also leaves
    // Elastify unbound, although its row is looked up in the whole main menu.
    if (!filters) return;
    if (const auto last = filters->itemForName(QStringLiteral("Apply Last Filter"))) {
        last->setAction([] {
            if (const auto image = frontImage()) KivFilterEdit::shared().applyLastFilter(image);
        });
        const std::weak_ptr<MVMenuItem> weak = last;
        last->setEnabledAccessorBlock([weak] {
            const KivFilterEdit& edit = KivFilterEdit::shared();
            // The row is retitled for the last filter used each time its state is asked. It was
            // looked up by its original title above, so that lookup has to happen before the menu
            // is first shown.
            if (const auto shown = weak.lock()) shown->setTitle(MVFilterCatalogue::lastFilterMenuTitle(edit.lastFilterClass()));
            // A remembered filter is not enough: the row is greyed while another filter runs, so
            // two cannot overlap from this menu.
            return edit.canApplyLastFilter() && !edit.isFiltering();
        });
    }
    // Only a filter whose class is registered can start: a row lights up as soon as its class is.
    const auto registered = [](const QString& className) {
        // An empty name is how the filter registry says that it does not know the class. It is
        // asked at each use and not at binding, so a class registered later needs no new menu.
        return !KivFilterEdit::shared().nameOfFilterClass(className).isEmpty();
    };
    // The catalogue decides which filters are tried and the property list which have a row. A
    // filter without a row is skipped, and a row not in the catalogue gets no action here.
    for (const MVFilterCatalogue::Row& row : MVFilterCatalogue::allRows()) {
        const auto item = filters->itemForName(row.title);
        if (!item) continue;
        const QString className = row.uniqId;
        item->setAction([className, registered] {
            MVAppController* app = MVAppController::sharedInstance();
            // Registration is asked again before the start, so a row chosen by other means than an
            // enabled menu still does not start an unknown class.
            if (app && registered(className)) app->startFilter(frontImage(), className);
        });
        item->setEnabledAccessorBlock([className, registered] {
            const auto image = frontImage();
            // The image is tested first because the last condition dereferences it. The others ask
            // in turn whether the class is known, whether a filter is already running and whether
            // this image accepts one.
            return image && registered(className) && !KivFilterEdit::shared().isFiltering() &&
                   KivFilterEdit::shared().canStartFilter(*image);
        });
    }
    bindToActiveImage(main->itemForName(QStringLiteral("Elastify...")), &KivImage3::editElastify,
                      &KivImage3::editCanElastify);
}

void MVMenuBuilder::bindActionsForAdjustMenu(const MVRootMenu& root) const {
    const std::shared_ptr<MVMenu> main = root.main();
    if (!main) return;
    const QString adjust = QStringLiteral("Adjust");
    // No new edit while one runs: the first one would be left without its panel.
    const auto idle = [] {
        const KivAdjustmentEdit& edit = KivAdjustmentEdit::shared();
        // Layer adjustments, quick adjustments and filters exclude one another here: one of them
        // running greys the rows below that use this test.
        return !edit.isLayerAdjusting() && !edit.isQuickAdjusting() && !KivFilterEdit::shared().isFiltering();
    };
    // A row lights up as soon as its class is registered.
    const auto bindQuick = [&](const std::shared_ptr<MVMenuItem>& item, const QString& className) {
        if (!item) return;
        // The false passed to hasAdjustment asks for the quick form, which changes pixels directly
        // from this row; the adjustment-layer rows below pass true. A class can have one form and
        // not the other.
        item->setAction([className] {
            MVAppController* app = MVAppController::sharedInstance();
            if (app && KivAdjustmentEdit::hasAdjustment(className, false)) app->startQuickAdjustment(frontImage(), className);
        });
        item->setEnabledAccessorBlock([idle, className] {
            const auto image = frontImage();
            return image && KivAdjustmentEdit::hasAdjustment(className, false) && idle() &&
                   KivAdjustmentEdit::shared().canQuickAdjust(*image);
        });
    };
    // One entry can bind two rows. The title "Invert" is looked up as "Invert" under Adjust for
    // the quick form and as "Add Invert" under Adjustment Layer for the layer form, both with the
    // same class name.
    for (const QVariant& entry : KivAdjustment2::getAllDicts()) {
        const QVariantMap row = entry.toMap();
        const QString title = row.value(QStringLiteral("title")).toString();
        const QString className = row.value(QStringLiteral("uniqId")).toString();
        auto quickItem = main->itemForName(title, adjust);
        // Some quick adjustments sit one level deeper, under Auto Adjust. If neither place has the
        // title the pointer stays null, which bindQuick accepts.
        if (!quickItem) quickItem = main->itemForName(title, QStringLiteral("Auto Adjust"));
        bindQuick(quickItem, className);
        const auto layerItem = main->itemForName(QStringLiteral("Add ") + title, QStringLiteral("Adjustment Layer"));
        // The layer row is optional, so an adjustment without one keeps its quick row and the loop
        // goes on.
        if (!layerItem) continue;
        layerItem->setAction([className] {
            MVAppController* app = MVAppController::sharedInstance();
            if (app && KivAdjustmentEdit::hasAdjustment(className, true)) app->addAdjustmentLayer(frontImage(), className);
        });
        layerItem->setEnabledAccessorBlock([idle, className] {
            const auto image = frontImage();
            // The image comes first since the last call dereferences it. The test for a running
            // edit is the same as for quick rows, so a layer cannot be added in the middle of one.
            return image && KivAdjustmentEdit::hasAdjustment(className, true) && idle() &&
                   KivAdjustmentEdit::shared().canAddAdjustmentLayer(*image);
        });
    }
    // This adjustment is bound with its class name written out, not from the list above, and gets
    // a quick row alone.
    bindQuick(main->itemForName(QStringLiteral("Color To Transparency"), adjust),
              QStringLiteral("KivColorToTransparencyAdjustment"));
    if (const auto edit = main->itemForName(QStringLiteral("Edit Adjustment Layer..."), adjust)) {
        edit->setAction([] {
            if (MVAppController* app = MVAppController::sharedInstance()) app->editAdjustmentLayer(frontImage());
        });
        edit->setEnabledAccessorBlock([idle] {
            const auto image = frontImage();
            // Editing an existing layer also counts as an edit, so it waits for a running one to
            // end; the last test asks whether the image has a layer that can be edited.
            return image && idle() && KivAdjustmentEdit::shared().canEditAdjustmentLayer(*image);
        });
    }
}

void MVMenuBuilder::bindMenuItemToActiveImageProperties(const std::shared_ptr<MVMenuItem>& item, const QString& key) {
    if (!item) return;
    item->setCheckedAccessorBlock([key] {
        const auto image = frontImage();
        // Image and properties are each tested, so the row is unchecked when either is absent.
        return image && image->properties() && image->properties()->boolForKey(key);
    });
    item->setAction([key] {
        const auto image = frontImage();
        // The new value is worked out from the property's value at the click, not from the check
        // mark shown, so a change made elsewhere in the meantime is not undone by a stale menu.
        // Without an image nothing is set.
        if (const auto properties = image ? image->properties() : nullptr)
            properties->setBool(!properties->boolForKey(key), key);
    });
}

void MVMenuBuilder::bindActionForItemToSettings(const std::shared_ptr<MVMenuItem>& item, const QString& key) {
    if (!item) return;
    // Check mark and toggle both read the stored setting at the time they run, so the row agrees
    // with a change made in the preferences.
    item->setCheckedAccessorBlock([key] { return MVSettings::boolForKey(key); });
    item->setAction([key] { MVSettings::setBool(!MVSettings::boolForKey(key), key); });
}

// --- Alerts -------------------------------------------------------------------------------

QString MVMenuBuilder::informationTitle(const MVDocument& document) {
    // completeBaseName drops the last suffix and keeps earlier dots: a file named sketch.v2.png is
    // shown as "sketch.v2". A document whose URL is not a local file shows an empty name.
    return QStringLiteral("Name: %1").arg(QFileInfo(document.fileURL().toLocalFile()).completeBaseName());
}

QString MVMenuBuilder::informationMessage(const MVDocument& document) {
    const auto image = document.image() ? document.image()->kivImage() : nullptr;
    // With no image there is nothing to describe, and the caller gets an empty message.
    if (!image) return {};
    const CGSize size = image->size();
    // The sizes are floating point and are printed with no decimals, so 1920 by 1080 reads "1920 x
    // 1080 px" and a fraction would be rounded.
    const QString pixels = QStringLiteral("%1 x %2 px").arg(size.width, 0, 'f', 0).arg(size.height, 0, 'f', 0);
    const QString resolution =
        QString::number(image->properties() ? image->properties()->integerForKey(QStringLiteral("resolution")) : 0);
    const QString layers = QString::number(image->allLayers().size());
    // The size comes from the file behind the document, so edits not yet saved do not show in it.
    // An empty result means the size could not be found and is reported as unknown, which keeps it
    // apart from a file of zero bytes.
    const std::optional<quint64> bytes = calculateFileSize(document.fileURL());
    // The SI format counts in thousands with one decimal, so 1,500,000 bytes reads 1.5 MB, with
    // the decimal sign of the system's locale.
    const QString fileSize = bytes ? QLocale::system().formattedDataSize(static_cast<qint64>(*bytes), 1,
                                                                         QLocale::DataSizeSIFormat)
                                   : QStringLiteral("unknown");
    // The four values are filled in by a single arg call. Chained calls would search the text
    // already inserted, so a percent sign with a digit in a value could be mistaken for a
    // placeholder.
    return QStringLiteral("Size: %1\nResolution: %2 ppi\nLayers: %3\nFile size: %4")
        .arg(pixels, resolution, layers, fileSize);
}

QString MVMenuBuilder::aboutTitle() { return QStringLiteral("Morvessan"); }

QString MVMenuBuilder::aboutMessage() {
    // QStringLiteral needs MORVESSAN_VERSION to be defined as a plain string literal, or this does
    // not compile. qVersion gives the Qt library loaded at run time, which can differ from the one
    // the program was built with.
    return QStringLiteral("Version %1\n\n"
                          "A raster painting and image-editing program for the Linux desktop.\n\n"
                          "Built with Qt %2, OpenGL ES through Mesa, LZ4, zlib, minizip and Exiv2.\n\n"
                          "Copyright the Morvessan developers.\nAll rights reserved.")
        .arg(QStringLiteral(MORVESSAN_VERSION), QString::fromLatin1(qVersion()));
}

void MVMenuBuilder::bindWindowCommands(const MVRootMenu& root) const {
    if (!root.main()) return;
    for (const auto& [title, command] : windowCommands_) {
        const std::shared_ptr<MVMenuItem> item = root.main()->itemForName(title);
        // A submenu item is skipped because choosing it opens its menu and must not run a command
        // as well. A title with no row in the main menu is passed over silently.
        if (!item || dynamic_cast<MVSubmenuItem*>(item.get())) continue;
        // The existing action is copied before it is replaced. The new one runs it first and the
        // window's command second, so the window sees the result. A row with no action of its own
        // gets the window's alone; if that is empty too, the disabling pass greys the row.
        const Action own = item->action();
        const Action window = command.action;
        item->setAction(own ? Action([own, window] {
            own();
            if (window) window();
        })
                            : window);
        // This overwrites the flag an earlier binding may have set. A window command for a row
        // that works with no document, such as Preferences, has to say so again or the row loses
        // that.
        item->setEnabledWithoutActiveDocument(command.withoutDocument);
    }
}

// Works from the inside out and reports whether the menu holds a row that can run. For a submenu
// of two rows without actions, both are disabled, the answer is false, and the item that opens it
// is disabled too. One bound row at any depth keeps the items above it enabled.
bool MVMenuBuilder::disableUnboundItems(const MVMenu& menu) {
    bool bound = false;
    for (const std::shared_ptr<MVMenuItem>& item : menu.items()) {
        // Separators have no action and would otherwise be disabled; skipping them also keeps them
        // from counting either way.
        if (item->isSeparator()) continue;
        const auto* submenuItem = dynamic_cast<const MVSubmenuItem*>(item.get());
        // A submenu with nothing to run in it is disabled as well.
        const bool runs = submenuItem ? submenuItem->submenu() && disableUnboundItems(*submenuItem->submenu())
                                      : static_cast<bool>(item->action());
        // The pass just switches rows off and does not switch any back on, so an action set on
        // such a row after the build needs setEnabled(true) as well.
        if (!runs) item->setEnabled(false);
        // The recursion has already run by this point, so combining the results cuts nothing
        // short: the rows after a bound one are still examined and disabled where needed.
        bound = bound || runs;
    }
    return bound;
}
