/*
 * Lets a test watch and steer script runs: each call is stored first, then a replaceable function
 * may edit the properties and choose the result.
 */
#pragma once

#include "guilib/transfer/ClientScriptRunner.h"

#include "davlib/PropPatchProperties.h"

#include <QObject>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace VelLox::Test {

// The connection's script controller in tests: records each call and answers 0 unless told otherwise.
class FakeScripts : public QObject, public Gui::ClientScriptRunner
{
public:
    struct Call
    {
        QStringList files;
        QVariantMap dictionary;
        int event = -1;
    };

    int applyScriptsForFile(QStringList& files, Properties::PropPatchProperties& properties,
                            const QVariantMap& dictionary, int event) override
    {
        calls.push_back({files, dictionary, event});
        // Only the first path reaches the function; value(0) gives an empty string when the list
        // is empty.
        return answer ? answer(files.value(0), properties) : 0;
    }

    std::vector<Call> calls;
    std::function<int(const QString&, Properties::PropPatchProperties&)> answer;
};

} // namespace VelLox::Test
