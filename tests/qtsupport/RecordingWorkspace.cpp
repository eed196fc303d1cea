/*
 * Carries out no desktop action: calls that would act pass through record(), which notes them and
 * answers `succeeds`, while the queries answer from the public lists and leave no entry in
 * `calls`.
 */
#include "qtsupport/RecordingWorkspace.h"

#include <QtCore/QUrl>

namespace VelLox::Test {

bool RecordingWorkspace::openFile(const QString& path)
{
    return record(QStringLiteral("openFile"), path);
}

bool RecordingWorkspace::openUrl(const QUrl& url)
{
    return record(QStringLiteral("openUrl"), url.toString());
}

bool RecordingWorkspace::openFileWith(const QString& path, const Platform::DesktopApplication& application)
{
    // The id comes before the path: "edit" and "/tmp/a.txt" are recorded as "openFileWith edit
    // /tmp/a.txt".
    return record(QStringLiteral("openFileWith"), application.id + QLatin1Char(' ') + path);
}

std::optional<Platform::DesktopApplication> RecordingWorkspace::defaultApplication(const QString&) const
{
    // An empty list has no first element to return, so it means that no default exists.
    if (applications.isEmpty())
        return std::nullopt;
    return applications.first();
}

QList<Platform::DesktopApplication> RecordingWorkspace::applicationsForFile(const QString&) const
{
    return applications;
}

bool RecordingWorkspace::hasApplication(const QString& desktopId) const
{
    return installedIds.contains(desktopId);
}

bool RecordingWorkspace::revealInFileManager(const QString& path)
{
    // Recorded as "reveal", not under the method's name.
    return record(QStringLiteral("reveal"), path);
}

bool RecordingWorkspace::isPackage(const QString& path) const
{
    return packagePaths.contains(path);
}

bool RecordingWorkspace::moveToTrash(const QString& path)
{
    return record(QStringLiteral("moveToTrash"), path);
}

bool RecordingWorkspace::record(const QString& operation, const QString& argument)
{
    calls.append(operation + QLatin1Char(' ') + argument);
    // Failing calls are recorded as well: `succeeds` changes the answer only.
    return succeeds;
}

} // namespace VelLox::Test
