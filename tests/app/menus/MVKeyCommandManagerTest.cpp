// The keyboard commands, driven by key events sent to a window that hands its
// presses and releases to the manager, over a real document, the registered
// tools and the document controller.
#include "FakePasteboard.h"
#include "MenuAppFixture.h"

#include "app/export/MVPrintController.h"
#include "app/menus/MVKeyCommandManager.h"
#include "app/shell/MVSettings.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/adjustments/KivFilterTool.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivCanvasTouchController.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivPasteboard.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivTextTool.h"
#include "engine/tools/KivModifierKeys.h"
#include "engine/tools/KivTool.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <functional>
#include <vector>

namespace {

// The print dialogs open now.
std::vector<MVPrintController*> printDialogs() {
    std::vector<MVPrintController*> dialogs;
    // Qt's list also holds hidden windows and those of other kinds, so both the type and the
    // visibility are tested.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<MVPrintController*>(widget); dialog && dialog->isVisible()) dialogs.push_back(dialog);
    return dialogs;
}

// The window as it will route keys: a press or release the manager does not
// take is left to Qt.
class KeyWindow : public QWidget {
public:
    // The window keeps a reference, so the manager has to outlive it.
    explicit KeyWindow(MVKeyCommandManager& manager) : manager_(manager) {}

protected:
    // The manager's answer becomes the event's accepted flag, which is where press reads it back.
    void keyPressEvent(QKeyEvent* event) override { event->setAccepted(manager_.handleKeyPress(*event)); }
    void keyReleaseEvent(QKeyEvent* event) override { event->setAccepted(manager_.handleKeyRelease(*event)); }

private:
    MVKeyCommandManager& manager_;
};

// Stands in for the canvas's zooming: it counts the requests and scales nothing, so a shortcut
// that runs twice shows as a count of two.
class CountingTouchController : public KivCanvasTouchController {
public:
    void scaleTo(float scale) override { scales.push_back(scale); }
    void scaleToFit() override { ++fits; }
    void zoomIn() override { ++zoomIns; }
    void zoomOut() override { ++zoomOuts; }
    int fits = 0;
    int zoomIns = 0;
    int zoomOuts = 0;
    std::vector<float> scales;
};

using menufixtures::FakePasteboard;

// The manager treats Ctrl as its command key: isCommandKeyDown is true after Ctrl+Z.
constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers CtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// Gives the tests a window that passes keys to a manager, a full set of registered tools and a
// fake clipboard. A test usually opens a document, activates a tool by class name, sends keys with
// press, release, tap or hold, and compares the active tool or the document's state. The
// singletons are replaced before and after each test, so no tool or filter carries over.
class MVKeyCommandManagerTest : public menufixtures::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The shared managers outlive a test, so they are renewed before anything is registered or
        // stored in them.
        KivPresetManager::resetSharedInstance();
        KivProcessingManager::resetSharedInstance();
        KivTool::registerClasses();
        KivFilterTool::registerClass();
        KivFilterEdit::registerBuiltInFilters();
        KivFilterEdit::shared().reset();
        container = std::make_shared<KivToolsPresetContainer>();
        // The test and the application's code share this one container, so a tool activated by a
        // key is seen through either.
        KivPresetManager::sharedInstance()->setToolsContainer(container);
        // The tool bar's icons, which make the packs.
        const QDir bundle(KivPresetContainer::bundleResourcesDirectory());
        ASSERT_TRUE(QDir().mkpath(bundle.path()));
        QImage icon(4, 4, QImage::Format_ARGB32);
        icon.fill(Qt::white);
        // The icon's name is optional, and a tool without one needs no file. Where there is a
        // name, a failed save is reported here and not later as a missing tool.
        for (const auto& tool : container->tools()) {
            const auto name = tool->iconName();
            EXPECT_TRUE(!name || icon.save(bundle.filePath(*name + ".png")));
        }
        pasteboard = std::make_shared<FakePasteboard>();
        // The fake takes the place of the desktop clipboard, so the tests neither read nor change
        // what the user has there.
        KivPasteboard::setGeneralPasteboard(pasteboard);
        window = std::make_unique<KeyWindow>(manager);
        window->resize(200, 100);
    }
    void TearDown() override {
        // The window goes first because it refers to the manager. The active tool is cleared
        // before the container is let go, and the base class comes last because the rest was built
        // on its application.
        window.reset();
        KivPasteboard::setGeneralPasteboard(nullptr);
        KivFilterEdit::shared().reset();
        if (container) container->setActiveToolQuiet(nullptr);
        container.reset();
        KivProcessingManager::resetSharedInstance();
        KivPresetManager::resetSharedInstance();
        AppTest::TearDown();
    }

    // A document with one raster layer, its canvas and a counting touch controller.
    std::shared_ptr<KivImage3> openDocument() {
        // The image is reached through the controller, so this works on the document that
        // newDocument made active. A null result means some part of the opening failed, and
        // callers assert on it.
        if (!newDocument()) return nullptr;
        const auto image = controller_->activeKivImage();
        if (!image) return nullptr;
        layer = KivLayer3::initWithImage(image, image->size(), Color::colorWithRed(0.2, 0.6, 0.9, 1.0));
        // The number of layers present is the index behind the last one, so the painted layer is
        // appended and then made the active one.
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        image->activateMerger(layer);
        canvas = KivCanvas::init(image->notificationCenter());
        // The test keeps its own pointer to the counter, so the zoom rows can read it after the
        // canvas has it.
        touch = std::make_shared<CountingTouchController>();
        canvas->setCanvasTouchController(touch);
        image->setCanvas(canvas);
        return image;
    }

    std::shared_ptr<KivToolInterface> tool(const char* className) const {
        return container->toolByClassName(QString::fromUtf8(className));
    }
    void activate(const char* className) { container->setActiveTool(tool(className)); }
    // With no active tool the name is empty, so comparisons need no null check. A std::string is
    // used because the test library prints it readably.
    std::string active() const {
        const auto current = container->activeTool();
        return current ? current->className().toStdString() : std::string();
    }

    static QString textOf(int key, Qt::KeyboardModifiers modifiers) {
        // Gives the text a keyboard would send with the key: B is 'a' + 1, "b", and with Shift 'A'
        // + 1, "B". With Ctrl or Meta, or for a key that is no letter, the text is empty.
        if (key >= Qt::Key_A && key <= Qt::Key_Z && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier)))
            return QString(QChar((modifiers & Qt::ShiftModifier ? 'A' : 'a') + (key - Qt::Key_A)));
        return {};
    }
    // A press as the window receives it; true when the manager took it.
    bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false) {
        // sendEvent delivers at once, so the accepted flag is final when it returns. The queue is
        // drained before the answer goes back, so that work the command put there has run when the
        // test looks.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, textOf(key, modifiers), autoRepeat);
        QApplication::sendEvent(window.get(), &event);
        MainQueue::shared().drain();
        return event.isAccepted();
    }
    void release(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false) {
        QKeyEvent event(QEvent::KeyRelease, key, modifiers, textOf(key, modifiers), autoRepeat);
        QApplication::sendEvent(window.get(), &event);
        MainQueue::shared().drain();
    }
    bool tap(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The answer is that of the press; whether the release was taken is not reported.
        const bool taken = press(key, modifiers);
        release(key, modifiers);
        return taken;
    }
    // A held key: the press, then `repeats` auto-repeated release and press pairs, no final release.
    void hold(int key, Qt::KeyboardModifiers modifiers, int repeats) {
        EXPECT_TRUE(press(key, modifiers));
        // Each round marks both events as auto-repeated. With repeats at 3 the manager sees four
        // presses and three releases, and none of those releases may count as letting the key go.
        for (int repeat = 0; repeat < repeats; ++repeat) {
            release(key, modifiers, true);
            EXPECT_TRUE(press(key, modifiers, true));
        }
    }

    // Members are destroyed in reverse order, so the manager, declared before the window, outlives
    // it.
    MVKeyCommandManager manager;
    std::unique_ptr<KeyWindow> window;
    std::shared_ptr<KivToolsPresetContainer> container;
    std::shared_ptr<FakePasteboard> pasteboard;
    std::shared_ptr<KivLayer3> layer;  // the document's painted layer
    std::shared_ptr<KivCanvas> canvas;
    std::shared_ptr<CountingTouchController> touch;
};

