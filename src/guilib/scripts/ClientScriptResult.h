#pragma once

#include <QString>
#include <QVariantMap>

namespace VelLox::Gui {

// What a client script hands back to the upload or check-in that asked.
enum ClientScriptResult : int {
    ClientScriptResultOK = 0,
    // Only for an event the runner does not know.
    ClientScriptResultUnknownEvent = 1,
    ClientScriptResultSKIP = 2,
    ClientScriptResultSTOP = 3,
};

enum ClientScriptEvent : int {
    ClientScriptEventPreUpload = 0,
    ClientScriptEventPreCheckin = 1,
};

// Named text values for rules and script parameters ("x-vellox-link", "username", ...).
using ClientScriptValues = QVariantMap;

// "OK", "SKIP", "STOP", "CANCEL" exactly; none for anything else.
bool clientScriptResultFromText(const QString& text, int& result);

} // namespace VelLox::Gui
