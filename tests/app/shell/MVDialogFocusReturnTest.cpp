#include "app/shell/MVDialogFocusReturn.h"

#include "WindowSystemWaits.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using windowsystem::runUntil;

// The program's window as far as the keyboard goes: a canvas that takes the
// focus and a field beside it, which had the focus before the dialog.
class DialogFocus : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QHBoxLayout(&window);
        canvas = new QWidget(&window);
        canvas->setFocusPolicy(Qt::StrongFocus);
        canvas->setMinimumSize(200, 200);
        field = new QLineEdit(&window);
        layout->addWidget(canvas);
        layout->addWidget(field);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(runUntil([&] { return window.isActiveWindow(); })) << "the window never became active";
        field->setFocus();
        ASSERT_TRUE(runUntil([&] { return QApplication::focusWidget() == field; }));
    }

    // A dialog over the window with the keyboard in its own field.
    static void showWithKeyboard(QDialog& dialog) {
        auto* typed = new QLineEdit(&dialog);
        dialog.show();
        dialog.activateWindow();
        typed->setFocus();
        ASSERT_TRUE(runUntil([&] { return dialog.isActiveWindow() && QApplication::focusWidget() == typed; }))
            << "the dialog never took the keyboard";
    }

    QWidget window;
    QWidget* canvas = nullptr;
    QLineEdit* field = nullptr;
};

// However the dialog goes, the window is active again and the canvas has the
// keyboard, with or without a window manager (which, where it runs, hands the
// focus back to the window's field it had before).
TEST_F(DialogFocus, AClosedDialogGivesTheKeyboardToTheCanvas) {
    const struct {
        const char* name;
        Qt::WindowModality modality;
        void (*close)(QDialog&);
    } cases[] = {{"window-modal, accepted", Qt::WindowModal, [](QDialog& d) { d.accept(); }},
                 {"modeless, rejected", Qt::NonModal, [](QDialog& d) { d.reject(); }},
                 {"application-modal, hidden", Qt::ApplicationModal, [](QDialog& d) { d.hide(); }}};
    MVDialogFocusReturn giveBack(&window, [this]() -> QWidget* { return canvas; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field->setFocus();
        QDialog dialog(&window);
        dialog.setWindowModality(c.modality);
        showWithKeyboard(dialog);
        c.close(dialog);
        EXPECT_TRUE(runUntil([&] { return window.isActiveWindow() && QApplication::focusWidget() == canvas; }))
            << "active window " << (QApplication::activeWindow() == &window) << ", focus on the field "
            << (QApplication::focusWidget() == field);
    }
}

// A dialog takes the keyboard as it shows, its first field focused, without a
// click and without being asked: with no window manager nothing else gives it,
// and keys typed for it would reach the window's tools.
TEST_F(DialogFocus, AShownDialogTakesTheKeyboardWithoutAClick) {
    const struct {
        const char* name;
        Qt::WindowModality modality;
    } cases[] = {{"window-modal", Qt::WindowModal}, {"modeless", Qt::NonModal}, {"application-modal", Qt::ApplicationModal}};
    MVDialogFocusReturn focus(&window, [this]() -> QWidget* { return canvas; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog dialog(&window);
        dialog.setWindowModality(c.modality);
        auto* typed = new QLineEdit(&dialog);
        dialog.show();
        EXPECT_TRUE(runUntil([&] { return dialog.isActiveWindow() && QApplication::focusWidget() == typed; }))
            << "active window " << (QApplication::activeWindow() == &window ? "the window" : "another");
        dialog.accept();
        ASSERT_TRUE(runUntil([&] { return window.isActiveWindow() && QApplication::focusWidget() == canvas; }));
    }
}

// A menu opened over the window while a dialog with the keyboard was going (a
// "Saving" alert outlives its save a little) stays open in the painter's hands
// once the dialog has gone, and the window holds the keyboard under it.
TEST_F(DialogFocus, AMenuOpenedAsADialogGoesStaysOpen) {
    MVDialogFocusReturn focus(&window, [this]() -> QWidget* { return canvas; });
    QDialog dialog(&window);
    showWithKeyboard(dialog);
    QMenu menu(&window);
    menu.addAction(QStringLiteral("Gaussian Blur..."));
    menu.popup(window.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(runUntil([&] { return menu.isVisible(); }));
    dialog.hide();
    EXPECT_TRUE(runUntil([&] { return !menu.isVisible() || QGuiApplication::focusWindow() == window.windowHandle(); }));
    EXPECT_TRUE(menu.isVisible()) << "the menu closed as the dialog went";
    menu.hide();
    EXPECT_TRUE(runUntil([&] { return window.isActiveWindow() && QApplication::focusWidget() == canvas; }));
}

// While a second dialog is still up it keeps the keyboard; once it goes too,
// the canvas has it. A canvas that is not shown leaves the keyboard to the window.
TEST_F(DialogFocus, TheKeyboardWaitsForTheLastDialogAndFallsBackToTheWindow) {
    MVDialogFocusReturn giveBack(&window, [this]() -> QWidget* { return canvas; });
    QDialog first(&window);
    QDialog second(&window);
    showWithKeyboard(first);
    showWithKeyboard(second);
    QWidget* typed = QApplication::focusWidget();
    first.accept();
    // The turns in which the canvas would have taken it.
    int turns = 0;
    runUntil([&] { return ++turns > 20; });
    EXPECT_EQ(QApplication::focusWidget(), typed);
    EXPECT_TRUE(second.isActiveWindow());
    canvas->hide();
    second.accept();
    EXPECT_TRUE(runUntil([&] { return window.isActiveWindow() && QApplication::focusWidget() == &window; }));
}

}  // namespace
