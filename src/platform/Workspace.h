#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

class QUrl;

namespace VelLox::Platform {

// An installed application, as its desktop entry describes it.
struct DesktopApplication
{
    QString id; // desktop file id, "org.example.Editor.desktop"
    QString name;
    QString exec;        // the Exec line, field codes included
    QString desktopFile; // full path of the entry
};

// The user's desktop: default applications, opening files and addresses, the file manager, the trash.
// Main thread.
class Workspace
{
public:
    virtual ~Workspace() = default;

    // Opens the file with its default application; false when there is none or it did not start.
    virtual bool openFile(const QString& path) = 0;
    // Opens an address (a local file with a fragment included) with the default application of its type.
    virtual bool openUrl(const QUrl& url) = 0;
    virtual bool openFileWith(const QString& path, const DesktopApplication& application) = 0;
    virtual std::optional<DesktopApplication> defaultApplication(const QString& path) const = 0;
    // The applications that open the file's type, the default first.
    virtual QList<DesktopApplication> applicationsForFile(const QString& path) const = 0;
    // Whether a desktop entry with that id is installed.
    virtual bool hasApplication(const QString& desktopId) const = 0;
    // Shows the item selected in the file manager (its folder when that is not possible).
    virtual bool revealInFileManager(const QString& path) = 0;
    // A folder the user handles as one document (its extension is in the package list).
    virtual bool isPackage(const QString& path) const = 0;
    // Moves a local file or folder to the user's trash.
    virtual bool moveToTrash(const QString& path) = 0;
};

} // namespace VelLox::Platform
