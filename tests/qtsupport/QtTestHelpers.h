#pragma once

#include "support/TestPaths.h"

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtGui/QPalette>

#include <chrono>
#include <functional>

class QWidget;

namespace VelLox::Test {

// Shows the widget (not modally), lets it lay itself out and writes what it looks like to
// `folder`/`name`.png (the folder named by the environment variable VELLOX_SCREENSHOT_DIR instead, when
// set); returns the file's path, empty when it could not be written.
QString grabToPngIn(const QString& folder, QWidget* widget, const QString& name);

// Serves events until `condition` holds or `limit` has passed; returns the condition. The default is generous:
// CI runs the tests under the sanitizers on a small, loaded machine.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(30));

// A right-click at `at` (in the widget) as the window system gives it: through the widget's window, so
// Qt makes the press, the context-menu event and the release as for a person's click. The window must be
// shown.
void rightClick(QWidget* widget, const QPoint& at, Qt::KeyboardModifiers modifiers = {});

// Whether windows are real (the *RealWindow* tests run under Xvfb) rather than offscreen.
bool hasRealWindows();

// <build>/screenshots/<label>/<name>.png, for a person to look at (scripts/look: at other scales and
// palettes).
inline QString grabToPng(QWidget* widget, const QString& name)
{
    return grabToPngIn(QString::fromStdString(VelLox::Test::screenshotDir()), widget, name);
}

// A dark palette as a desktop theme may give it: window and button (53, 53, 53), base (30, 30, 30), the
// text roles (230, 230, 230); the other roles as Qt's default.
QPalette darkPalette();

} // namespace VelLox::Test

// First line of a *RealWindow* test: skipped where windows are offscreen.
#define VELLOX_REQUIRE_REAL_WINDOWS()                                                                        \
    do {                                                                                                     \
        if (!VelLox::Test::hasRealWindows())                                                                 \
            GTEST_SKIP() << "needs a real display (runs under Xvfb as <label>_realwindow)";                  \
    } while (false)