// Each menu shortcut with what it changes; a row without a probe changes
// nothing the test can see here (the preferences do not exist yet, saving and
// the free transform run elsewhere, no filter ran before).
TEST_F(MVKeyCommandManagerTest, EachMenuShortcutRunsItsCommandOnceWithADocumentAndNothingWithout) {
    // The number of commands is fixed here and that of the rows below, so a command added to the
    // menu makes the test fail until the rows are looked at.
    ASSERT_EQ(MVKeyCommandManager::menuKeyCommandsArray().size(), 31u);
    int newImageDialogs = 0;
    app->setNewImagePresenter([&](const QUrl&, QWidget*) { ++newImageDialogs; });
    // The probes capture this pointer by reference. It is null for the first pass and set for the
    // second, so the same rows serve both.
    std::shared_ptr<KivImage3> image;
    const auto layers = [&] { return image ? QVariant(qint64(image->allLayers().size())) : QVariant(); };
    const auto groups = [&] { return image ? QVariant(qint64(image->allLayersAndGroupsAndAdjustments().size())) : QVariant(); };
    const auto property = [&](const char* key) {
        // The key is captured by value because the outer lambda's parameter is gone when the probe
        // runs.
        return [&image, key] { return image ? QVariant(image->properties()->boolForKey(key)) : QVariant(); };
    };
    const auto selected = [&] { return image ? QVariant(image->select()->hasSelection()) : QVariant(); };
    const auto writes = [&] { return QVariant(pasteboard->writes); };
    const auto pickTopLayer = [&] { image->activateMerger(image->allLayers().back()); };
    struct Row {
        const char* title;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::function<QVariant()> probe;  // a flag that flips, or a count that moves by `delta`
        // Runs just before the first reading and puts the document in a state the command can
        // change: Select All, for instance, needs nothing selected.
        std::function<void()> before = nullptr;
        int delta = 1;
    };
    // The order of the rows matters. Redo brings back the layer that Undo has just removed, and
    // Ungroup takes apart the group made just before it. Close has to stay last, because the loop
    // asks the active document whether it is ready before each row.
    const std::vector<Row> rows{
        {"Show Preferences", Qt::Key_Comma, Ctrl, nullptr},
        {"New Document", Qt::Key_N, Ctrl, [&] { return QVariant(newImageDialogs); }},
        {"Save", Qt::Key_S, Ctrl, nullptr},
        {"Print", Qt::Key_P, Ctrl, [] { return QVariant(qint64(printDialogs().size())); }},
        {"Undo", Qt::Key_Z, Ctrl, layers, [&] { (void)image->addEmptyLayer(); MainQueue::shared().drain(); }, -1},
        {"Redo", Qt::Key_Z, CtrlShift, layers},
        {"Select All", Qt::Key_A, Ctrl, selected, [&] { image->select()->deselect(); }},
        {"Deselect", Qt::Key_D, Ctrl, selected, [&] { image->select()->selectAll(); }},
        {"Reselect", Qt::Key_D, CtrlShift, selected,
         [&] {
             // Reselect needs an earlier selection to bring back: after these two calls nothing is
             // selected, and the command must turn the probe from false to true.
             image->select()->selectAll();
             image->select()->deselect();
         }},
        {"Select Invert", Qt::Key_I, CtrlShift, selected, [&] { image->select()->selectAll(); }},
        {"Copy", Qt::Key_C, Ctrl, writes,
         [&] {
             // Earlier rows may leave another layer active, so the painted one is chosen to give
             // the copy some pixels.
             image->activateMerger(layer);
             image->select()->selectAll();
         }},
        {"Cut", Qt::Key_X, Ctrl, writes, [&] { image->select()->selectAll(); }},
        {"Paste", Qt::Key_V, Ctrl, layers},
        {"Duplicate Layer", Qt::Key_J, Ctrl, layers, pickTopLayer},
        {"Group Layers", Qt::Key_G, Ctrl, groups, pickTopLayer},
        {"Ungroup Layers", Qt::Key_G, CtrlShift, groups, nullptr, -1},
        {"Hide Layers", Qt::Key_Comma, CtrlShift,
         [&] { return image ? QVariant(image->allLayers().back()->isEnabled()) : QVariant(); }, pickTopLayer},
        {"Apply Last Filter", Qt::Key_F, CtrlShift, nullptr},
        {"Zoom To Fit", Qt::Key_0, Ctrl, [&] { return touch ? QVariant(touch->fits) : QVariant(); }},
        {"Zoom 100%", Qt::Key_1, Ctrl, [&] { return touch ? QVariant(qint64(touch->scales.size())) : QVariant(); }},
        // The desktop's zoom keys: Ctrl+=, Ctrl++ as Shift+= gives it, the keypad's + and Ctrl+-.
        {"Zoom In", Qt::Key_Equal, Ctrl, [&] { return touch ? QVariant(touch->zoomIns) : QVariant(); }},
        {"Zoom In", Qt::Key_Plus, CtrlShift, [&] { return touch ? QVariant(touch->zoomIns) : QVariant(); }},
        {"Zoom In", Qt::Key_Plus, Ctrl | Qt::KeypadModifier, [&] { return touch ? QVariant(touch->zoomIns) : QVariant(); }},
        {"Zoom Out", Qt::Key_Minus, Ctrl, [&] { return touch ? QVariant(touch->zoomOuts) : QVariant(); }},
        {"Show Rulers", Qt::Key_R, Ctrl, [] { return QVariant(MVSettings::boolForKey(MVSettingRulersVisibleKey)); }},
        {"Show Helpers", Qt::Key_H, CtrlShift, property("showHelpers")},
        {"Show Guidelines", Qt::Key_Semicolon, Ctrl, property("showGuidelines")},
        {"Show Grid", Qt::Key_Apostrophe, Ctrl, property("showGrid")},
        {"Selection Quick Mask", Qt::Key_Q, Qt::NoModifier,
         [&] { return image ? QVariant(image->select()->isQuickMaskVisible()) : QVariant(); }},
        {"Transform", Qt::Key_T, Ctrl, nullptr},
        {"Elastify", Qt::Key_X, CtrlShift, [&] { return QVariant(active() == "KivElastifyTool"); }},
        {"Close", Qt::Key_W, Ctrl, [&] { return QVariant(controller_->activeMVDocument() != nullptr); }},
    };
    ASSERT_EQ(rows.size(), 32u);

    // Without a document every shortcut is taken and nothing happens but the new-image dialog.
    const bool rulers = MVSettings::boolForKey(MVSettingRulersVisibleKey);
    // The rows' preparations are left out here because they use the image, which is still null.
    for (const Row& row : rows) EXPECT_TRUE(tap(row.key, row.modifiers)) << row.title;
    EXPECT_EQ(newImageDialogs, 1);
    EXPECT_EQ(MVSettings::boolForKey(MVSettingRulersVisibleKey), rulers);
    EXPECT_EQ(controller_->activeMVDocument(), nullptr);
    EXPECT_EQ(pasteboard->writes, 0);
    EXPECT_NE(active(), "KivElastifyTool");

    image = openDocument();
    ASSERT_TRUE(image);
    // Another tool has to be active, or the Elastify row would have nothing to change.
    activate("KivPaintTool");
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    QImage picture(4, 3, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    // The picture is put straight into the fake's fields and not through setItem, so the count of
    // writes stays at 0 for the Copy and Cut rows.
    pasteboard->type = KivPasteboard::PNGType;
    pasteboard->item = png;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        // The last command's work (a save, a copy) done.
        for (int turn = 0; turn < 100 && !controller_->activeMVDocument()->canShowMenu(); ++turn) {
            MainQueue::shared().drain();
            MediaClock::advance(0.05);
        }
        if (row.before) row.before();
        // The reading comes after the preparation, so the preparation's own change isn't counted.
        // For Undo with 2 layers, the preparation makes 3, the reading is 3, and the command must
        // leave 3 - 1 = 2.
        const QVariant before = row.probe ? row.probe() : QVariant();
        EXPECT_TRUE(tap(row.key, row.modifiers));
        // Without a probe, that the key was taken is all there is to check.
        if (!row.probe) continue;
        // Some commands finish later, so up to 50 turns are given, ending as soon as the value
        // moves.
        for (int turn = 0; turn < 50 && row.probe() == before; ++turn) {
            MainQueue::shared().drain();
            MediaClock::advance(0.05);
        }
        const QVariant after = row.probe();
        // The type of the first reading picks the check: a flag must have flipped, a number must
        // have moved by exactly delta.
        if (before.typeId() == QMetaType::Bool) {
            EXPECT_NE(after.toBool(), before.toBool());  // twice would give it back
        } else {
            EXPECT_EQ(after.toLongLong(), before.toLongLong() + row.delta);
        }
        // An open print dialog would stay over the following rows. The list is a copy, so deleting
        // while walking it is allowed.
        for (MVPrintController* dialog : printDialogs()) delete dialog;
    }
}

