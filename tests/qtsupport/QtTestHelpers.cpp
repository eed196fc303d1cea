#include "qtsupport/QtTestHelpers.h"

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

namespace VelLox::Test {

QString grabToPngIn(const QString& folder, QWidget* widget, const QString& name)
{
    if (!QDir().mkpath(folder))
        return {};
    widget->show();
    if (hasRealWindows() && !QTest::qWaitForWindowExposed(widget))
        return {};
    QCoreApplication::processEvents();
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

} // namespace VelLox::Test
