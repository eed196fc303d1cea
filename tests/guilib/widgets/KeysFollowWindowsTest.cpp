#include "guilib/widgets/KeysFollowWindows.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

// The window system may report the focus on a sheet after the sheet has gone; by then a dialog may have
// opened over the window. The keys go to the dialog in front, not to the window under it.
void install()
{
    static const bool installed = [] {
        KeysFollowWindows::install();
        return true;
    }();
    ASSERT_TRUE(installed);
}

TEST(KeysFollowWindows, AHiddenWindowHandsTheKeysToTheModalDialogOpenMeanwhileElseToItsWindow)
{
    install();

    for (const bool dialogOpen : {true, false}) {
        SCOPED_TRACE(dialogOpen ? "a modal dialog is open" : "no dialog is open");
        QMainWindow window;
        window.show();
        QDialog sheet(&window);
        sheet.show();
        QDialog dialog(&window);
        dialog.setWindowModality(Qt::WindowModal);
        if (dialogOpen)
            dialog.show();

        sheet.hide();
        // As the late focus report leaves it: the hidden sheet counts as the active window.
        QApplication::setActiveWindow(&sheet);
        QWidget passing;
        passing.show();
        passing.hide();
        QCoreApplication::processEvents();

        EXPECT_EQ(QApplication::activeWindow(), dialogOpen ? static_cast<QWidget*>(&dialog) : &window);
        dialog.hide();
    }
}

// A sheet activated and hidden within a blink can leave no window active while the application's focus
// window is still the hidden sheet's, and the window system's focus already on the window under it: no
// focus report comes after that, so the keys go to the sheet's window (or the dialog in front) at once.
TEST(KeysFollowWindows, NoActiveWindowAndTheFocusOnAHiddenSheetHandTheKeysToItsWindow)
{
    install();

    for (const bool dialogOpen : {false, true}) {
        SCOPED_TRACE(dialogOpen ? "a modal dialog is open" : "no dialog is open");
        QMainWindow window;
        window.show();
        QDialog dialog(&window);
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setAttribute(Qt::WA_ShowWithoutActivating);
        QDialog sheet(&window);
        sheet.show();
        sheet.activateWindow();
        QCoreApplication::processEvents();
        ASSERT_EQ(QGuiApplication::focusWindow(), sheet.windowHandle());
        if (dialogOpen)
            dialog.show();

        sheet.hide();
        // Hiding the active window leaves none active; the focus window stays the hidden one's.
        QApplication::setActiveWindow(nullptr);
        QCoreApplication::processEvents();

        EXPECT_EQ(QApplication::activeWindow(), dialogOpen ? static_cast<QWidget*>(&dialog) : &window);
        dialog.hide();
    }
}

// A window system may give the keys to a window under a modal dialog: to the main window (the one it
// focused last), or keep them there as a dialog opens over a progress sheet. They go to the dialog in front;
// a window the dialog opened itself, or a window no dialog blocks, keeps them.
TEST(KeysFollowWindows, AWindowUnderAModalDialogHandsTheKeysToTheDialog)
{
    install();
    QMainWindow window;
    window.show();
    QMainWindow other;
    other.show();
    QDialog sheet(&window);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    QDialog dialog(&window);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAttribute(Qt::WA_ShowWithoutActivating);
    QApplication::setActiveWindow(&sheet);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &dialog) << "the dialog opened over the sheet";

    struct Case
    {
        const char* name;
        QWidget* given;
        QWidget* expected;
    };
    QDialog fromDialog(&dialog);
    fromDialog.setAttribute(Qt::WA_ShowWithoutActivating);
    fromDialog.show();
    const Case cases[] = {
        {"the main window", &window, &dialog},
        {"the sheet under the dialog", &sheet, &dialog},
        {"a window the dialog opened", &fromDialog, &fromDialog},
        {"another main window", &other, &other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setActiveWindow(c.given);
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), c.expected);
    }
    fromDialog.hide();
    dialog.hide();
    sheet.hide();
}

} // namespace
} // namespace VelLox::Gui
