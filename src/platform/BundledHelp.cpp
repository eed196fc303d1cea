#include "platform/BundledHelp.h"

#include "platform/PlatformLog.h"
#include "platform/Workspace.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

namespace VelLox::Platform {

BundledHelp::BundledHelp(Workspace& workspace, QString bookFolder)
    : m_workspace(workspace), m_bookFolder(std::move(bookFolder))
{
}

int BundledHelp::gotoPage(const QString& path, const QString& anchor)
{
    const QString page = QDir::cleanPath(m_bookFolder + QLatin1Char('/') + path);
    // A path climbing out of the book is as missing as an absent page.
    if (!page.startsWith(QDir::cleanPath(m_bookFolder) + QLatin1Char('/')) || !QFileInfo(page).isFile()) {
        // Once a page: a help button pressed again would fill the log with the same line.
        if (!m_reported.contains(page)) {
            m_reported.insert(page);
            qCWarning(platformLog) << "Help page not found:" << page;
        }
        return FileNotFound;
    }
    QUrl url = QUrl::fromLocalFile(page);
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    return m_workspace.openUrl(url) ? 0 : OpenFailed;
}

} // namespace VelLox::Platform
