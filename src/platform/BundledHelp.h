#pragma once

#include "platform/Help.h"

#include <QtCore/QSet>

namespace VelLox::Platform {

class Workspace;

// Help on a book of HTML pages shipped in a folder, opened at the anchor by the user's browser.
class BundledHelp : public Help
{
public:
    BundledHelp(Workspace& workspace, QString bookFolder);

    int gotoPage(const QString& path, const QString& anchor) override;

private:
    Workspace& m_workspace;
    QString m_bookFolder;
    // Missing pages already logged.
    QSet<QString> m_reported;
};

} // namespace VelLox::Platform
