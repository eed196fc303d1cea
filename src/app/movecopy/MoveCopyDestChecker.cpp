/*
 * Asks the user to confirm a plain move or copy when the destination folder prescribes mandatory
 * tags. It changes neither the objects nor the folder; the caller goes on or stops by the returned
 * bool.
 */
#include "app/movecopy/MoveCopyDestChecker.h"

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/MetaTagArray.h"
#include "platform/Alerts.h"

#include <QCoreApplication>

namespace VelLox::Gui {

bool MoveCopyDestChecker::checkDestination(const GuiDavFolderPtr& destination, GuiDavClient& client,
                                           const QString& action, bool move)
{
    // Checked before the alert service is looked up, so folders without mandatory tags pass even
    // where no alert can be shown.
    if (!client.documentMetaTags(destination).hasMandatory())
        return true;
    Platform::Alerts* alerts = client.services().alerts;
    // Without an alert service nobody can agree, so the operation is refused.
    if (!alerts)
        return false;
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.title = QCoreApplication::translate("MoveCopyDestChecker", "Folder has Mandatory Meta Data");
    // The last words name what the user is doing: a copy leaves the originals where they are.
    request.message =
        move ? QCoreApplication::translate(
                   "MoveCopyDestChecker",
                   "The destination folder has mandatory meta data.\nThis operation will not automatically "
                   "set "
                   "them.\n\nIf you want to enforce the mandatory meta data then you will need to \"Update "
                   "Document Tags\" for each file being moved")
             : QCoreApplication::translate(
                   "MoveCopyDestChecker",
                   "The destination folder has mandatory meta data.\nThis operation will not automatically "
                   "set "
                   "them.\n\nIf you want to enforce the mandatory meta data then you will need to \"Update "
                   "Document Tags\" for each file being copied");
    // The order matters: the result is compared by index, 0 for `action` and 1 for Cancel. Putting
    // Cancel first would turn a refusal into consent.
    request.buttons = {action, QCoreApplication::translate("MoveCopyDestChecker", "Cancel")};
    request.objectName = QStringLiteral("mandatoryTagsWarning");
    return alerts->run(request).button == 0;
}

} // namespace VelLox::Gui
