#pragma once

#include "guilib/commands/DavGuiAction.h"
#include "guilib/model/GuiDavObject.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace VelLox::Gui {
class GuiDavClient;
}

namespace VelLox::App {

class GuiAction_get;

// "Mail as Attachment": the selection downloaded by the download command, then a new message in the
// desktop's mail composer with the local copies attached, in selection order. Nothing is mailed after a
// failed or cancelled download. Once the composer has accepted, an "EMail" event listing the server paths
// goes to the server's event log. Main thread.
class GuiAction_createEmail : public Gui::DavGuiAction, public std::enable_shared_from_this<GuiAction_createEmail>
{
public:
    static std::shared_ptr<GuiAction_createEmail> createWithController(Gui::GuiActionController* controller);
    explicit GuiAction_createEmail(Gui::GuiActionController* controller);
    ~GuiAction_createEmail() override;

    QString title() override;
    bool can() override;
    void invoke() override;
    // Opens the message for the objects; false when the composer refused.
    bool createEmail(const QList<Gui::GuiDavObjectPtr>& objects);

    // The event record's data: an "email" element with one "attachment" per object (its decoded server
    // path), without declaration or indentation.
    static QString eventData(const QList<Gui::GuiDavObjectPtr>& objects);
    // Starts the "EMail" event on the connection; its outcome is only logged.
    static void logMailEvent(Gui::GuiDavClient& client, const QList<Gui::GuiDavObjectPtr>& objects);

private:
    std::shared_ptr<GuiAction_get> m_download;
    QList<Gui::GuiDavObjectPtr> m_objects;
};

} // namespace VelLox::App