// Ctrl+T starts the free transform tool on the layers, as Edit > Transform... does.
TEST_F(MVKeyCommandManagerTest, CommandTStartsTheFreeTransformTool) {
    const auto image = openDocument();
    ASSERT_TRUE(image);
    activate("KivPaintTool");
    EXPECT_TRUE(tap(Qt::Key_T, Ctrl));
    // The tap has drained the queue once; this second drain is for work that was queued meanwhile.
    MainQueue::shared().drain();
    EXPECT_EQ(active(), "KivFreeTransformTool");
}

TEST_F(MVKeyCommandManagerTest, CommandZUndoesAndCommandShiftZRedoesWhileOtherModifiersPassOn) {
    const auto image = openDocument();
    ASSERT_TRUE(image);
    const auto undo = controller_->activeMVDocument()->undoManager();
    ASSERT_TRUE(undo);
    const std::size_t layers = image->allLayers().size();
    ASSERT_TRUE(image->addEmptyLayer());
    MainQueue::shared().drain();
    // There must be something to undo, or the combinations refused below would prove nothing.
    ASSERT_TRUE(undo->canUndo());

    // The explicit types give the list one element type. With Alt added even Ctrl+Z is refused, so
    // the manager compares the whole set of modifiers and not just Ctrl.
    for (const Qt::KeyboardModifiers others : {Qt::KeyboardModifiers(Qt::MetaModifier), Qt::KeyboardModifiers(Qt::AltModifier), Ctrl | Qt::AltModifier}) {
        EXPECT_FALSE(tap(Qt::Key_Z, others));
        EXPECT_EQ(image->allLayers().size(), layers + 1);
    }
    // The layer count goes from n + 1 back to n, and the redo below returns it to n + 1.
    EXPECT_TRUE(tap(Qt::Key_Z, Ctrl));
    EXPECT_EQ(image->allLayers().size(), layers);
    EXPECT_TRUE(tap(Qt::Key_Z, CtrlShift));
    EXPECT_EQ(image->allLayers().size(), layers + 1);
}

