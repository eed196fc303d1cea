#pragma once

#include "platform/Help.h"
#include "support/TestPaths.h"

#include <QtCore/QFile>
#include <QtCore/QStringList>

namespace VelLox::Test {

// Help that records each page asked for as "path#anchor" ("path" without an anchor) and answers `result`.
class RecordingHelp : public Platform::Help
{
public:
    int gotoPage(const QString& path, const QString& anchor) override
    {
        calls.append(anchor.isEmpty() ? path : path + QLatin1Char('#') + anchor);
        return result;
    }

    QStringList calls;
    int result = 0;
};

// Whether the help book of the sources holds `path` ("pgs/....html"): a Help button naming a page the
// book lacks opens nothing.
inline bool inHelpBook(const QString& path)
{
    return QFile::exists(QString::fromStdString(VelLox::Test::sourceDir() + "/src/guilib/help/") + path);
}

} // namespace VelLox::Test
