#include "guilib/widgets/KeysFollowWindows.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

// The window system may report the focus on a sheet after the sheet has gone; by then a dialog may have
// opened over the window. The keys go to the dialog in front, not to the window under it.
TEST(KeysFollowWindows, AHiddenWindowHandsTheKeysToTheModalDialogOpenMeanwhileElseToItsWindow)
{
    static const bool installed = [] {
        KeysFollowWindows::install();
        return true;
    }();
    ASSERT_TRUE(installed);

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

} // namespace
} // namespace VelLox::Gui