// A plain letter is a tool's, or nobody's: it never runs a menu command that needs Command.
TEST_F(MVKeyCommandManagerTest, KeysNoCommandClaimsPassOnUnhandled) {
    const auto image = openDocument();
    ASSERT_TRUE(image);
    activate("KivPaintTool");
    // With everything selected, a copy run by mistake would have something to write and would show
    // in the count.
    image->select()->selectAll();
    pasteboard->type = KivPasteboard::PNGType;

    // Plain N and P belong to commands that need Ctrl, C has the wrong modifier and S one too
    // many. F5 and Shift pressed alone are keys no command has.
    for (const auto& [key, modifiers] : std::vector<std::pair<int, Qt::KeyboardModifiers>>{
             {Qt::Key_K, Qt::NoModifier}, {Qt::Key_N, Qt::NoModifier}, {Qt::Key_P, Qt::NoModifier}, {Qt::Key_C, Qt::ShiftModifier},
             {Qt::Key_S, CtrlShift | Qt::AltModifier}, {Qt::Key_F5, Qt::NoModifier}, {Qt::Key_Shift, Qt::ShiftModifier}}) {
        EXPECT_FALSE(tap(key, modifiers)) << key;
    }
    EXPECT_EQ(pasteboard->writes, 0);
    EXPECT_EQ(active(), "KivPaintTool");
    // A tool's letter switches tools and runs no menu command.
    EXPECT_TRUE(tap(Qt::Key_I));
    EXPECT_EQ(active(), "KivEyedropperTool");
    EXPECT_TRUE(image->select()->hasSelection());

    // A letter typed into a text field is the field's.
    auto* field = new QLineEdit(window.get());
    field->setFocus();
    // Q without modifiers is the quick mask's shortcut. The field accepts the key, so Qt doesn't
    // pass it on to the window and the manager doesn't see it.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    QApplication::sendEvent(field, &typed);
    EXPECT_EQ(field->text(), "q");
    EXPECT_FALSE(image->select()->isQuickMaskVisible());
}

