/*
 * Maps a script's text answer to its result code; matching is case-sensitive, and unknown text
 * returns false and leaves `result` as it was.
 */
#include "guilib/scripts/ClientScriptResult.h"

namespace VelLox::Gui {

bool clientScriptResultFromText(const QString& text, int& result)
{
    if (text == QLatin1String("OK"))
        result = ClientScriptResultOK;
    else if (text == QLatin1String("SKIP"))
        result = ClientScriptResultSKIP;
    else if (text == QLatin1String("STOP") || text == QLatin1String("CANCEL"))
        result = ClientScriptResultSTOP;
    else
        return false;
    return true;
}

} // namespace VelLox::Gui
