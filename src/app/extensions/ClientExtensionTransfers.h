#pragma once

#include "guilib/model/GuiDavObject.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace VelLox::Properties {
class PropPatchProperties;
}

namespace VelLox::Gui {

class GuiActionController;

// The client's own transfers and dialogs as a client extension's internal actions use them: the transfer
// processors and the check-in dialog of the controller's connection. Main thread; each completion runs
// once, on the main thread, with whether the transfer succeeded (a cancelled one did not).
class ClientExtensionTransfers
{
public:
    using Completion = std::function<void(bool succeeded)>;

    virtual ~ClientExtensionTransfers() = default;

    // The tag dialog over the controller's window; true and `properties` replaced when confirmed.
    virtual bool showMetaTagDialog(GuiActionController& controller, const GuiDavObjectPtr& object,
                                   const QString& heading, const QStringList& tags,
                                   const QStringList& groupTags, int maxGroups,
                                   Properties::PropPatchProperties& properties) = 0;
    virtual void get(GuiActionController& controller, const GuiDavObjectPtr& object, const QString& target,
                     const QString& title, Completion completion) = 0;
    virtual void checkout(GuiActionController& controller, const GuiDavObjectPtr& object,
                          const QString& target, const QString& title, Completion completion) = 0;
    // Makes the folder `name` in `parent` and waits for it, serving events; true when it is there.
    virtual bool makeFolder(GuiActionController& controller, const GuiDavFolderPtr& parent,
                            const QString& name) = 0;
    // Uploads the files into the folder `name` of `parent` with the tag values; the local files stay.
    virtual void put(GuiActionController& controller, const GuiDavFolderPtr& parent, const QString& name,
                     const QStringList& files, const Properties::PropPatchProperties& properties,
                     Completion completion) = 0;
    // `title` names the add-in in the alert of a failure.
    virtual void checkin(GuiActionController& controller, const GuiDavObjectPtr& object,
                         const QString& folder, const Properties::PropPatchProperties& properties,
                         const QString& title, Completion completion) = 0;
    // Gives up the object's check-out, asking first about a changed local copy.
    virtual void undoCheckout(GuiActionController& controller, const GuiDavObjectPtr& object,
                              Completion completion) = 0;
};

} // namespace VelLox::Gui