TEST_F(MVKeyCommandManagerTest, TheCurrentToolOfTheLaterPackWinsASharedLetter) {
    ASSERT_TRUE(openDocument());
    // The eraser is neither of the tools that compete for B, so a switch to one of them shows.
    activate("KivEraserTool");
    const auto paint = tool("KivPaintTool");
    const auto pencil = tool("KivPencilTool");
    ASSERT_TRUE(paint && pencil);
    const qint64 pack = paint->toolpack();
    // The two must share a pack, as the stored index below chooses between tools of one pack.
    ASSERT_EQ(pencil->toolpack(), pack);
    const std::optional<qsizetype> pencilIndex = container->indexOfTool(pencil, pack);
    ASSERT_TRUE(pencilIndex);
    QVariantMap indexes;
    indexes.insert(QString::number(pack), qint64(*pencilIndex));
    // The choice is stored as a map from pack number to the tool's index in that pack: pack 3 with
    // its second tool current would be {"3": 1}.
    UserDefaults::standardUserDefaults()->setObject(indexes, KivToolsPresetContainer::CurrentIndexInToolPacksKey);

    // Paint comes first in the list, but the pencil is the one chosen in the pack.
    EXPECT_TRUE(tap(Qt::Key_B));
    EXPECT_EQ(active(), "KivPencilTool");

    // A tool of a later pack given the same letter wins over both.
    const auto earlier = tool("KivSelectRectTool");
    const auto later = tool("KivDodgeTool");
    ASSERT_TRUE(earlier && later);
    const auto packs = container->toolPacks();
    // Gives a pack's place in the container's order, which is what later and earlier mean here;
    // the pack's number itself is not compared.
    const auto position = [&](qint64 number) { return std::find(packs.begin(), packs.end(), number) - packs.begin(); };
    // The two new tools lie on either side of the pack with paint and pencil. Giving both the
    // letter B shows that the last pack wins, and not simply any pack other than the first match.
    ASSERT_GT(position(later->toolpack()), position(pack));
    ASSERT_LT(position(earlier->toolpack()), position(pack));
    earlier->setShortcut("B");
    later->setShortcut("B");
    activate("KivEraserTool");
    EXPECT_TRUE(tap(Qt::Key_B));
    EXPECT_EQ(active(), "KivDodgeTool");
}

