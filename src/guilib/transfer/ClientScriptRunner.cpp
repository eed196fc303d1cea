/*
 * Casts a client's script controller to the runner interface; no controller or another type gives
 * null.
 */
#include "guilib/transfer/ClientScriptRunner.h"

#include "guilib/bridge/GuiDavClient.h"

namespace VelLox::Gui {

ClientScriptRunner* ClientScriptRunner::of(GuiDavClient& client)
{
    return dynamic_cast<ClientScriptRunner*>(client.scriptController());
}

} // namespace VelLox::Gui
