#include "qtsupport/QtTestHelpers.h"

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

namespace VelLox::Test {

void rightClick(QWidget* widget, const QPoint& at, Qt::KeyboardModifiers modifiers)
{
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::RightButton, modifiers, widget->mapTo(top, at));
}

QString grabToPngIn(const QString& compiledFolder, QWidget* widget, const QString& name)
{
    // scripts/look sends the pictures of each of its runs (scale, palette) to a folder of their own.
    const QString chosen = qEnvironmentVariable("VELLOX_SCREENSHOT_DIR");
    const QString folder = chosen.isEmpty() ? compiledFolder : chosen;
    if (!QDir().mkpath(folder))
        return {};
    widget->show();
    if (hasRealWindows() && !QTest::qWaitForWindowExposed(widget))
        return {};
    QCoreApplication::processEvents();
    // A replaced cell or child is only deleted later, at the event loop; a person never sees it beside the
    // new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget->grab().save(path, "PNG") ? path : QString();
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    return QTest::qWaitFor(condition, static_cast<int>(limit.count()));
}

bool hasRealWindows()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

QPalette darkPalette()
{
    QPalette palette;
    for (const auto role : {QPalette::Window, QPalette::Button})
        palette.setColor(role, QColor(53, 53, 53));
    palette.setColor(QPalette::Base, QColor(30, 30, 30));
    for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(role, QColor(230, 230, 230));
    return palette;
}

} // namespace VelLox::Test