TEST_F(MVKeyCommandManagerTest, ATappedLetterKeepsItsToolWhileAHeldOrUsedOneGivesWayOnRelease) {
    ASSERT_TRUE(openDocument());
    activate("KivPaintTool");
    // One press and one release with no repeat between them count as a tap, and the eraser stays.
    EXPECT_TRUE(tap(Qt::Key_E));
    EXPECT_EQ(active(), "KivEraserTool");
    EXPECT_FALSE(tap(Qt::Key_F5));  // the next request settles the switch
    EXPECT_EQ(active(), "KivEraserTool");

    activate("KivPaintTool");
    // The repeated presses mark the letter as held. The eraser stays through the auto-repeated
    // releases, and the real release below returns to paint.
    hold(Qt::Key_E, Qt::NoModifier, 3);
    EXPECT_EQ(active(), "KivEraserTool") << "while held";
    release(Qt::Key_E);
    EXPECT_EQ(active(), "KivPaintTool");

    // Used before the letter is let go.
    EXPECT_TRUE(press(Qt::Key_E));
    // The flag set below belongs to KivTool and not to the interface the container hands out,
    // hence the cast.
    const auto eraser = std::dynamic_pointer_cast<KivTool>(container->activeTool());
    ASSERT_TRUE(eraser);
    // Marks the eraser as used, as a stroke would. That alone makes the release give the tool
    // back, though the key was not repeated.
    eraser->setEventsSinceActivate(true);
    release(Qt::Key_E);
    EXPECT_EQ(active(), "KivPaintTool");
}

