/*
 * Sets, changes and clears the e-mail notification property of server objects. Subscribing takes a
 * single object, shows its mask in a modal dialog and passes a confirmed change to store();
 * unsubscribing asks a question and then clears the property on the whole selection. Both send
 * their changes through patchInBackground, whose callback comes back on the main thread with one
 * refusal text per object, in the objects' order. Accepted changes go into the subscriptions list,
 * refused ones into a single alert, and finish() then ends the command.
 */
#include "app/share/SubscribeCommands.h"

#include "app/commands/CommandSupport.h"
#include "app/share/EmailNotificationDialog.h"
#include "davclient/client/DavObject.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/PropPatchProperties.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/ErrorAlert.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/userstate/SubscriptionsManager.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"

#include <QPointer>

#include <string>
#include <utility>

namespace VelLox::Gui {

namespace {

constexpr std::uint16_t s_subFolders = EmailNotificationMask::SubFolders;

std::uint16_t maskOf(const GuiDavObjectPtr& object)
{
    // A null object reads as 0, the same as one with no notifications set.
    return object ? DavClient::SMTPDavObjectHelper::getEmailProp(object->davObject()) : 0;
}

bool hasEmailProp(const GuiDavObjectPtr& object)
{
    // Asks whether the property is there, whatever its value. The subscribe command needs this and
    // not a non-zero mask, because an object without notifications is what the user subscribes to.
    return object && DavClient::SMTPDavObjectHelper::hasEmailProp(object->davObject());
}

SubscriptionsManager* subscriptions(GuiDavClient* client)
{
    // The result is null without a client or when the manager is of another type, so callers test
    // it.
    return client ? qobject_cast<SubscriptionsManager*>(client->manager(GuiDavClient::Manager::Subscriptions))
                  : nullptr;
}

// One PROPPATCH of the notification property per object on the connection's background pool (the main
// thread never waits behind a transfer); `done` gets, on the main thread, each one's refusal (empty when it
// was accepted).
void patchInBackground(GuiDavClient& client, const QList<GuiDavObjectPtr>& objects, const std::string& value,
                       std::function<void(const QStringList&)> done)
{
    auto core = client.client();
    Platform::MainThread* mainThread = client.services().mainThread;
    std::vector<std::shared_ptr<DavClient::DavObject>> targets;
    // The objects must not be null here. Their server-side objects are collected before the work
    // moves to the pool, so the background code does not touch the GUI wrappers.
    for (const auto& object : objects)
        targets.push_back(object->davObject());
    // The lambda is mutable so that the callback can be moved on into the main-thread post; a
    // capture in a const lambda would be copied instead.
    client.runInBackground([core, mainThread, targets, value, done = std::move(done)]() mutable {
        QStringList refusals;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            Properties::PropPatchProperties change;
            change.setString(Extension::Smtp::EmailPropName, value);
            // The try block sits inside the loop, so one refusal does not stop the remaining
            // objects. Both paths append exactly one entry, which keeps refusals[i] matched to
            // targets[i].
            try {
                core->propPatchDirect(targets[i], change);
                refusals << QString();
            } catch (const std::exception& e) {
                NorvikLog(9, "Exception in proppatch {}", e.what());
                refusals << QString::fromStdString(e.what());
                if (refusals.back().isEmpty())
                    refusals.back() = QStringLiteral("?");
            }
        }
        // One post covers the whole batch, after the last object has been tried.
        mainThread->post([done = std::move(done), refusals] { done(refusals); });
    });
}

// The objects whose change the server refused, and why: the dialog has closed as if all went through.
void tellRefused(const Platform::Services& services, const QList<GuiDavObjectPtr>& objects,
                 const QStringList& refusals)
{
    QStringList names;
    QString reason;
    for (qsizetype i = 0; i < objects.size() && i < refusals.size(); ++i) {
        if (refusals[i].isEmpty())
            continue;
        names << objects[i]->baseName();
        // Only the first reason is shown, while the names list all refused objects. Refusals of
        // "", "locked" and "denied" name the second and third object and give "locked".
        if (reason.isEmpty())
            reason = refusals[i];
    }
    if (names.isEmpty())
        return;
    ErrorAlert::okMessageWithTitle(
        services, DavGuiAction::localized("Email notifications not changed"),
        DavGuiAction::localized("The VelLox server did not accept the change for %1.\n\n%2")
            .arg(names.join(QStringLiteral(", ")), reason));
}

// Re-reads what a sub-folder setting reaches.
void refreshSubtree(GuiDavClient& client, const GuiDavObjectPtr& object)
{
    // The mark is set first so that the update requested next finds it in place.
    object->davObject()->setNeedUpdate(DavClient::Recursive);
    client.forceBasicUpdate(object);
}

} // namespace

