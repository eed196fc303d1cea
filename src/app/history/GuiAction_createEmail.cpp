/*
 * Mails the selected documents in two stages: invoke settles the list of objects and runs the
 * download command, and its completion calls createEmail, which collects the local paths and opens
 * the composer. The list is fixed before the download starts, so a later change of selection does
 * not alter the mail. m_objects keeps the original selection for the message shown when there is
 * nothing to attach. The event is logged last, and only after the composer has accepted.
 */
#include "app/history/GuiAction_createEmail.h"

#include "app/commands/CommandSupport.h"
#include "app/commands/GuiAction_get.h"
#include "davclient/tasks/AdminTasks.h"
#include "davlib/adminInterface/LogEventMessages.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/mail/MailScripter.h"
#include "guilib/prefs/PreferenceController.h"
#include "platform/Alerts.h"

#include <QXmlStreamWriter>

#include <algorithm>

namespace VelLox::App {

using namespace VelLox::Gui;

std::shared_ptr<GuiAction_createEmail> GuiAction_createEmail::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_createEmail>(controller);
}

GuiAction_createEmail::GuiAction_createEmail(GuiActionController* controller)
    : DavGuiAction(localized("Mail as Attachment"), controller)
{
}

GuiAction_createEmail::~GuiAction_createEmail() = default;

QString GuiAction_createEmail::title()
{
    return titleForSelection("Mail Folder Contents as Attachments");
}

bool GuiAction_createEmail::can()
{
    GuiActionController* acting = controller();
    if (!acting || !acting->davClient() || !PreferenceController::mailAutomationSupported())
        return false;
    const QList<GuiDavObjectPtr> selection = acting->selectedObjects();
    if (selection.isEmpty())
        return false;
    // One version among ordinary documents is fine: two documents and one version count 1 and
    // pass, two versions count 2 and do not.
    int versions = 0;
    for (const GuiDavObjectPtr& object : selection) {
        if (object->isPermanent())
            return false;
        versions += object->isDocumentVersion() ? 1 : 0;
    }
    // The download the mail waits for takes one version at most (the viewing rule): two could never go.
    return versions < 2;
}

void GuiAction_createEmail::invoke()
{
    NorvikLog(3, "invoke {}", title().toStdString());
    GuiActionController* acting = controller();
    if (!acting || !acting->davClient())
        return;
    m_objects = acting->selectedObjects();
    if (m_objects.isEmpty())
        return;
    m_download = GuiAction_get::createWithController(acting);
    // The download gets the selection itself, folders included, while the mail uses the expanded
    // list.
    m_download->setObjects(m_objects);
    // A mail program takes files, not folders: a selected folder is mailed as the documents in it that the
    // download fetches.
    // Only folders need expanding; a version stays itself (its path would name its document, whose working
    // copy is not what was asked for).
    const bool folders = std::any_of(m_objects.cbegin(), m_objects.cend(),
                                     [](const GuiDavObjectPtr& object) { return object->isCollection(); });
    // Receives the name of a folder whose contents could not be read. The command then stops,
    // because the mail would lack that folder's documents without saying so.
    QString unread;
    const QList<GuiDavObjectPtr> attached = folders ? m_download->expandSelectedObjects(&unread) : m_objects;
    if (!unread.isEmpty()) {
        m_download.reset();
        acting->davClient()->tellStoppedWaiting(
            title(), localized("the folder \"%1\" was not read, so no mail was made.").arg(unread));
        return;
    }
    // The block holds the command and the command holds the download, so both stay alive until the
    // download has ended; the reset inside the block breaks the cycle.
    m_download->setCompletion([self = shared_from_this(), attached](bool complete) {
        self->m_download.reset();
        if (!complete) {
            NorvikLog(7, "Mail as Attachment: the download did not complete, no mail");
            return;
        }
        self->createEmail(attached);
    });
    m_download->invoke();
}

// Filters out folders, maps the rest to local paths and opens the message. It expects the files to
// be downloaded already and returns false without a client, without files or when the composer
// refuses.
bool GuiAction_createEmail::createEmail(const QList<GuiDavObjectPtr>& objects)
{
    GuiActionController* acting = controller();
    GuiDavClient* client = acting ? acting->davClient() : nullptr;
    if (!client)
        return false;
    QStringList attachments;
    QList<GuiDavObjectPtr> files;
    for (const GuiDavObjectPtr& object : objects)
        if (!object->isCollection())
            files << object;
    // Reached when the selected folders hold no documents. The names come from m_objects, since
    // the list of files is empty here.
    if (files.isEmpty()) {
        QStringList names;
        for (const GuiDavObjectPtr& object : m_objects)
            names << QStringLiteral("\u201C%1\u201D").arg(object->displayName());
        CommandSupport::ask(client->services(), localized("Nothing to attach"),
                            localized("%1 holds no documents to mail.").arg(names.join(QStringLiteral(", "))),
                            {localized("OK")}, QStringLiteral("nothingToMailAlert"),
                            Platform::AlertStyle::Informational);
        return false;
    }
    for (const GuiDavObjectPtr& object : files) {
        // The connection's own mapping keeps every path under its local root; a version is mailed from its
        // own copy, not from its document's working copy.
        const QString path = client->viewPathOfDavObject(object);
        NorvikLog(3, "Fullpath={}", path.toStdString());
        if (!path.isEmpty())
            attachments << path;
    }
    // A refusal returns before the logging, so no "EMail" event exists for a message that was
    // never opened.
    if (!MailScripter::openMailToAddress(client->services(), {}, QString(), QString(), attachments))
        return false;
    logMailEvent(*client, files);
    return true;
}

// Two objects give two "attachment" elements inside one "email" element, in list order. The writer
// escapes the text, so a name such as "R&D" keeps the XML well formed.
QString GuiAction_createEmail::eventData(const QList<GuiDavObjectPtr>& objects)
{
    QString data;
    QXmlStreamWriter writer(&data);
    writer.setAutoFormatting(false);
    writer.writeStartElement(QStringLiteral("email"));
    for (const GuiDavObjectPtr& object : objects)
        writer.writeTextElement(QStringLiteral("attachment"), object->decodedPath());
    writer.writeEndElement();
    return data;
}

void GuiAction_createEmail::logMailEvent(GuiDavClient& client, const QList<GuiDavObjectPtr>& objects)
{
    AdminHttpInterface::LogInfo info;
    info.setRecordType("EMail");
    info.setData(eventData(objects).toStdString());
    // The task is only started here; createEmail returns true without waiting for it.
    client.startTask(DavClient::LogEventTask::create(client.client(), info));
}

} // namespace VelLox::App
