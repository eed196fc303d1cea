#pragma once

#include "common/FileName.h"
#include "davclient/client/FileUtils.h"
#include "platform/Services.h"

#include <QFile>
#include <QString>

namespace VelLox::App {

// A local path as the core names files.
inline FileName localFileName(const QString& path)
{
    return FileName(QFile::encodeName(path).toStdString());
}

// Whether the local path lies at or below the folder, compared as written (links are not resolved).
inline bool isLocalPathBelow(const QString& folder, const QString& path)
{
    return DavClient::FileUtils::isPathBelow(localFileName(folder), localFileName(path));
}

// An application-modal alert with an OK button; nothing when there is no one to ask.
void showAlert(const Platform::Services& services, const QString& title, const QString& message);

} // namespace VelLox::App