std::shared_ptr<GuiAction_cfgEmail> GuiAction_cfgEmail::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_cfgEmail>(controller);
}

GuiAction_cfgEmail::GuiAction_cfgEmail(GuiActionController* controller)
    : DavGuiAction(localized("Subscribe"), controller)
{
}

bool GuiAction_cfgEmail::can()
{
    GuiActionController* owner = controller();
    GuiDavClient* client = owner ? owner->davClient() : nullptr;
    if (!client || !client->canSubscribe())
        return false;
    const GuiDavObjectPtr object = owner->singleSelectedObjectOnly();
    // Changing the property writes to the object, so the right to rename it is asked for as well.
    return object && !object->isInTrashHierarchy() && !object->isInHomeHierarchy() && hasEmailProp(object) &&
           client->canRenameDavObject(object);
}

// The paths through invoke() and store() end in finish(), directly or from a callback, so that
// whoever waits for the command is told even when nothing was changed.
void GuiAction_cfgEmail::invoke()
{
    NorvikLog(3, "invoke {}", title());
    GuiActionController* owner = controller();
    GuiDavClient* client = owner ? owner->davClient() : nullptr;
    if (!client)
        return finish();
    const GuiDavObjectPtr object = owner->singleSelectedObjectOnly();
    // Tested again because invoke() does not go through can(); without the property there is no
    // setting for the dialog to edit.
    if (!object || !hasEmailProp(object)) {
        CommandSupport::ask(
            client->services(), QStringLiteral("VelLox Alert"),
            QStringLiteral("The subscribe function is not available if you have not setup your "
                           "email address!"),
            {QStringLiteral("OK")}, QStringLiteral("subscribeUnavailableAlert"));
        return finish();
    }
    const std::uint16_t oldMask = maskOf(object);
    auto* dialog = EmailNotificationDialog::create(client->services(), owner->mainWindow());
    // The dialog returns at once, so its callback holds the command and the object until the user
    // answers. The raw dialog pointer is still valid there, since the dialog deletes itself after
    // the completion.
    auto self = shared_from_this();
    dialog->runModalWithWindow(owner->mainWindow(), oldMask, object->isCollection(),
                               [self, dialog, object, oldMask](bool confirmed) {
                                   const std::uint16_t newMask = dialog->emailSettings();
                                   // An unchanged mask sends no request. Ticking and unticking a
                                   // box normally gets back to the old mask, but a start of 0x0008
                                   // ends as 0x0018 and counts as a change.
                                   if (!confirmed || newMask == oldMask)
                                       return self->finish();
                                   self->store(object, oldMask, newMask);
                               });
}

void GuiAction_cfgEmail::store(const GuiDavObjectPtr& object, std::uint16_t oldMask, std::uint16_t newMask)
{
    GuiActionController* owner = controller();
    GuiDavClient* client = owner ? owner->davClient() : nullptr;
    if (!client)
        return finish();
    NorvikLog(3, "Updating props of {} from {} to {}", object->baseName(), oldMask, newMask);
    auto self = shared_from_this();
    QPointer<GuiDavClient> guard(client);
    // The mask travels as decimal text: 0x8001 is sent as "32769".
    patchInBackground(*client, {object}, std::to_string(newMask),
                      [self, guard, object, oldMask, newMask](const QStringList& refusals) {
                          if (guard && refusals.value(0).isEmpty()) {
                              // Both masks are tested because switching the sub-folder bit off
                              // affects the subtree as much as switching it on: 0x8001 to 0x0001
                              // still refreshes.
                              if ((oldMask | newMask) & s_subFolders)
                                  refreshSubtree(*guard, object);
                              if (auto* list = subscriptions(guard))
                                  list->addOrUpdate(object, newMask);
                          }
                          // If the client is gone by now, the list and the alert are skipped, but
                          // the command still finishes.
                          if (guard)
                              tellRefused(guard->services(), {object}, refusals);
                          self->finish();
                      });
}

