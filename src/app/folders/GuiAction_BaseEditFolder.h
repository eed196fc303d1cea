#pragma once

#include "guilib/commands/DavGuiAction.h"
#include "guilib/model/MetaTagArray.h"
#include "guilib/model/PropertyDefArray.h"

#include "davclient/client/PropertyNameList.h"
#include "davlib/PropPatchProperties.h"

#include <QString>

#include <memory>
#include <optional>

namespace VelLox::DavClient {
class BaseEditCollectionTask;
}

namespace VelLox::App {

// The base of the New Folder and Edit Folder Properties commands.
class GuiAction_BaseEditFolder : public Gui::DavGuiAction
{
public:
    using Gui::DavGuiAction::DavGuiAction;

    // Gives the folder task either the template only, or the folder's own settings: the document tags when
    // given (also an empty list: the user cleared them), the change set always, the tag order and the
    // columns when not empty. Tags not given leave the folder's document tags as they are.
    static void setupTask(DavClient::BaseEditCollectionTask& task,
                          const std::optional<Gui::MetaTagArray>& docMetaTags,
                          const Properties::PropPatchProperties& metaTagProperties,
                          const DavClient::OrderedPropertyNameList& metaTagOrder,
                          const Gui::PropertyDefArray& columns, const std::optional<QString>& templateName);
};

// The name rule of a new folder: not empty, no leading or trailing space, at most 1024 UTF-16 code units,
// no "/" or "\", and no child of that name in the parent (`parentHasChild`).
bool isValidFolderName(const QString& name, bool parentHasChild);

} // namespace VelLox::App
