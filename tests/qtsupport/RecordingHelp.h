#pragma once

#include "platform/Help.h"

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

} // namespace VelLox::Test
