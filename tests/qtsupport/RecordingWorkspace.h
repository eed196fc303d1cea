#pragma once

#include "platform/Workspace.h"

#include <QtCore/QStringList>

namespace VelLox::Test {

// Workspace that records each call as "operation argument" ("openFile /tmp/a.txt", "openUrl file:...#x")
// and answers from what the test set.
class RecordingWorkspace : public Platform::Workspace
{
public:
    bool openFile(const QString& path) override;
    bool openUrl(const QUrl& url) override;
    bool openFileWith(const QString& path, const Platform::DesktopApplication& application) override;
    std::optional<Platform::DesktopApplication> defaultApplication(const QString& path) const override;
    QList<Platform::DesktopApplication> applicationsForFile(const QString& path) const override;
    bool hasApplication(const QString& desktopId) const override;
    bool revealInFileManager(const QString& path) override;
    bool isPackage(const QString& path) const override;
    bool moveToTrash(const QString& path) override;

    QStringList calls;
    bool succeeds = true;                             // what the opening, revealing and trashing calls answer
    QList<Platform::DesktopApplication> applications; // for every file, the first is the default
    QStringList installedIds;
    QStringList packagePaths;

private:
    bool record(const QString& operation, const QString& argument);
};

} // namespace VelLox::Test