TEST_F(MVKeyCommandManagerTest, SpaceHeldGivesThePanToolAndCommandSpaceTheZoomToolUntilRelease) {
    ASSERT_TRUE(openDocument());
    activate("KivPaintTool");
    hold(Qt::Key_Space, Qt::NoModifier, 3);
    EXPECT_EQ(active(), "KivPanTool");
    release(Qt::Key_Space);
    EXPECT_EQ(active(), "KivPaintTool");

    // Ctrl stays down through the release, so it is the space bar's release that ends the zoom
    // tool.
    hold(Qt::Key_Space, Ctrl, 2);
    EXPECT_EQ(active(), "KivZoomTool");
    release(Qt::Key_Space, Ctrl);
    EXPECT_EQ(active(), "KivPaintTool");
}

// The space bar let go before the mouse button: the pan tool lasts until the
// drag ends, then the brush comes back without another key.
TEST_F(MVKeyCommandManagerTest, SpaceLetGoDuringTheDragGivesTheToolBackWhenTheDragEnds) {
    ASSERT_TRUE(openDocument());
    activate("KivPaintTool");
    hold(Qt::Key_Space, Qt::NoModifier, 3);
    // The processing manager holds the state of the drag. While it is set, the release below is
    // remembered and the tool is not switched.
    KivProcessingManager::sharedInstance().toolGestureStarted();
    release(Qt::Key_Space);
    // The manager checks that state itself: told of an end while the drag is still marked as
    // running, it keeps the pan tool.
    manager.gestureEnded();
    EXPECT_EQ(active(), "KivPanTool") << "the drag still runs";
    // The state is cleared before the manager is told, because it would otherwise find the drag
    // still running.
    KivProcessingManager::sharedInstance().toolGestureEnded();
    manager.gestureEnded();
    EXPECT_EQ(active(), "KivPaintTool");
    // A drag that ends with no key let go meanwhile leaves the tool as it is.
    activate("KivEraserTool");
    KivProcessingManager::sharedInstance().toolGestureStarted();
    KivProcessingManager::sharedInstance().toolGestureEnded();
    // No release is waiting from this drag, so there is no earlier tool to go back to.
    manager.gestureEnded();
    EXPECT_EQ(active(), "KivEraserTool");
}

TEST_F(MVKeyCommandManagerTest, WithTheBigDockOnlyReturnApplies) {
    const auto image = openDocument();
    ASSERT_TRUE(image);
    activate("KivPaintTool");
    KivFilterEdit& edit = KivFilterEdit::shared();
    ASSERT_TRUE(edit.startFilter(image, QStringLiteral("KivGaussianBlurFilter"), false));
    // The filter has put its own tool in place of paint, and that is the state in which the keys
    // below are refused.
    ASSERT_TRUE(std::dynamic_pointer_cast<KivFilterTool>(container->activeTool()));
    pasteboard->type = KivPasteboard::PNGType;

    // The list holds keys that work elsewhere, such as undo, copy and space, and near misses such
    // as Shift+Return. Escape isn't taken either, so it does not cancel the filter.
    for (const auto& [key, modifiers] : std::vector<std::pair<int, Qt::KeyboardModifiers>>{
             {Qt::Key_C, Qt::NoModifier}, {Qt::Key_Z, Qt::MetaModifier}, {Qt::Key_Z, Ctrl}, {Qt::Key_C, Ctrl},
             {Qt::Key_Return, Qt::ShiftModifier}, {Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_Space, Qt::NoModifier}}) {
        EXPECT_FALSE(tap(key, modifiers)) << key;
        EXPECT_TRUE(edit.isFiltering());
    }
    EXPECT_EQ(pasteboard->writes, 0);
    // Plain Return is taken and ends the filter, and the drain lets the work it queued finish.
    EXPECT_TRUE(tap(Qt::Key_Return));
    MainQueue::shared().drain();
    EXPECT_FALSE(edit.isFiltering());
}