void GuiAction_cfgEmail::finish()
{
    // The callback is emptied before it is called, so a second finish(), even from within the
    // callback, does nothing.
    if (auto finished = std::exchange(m_finished, {}))
        finished();
}

std::shared_ptr<GuiAction_clearEmail>
GuiAction_clearEmail::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_clearEmail>(controller);
}

GuiAction_clearEmail::GuiAction_clearEmail(GuiActionController* controller)
    : DavGuiAction(localized("Unsubscribe"), controller)
{
}

bool GuiAction_clearEmail::can()
{
    GuiActionController* owner = controller();
    GuiDavClient* client = owner ? owner->davClient() : nullptr;
    if (!client || !client->canUnSubscribe())
        return false;
    bool any = false;
    // Objects without notifications are passed over, but a single subscribed object that may not
    // be renamed disables the command for the whole selection. Masks of 0 and 0x0004 enable it if
    // the second object may be renamed; masks of 0 alone do not.
    for (const GuiDavObjectPtr& object : owner->selectedObjects()) {
        if (maskOf(object) == 0)
            continue;
        any = true;
        if (!client->canRenameDavObject(object))
            return false;
    }
    return any;
}

void GuiAction_clearEmail::invoke()
{
    NorvikLog(3, "invoke {}", title());
    GuiActionController* owner = controller();
    GuiDavClient* client = owner ? owner->davClient() : nullptr;
    const QList<GuiDavObjectPtr> objects = owner ? owner->selectedObjects() : QList<GuiDavObjectPtr>();
    if (!client || objects.isEmpty())
        return finish();
    // The question names what it is about: from the sidebar, the row highlighted may be another one.
    const QString about = objects.size() == 1 ? QStringLiteral("\"%1\"").arg(objects.first()->displayName())
                                              : QStringLiteral("%1 items").arg(objects.size());
    const Platform::AlertAnswer answer = CommandSupport::ask(
        client->services(), localized("Unsubscribe"),
        localized("Are you sure you want to unsubscribe from email notifications about %1?").arg(about),
        {localized("OK"), localized("Cancel")}, QStringLiteral("unsubscribeAlert"));
    // Button 0 is OK, the first label in the list; any other answer leaves the subscriptions as
    // they are.
    if (answer.button != 0)
        return finish();
    // The masks are read before the request goes out, because the callback needs to know which
    // objects had the sub-folder bit, whatever they hold by then.
    QList<std::uint16_t> oldMasks;
    for (const auto& object : objects)
        oldMasks << maskOf(object);
    auto self = shared_from_this();
    QPointer<GuiDavClient> guard(client);
    // Unsubscribing writes an empty value, not "0". The whole selection is sent, including objects
    // whose mask was already 0.
    patchInBackground(*client, objects, std::string(),
                      [self, guard, objects, oldMasks](const QStringList& refusals) {
                          // Results are handled one by one: an accepted object leaves the
                          // subscriptions list even if its neighbour was refused. The guard is
                          // part of the loop condition, so a client that goes away ends the loop.
                          for (qsizetype i = 0; guard && i < objects.size(); ++i) {
                              if (!refusals.value(i).isEmpty())
                                  continue;
                              if (oldMasks[i] & s_subFolders)
                                  refreshSubtree(*guard, objects[i]);
                              if (auto* list = subscriptions(guard))
                                  list->remove(objects[i]);
                          }
                          if (guard)
                              tellRefused(guard->services(), objects, refusals);
                          self->finish();
                      });
}

void GuiAction_clearEmail::finish()
{
    // As in the subscribe command, taking the callback out first lets it run at most once.
    if (auto finished = std::exchange(m_finished, {}))
        finished();
}

} // namespace VelLox::Gui
