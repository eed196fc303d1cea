#include "app/movecopy/MoveCopyDestChecker.h"

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/MetaTagArray.h"
#include "platform/Alerts.h"

#include <QCoreApplication>

namespace VelLox::Gui {

bool MoveCopyDestChecker::checkDestination(const GuiDavFolderPtr& destination, GuiDavClient& client,
                                           const QString& action)
{
    if (!client.documentMetaTags(destination).hasMandatory())
        return true;
    Platform::Alerts* alerts = client.services().alerts;
    if (!alerts)
        return false;
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.title = QCoreApplication::translate("MoveCopyDestChecker", "Folder has Mandatory Meta Data");
    request.message = QCoreApplication::translate(
        "MoveCopyDestChecker",
        "The destination folder has mandatory meta data.\nThis operation will not automatically set them.\n\n"
        "If you want to enforce the mandatory meta data then you will need to \"Update Document Tags\" for "
        "each file being moved");
    request.buttons = {action, QCoreApplication::translate("MoveCopyDestChecker", "Cancel")};
    request.objectName = QStringLiteral("mandatoryTagsWarning");
    return alerts->run(request).button == 0;
}

} // namespace VelLox::Gui