TEST_F(MVKeyCommandManagerTest, KeysDuringAStrokeAreIgnored) {
    const auto image = openDocument();
    ASSERT_TRUE(image);
    activate("KivPaintTool");
    // While this is set the manager takes no key, whether it stands for a tool, the held pan tool
    // or a menu command.
    KivProcessingManager::sharedInstance().toolGestureStarted();
    EXPECT_FALSE(tap(Qt::Key_E));
    EXPECT_FALSE(tap(Qt::Key_Space));
    EXPECT_FALSE(tap(Qt::Key_Q));
    EXPECT_EQ(active(), "KivPaintTool");
    EXPECT_FALSE(image->select()->isQuickMaskVisible());
    KivProcessingManager::sharedInstance().toolGestureEnded();
    // The same letter works once the stroke is over, so the refusal above came from the stroke and
    // not from the key.
    EXPECT_TRUE(tap(Qt::Key_E));
    EXPECT_EQ(active(), "KivEraserTool");
}

// The brush's own keys reach it, and the modifiers of the last command last until the next request.
TEST_F(MVKeyCommandManagerTest, TheActiveToolsKeysReachItAndTheModifiersLastUntilTheNextRequest) {
    ASSERT_TRUE(openDocument());
    activate("KivPaintTool");
    // The list depends on the active tool, so it is fetched after paint was activated.
    const auto list = manager.keyCommands();
    const auto has = [&](const QString& input) {
        return std::any_of(list.begin(), list.end(), [&](const auto& c) { return c.input == input && c.modifierFlags == 0; });
    };
    EXPECT_TRUE(has("[") && has("]")) << "the brush's size keys come first";

    EXPECT_FALSE(press(Qt::Key_Up, Qt::ShiftModifier)) << "not a key of the brush";
    // These are presses without a release, so that the remembered modifiers can be read while they
    // last.
    EXPECT_TRUE(press(Qt::Key_Z, Ctrl));
    EXPECT_TRUE(manager.isCommandKeyDown());
    EXPECT_FALSE(manager.isShiftKeyDown());
    EXPECT_TRUE(press(Qt::Key_Z, CtrlShift));
    // Each question asks for its own modifier alone: Ctrl+Shift is not equal to Ctrl nor to Shift,
    // so both answer no.
    EXPECT_FALSE(manager.isCommandKeyDown() || manager.isShiftKeyDown()) << "a combination is neither";
    release(Qt::Key_Z, CtrlShift);
    // The release clears what the press had remembered.
    EXPECT_EQ(manager.activeModifierFlag(), 0);
}

}  // namespace

// Letters typed right after the text tool's click, before its editing view has
// the keyboard, are text: they switch no tool until the typing ends.
TEST_F(MVKeyCommandManagerTest, LettersSwitchNoToolWhileTheTextToolPlacesItsBox) {
    const auto image = openDocument();
    ASSERT_TRUE(image);
    activate("KivTextTool");
    const auto text = std::dynamic_pointer_cast<KivTextTool>(container->activeTool());
    ASSERT_TRUE(text);
    text->startEditingAtLocation(CGPointMake(20, 20), true);
    // The text tool counts as typing from this call on, before any field has the keyboard, and
    // this is what makes the manager refuse letters.
    ASSERT_TRUE(image->isTyping());
    // E is among the letters because it is known to switch to the eraser, so its refusal has a
    // meaning.
    for (int key : {Qt::Key_H, Qt::Key_E, Qt::Key_L, Qt::Key_O}) {
        EXPECT_FALSE(tap(key));
        EXPECT_EQ(active(), "KivTextTool");
    }
    text->cancel();
    ASSERT_FALSE(image->isTyping());
    // After the cancel the same E switches tools again, so nothing of the typing state is left.
    EXPECT_TRUE(tap(Qt::Key_E));
    EXPECT_EQ(active(), "KivEraserTool");
}
