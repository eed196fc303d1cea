#pragma once

#include "platform/Workspace.h"

#include <QtCore/QStringList>

namespace VelLox::Platform {

class DesktopEntry;
class Processes;

// Workspace on the freedesktop.org conventions, read by us: default and added applications from the
// mimeapps.list files, applications from the desktop entries of the XDG data folders, started with their
// Exec line through Processes; the file manager through its D-Bus interface; the trash through Qt.
class XdgWorkspace : public Workspace
{
public:
    // Folder extensions of documents that are folders on disk.
    static const QStringList defaultPackageExtensions;

    explicit XdgWorkspace(Processes& processes, QStringList packageExtensions = defaultPackageExtensions);

    bool openFile(const QString& path) override;
    bool openUrl(const QUrl& url) override;
    bool openFileWith(const QString& path, const DesktopApplication& application) override;
    std::optional<DesktopApplication> defaultApplication(const QString& path) const override;
    QList<DesktopApplication> applicationsForFile(const QString& path) const override;
    bool hasApplication(const QString& desktopId) const override;
    bool revealInFileManager(const QString& path) override;
    bool isPackage(const QString& path) const override;
    bool moveToTrash(const QString& path) override;

private:
    QList<DesktopEntry> entriesFor(const QString& mimeType) const;
    bool open(const QString& mimeType, const QString& target);
    bool start(const DesktopEntry& entry, const QString& target);

    Processes& m_processes;
    QStringList m_packageExtensions;
};

} // namespace VelLox::Platform
