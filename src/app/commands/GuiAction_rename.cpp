/*
 * Renames the one selected object on the server after asking for its new name in a modal dialog.
 * invoke fills and starts the dialog, which is given isValidName and refusal as callbacks for the
 * typed text; onDialogEnd then takes the text, has a changed extension confirmed for anything but
 * a collection, and runs the rename task. Checking and sending both go through trimmed, so the
 * name that was checked is the name that is sent. The dialog is reachable through m_dialog from
 * just before it runs until onDialogEnd takes it.
 */
#include "app/commands/GuiAction_rename.h"

#include "app/commands/CommandSupport.h"
#include "davclient/tasks/RenameTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tags/GetNameDialogController.h"
#include "guilib/tasks/SingleTaskProcessorWithAlert.h"
#include "guilib/bridge/StringVelloxUtils.h"

namespace VelLox::Gui {

namespace {

QString extensionOf(const QString& name)
{
    // The last dot counts, and one at position 0 does not: "a.tar.gz" gives "gz", while
    // ".profile", "report." and a name without a dot give an empty string.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

} // namespace

std::shared_ptr<GuiAction_rename> GuiAction_rename::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_rename>(controller);
}

GuiAction_rename::GuiAction_rename(GuiActionController* controller) : DavGuiAction(localized("Rename"), controller)
{
}

bool GuiAction_rename::can()
{
    const GuiDavObjectPtr object = controller() ? controller()->singleSelectedObjectOnly() : nullptr;
    GuiDavClient* client = controller() ? controller()->davClient() : nullptr;
    if (!object || !client || object->isPermanent() || object->isTrashHeader())
        return false;
    const GuiDavFolderPtr parent = object->parent();
    // An object directly under the trash header is left to administrators; for them
    // canRenameDavObject below still decides.
    if (!client->isAdminUser() && parent && parent->isTrashHeader())
        return false;
    return client->canRenameDavObject(object);
}

QString GuiAction_rename::trimmed(const QString& name)
{
    qsizetype begin = 0;
    qsizetype end = name.size();
    // Narrower than QString::trimmed: other white space, such as a no-break space, stays part of
    // the name.
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(name[begin]))
        ++begin;
    // For a name of blanks only, begin has already reached end, so this loop does not run and the
    // result is empty.
    while (end > begin && blank(name[end - 1]))
        --end;
    return name.mid(begin, end - begin);
}

QString GuiAction_rename::refusal(const QString& name) const
{
    // Checked as it will be sent: without the blanks around it.
    const QString candidate = trimmed(name);
    // No reason to show is not an acceptance: isValidName tests for the empty name itself before
    // it relies on this result.
    if (candidate.isEmpty())
        return {};
    // size counts UTF-16 units, so a character outside the basic plane uses up two of them.
    if (candidate.size() > s_maxNameLength)
        return QStringLiteral("A name may have at most %1 characters.").arg(s_maxNameLength);
    if (candidate.contains(QLatin1Char('/')) || candidate.contains(QLatin1Char('\\')))
        return QStringLiteral("A name may not contain \"/\" or \"\\\".");
    if (candidate.startsWith(QLatin1Char('.')))
        return QStringLiteral("A name may not begin with \".\".");
    const GuiDavObjectPtr object = controller() ? controller()->singleSelectedObjectOnly() : nullptr;
    const GuiDavFolderPtr parent = object ? object->parent() : nullptr;
    // The object itself is no namesake: a change of letter case alone renames it.
    const GuiDavObjectPtr namesake = CommandSupport::childNamed(parent, candidate);
    if (namesake && !(object && namesake->isDavObject(object.get())))
        return QStringLiteral("\"%1\" is already in this folder.").arg(namesake->baseName());
    return {};
}

bool GuiAction_rename::isValidName(const QString& name) const
{
    const QString candidate = trimmed(name);
    const GuiDavObjectPtr object = controller() ? controller()->singleSelectedObjectOnly() : nullptr;
    // This comparison respects letter case, so "Report" typed for "report" gets past it and goes
    // on to the checks in refusal.
    if (candidate.isEmpty() || (object && candidate == object->baseName()))
        return false;
    return refusal(name).isEmpty();
}

void GuiAction_rename::invoke()
{
    NorvikLog(3, "invoke {}", title());
    const GuiDavObjectPtr object = controller() ? controller()->singleSelectedObjectOnly() : nullptr;
    GuiDavClient* client = controller() ? controller()->davClient() : nullptr;
    if (!object || !client)
        return;
    GetNameDialogController* dialog = GetNameDialogController::create(client->services());
    dialog->setObjectName(QStringLiteral("renameDialog"));
    // The dialog's callbacks hold the action weakly and so do not prolong its life. Once it is
    // gone, no name is valid and no reason is given.
    const std::weak_ptr<GuiAction_rename> weak = weak_from_this();
    dialog->setValidator([weak](const QString& text) {
        const auto self = weak.lock();
        return self && self->isValidName(text);
    });
    dialog->setRefusalReason([weak](const QString& text) {
        const auto self = weak.lock();
        return self ? self->refusal(text) : QString();
    });
    const QString name = object->baseName();
    dialog->setStringValue(name);
    if (object->isCollection()) {
        dialog->setPrompt(localized("Rename Folder:"));
        dialog->setTitle(localized("Rename Folder"));
    } else {
        dialog->setPrompt(localized("Rename File:"));
        dialog->setTitle(localized("Rename File"));
        // The range covers what stands before the last dot, 0 and 6 for "report.txt". A name
        // without a dot gets no range here.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            dialog->setRange(0, unsigned(dot));
    }
    // Must be set before the dialog runs: onDialogEnd reads the text through it and gives up when
    // it is null.
    m_dialog = dialog;
    // The handler owns the action and the object picked above, so both live until the dialog ends,
    // and the rename goes to that object whatever is selected by then.
    dialog->runModalWithCompletionHandler(
        [self = shared_from_this(), object](int response) { self->onDialogEnd(response, object); });
}

void GuiAction_rename::onDialogEnd(int response, const GuiDavObjectPtr& object)
{
    GetNameDialogController* dialog = m_dialog;
    // Cleared before anything else can return, so a second call would find null and do nothing.
    m_dialog = nullptr;
    if (!dialog)
        return;
    const QString newName = trimmed(dialog->stringValue());
    // Done for every response, cancelled or not, and only after the text was read. Deletion waits
    // for the event loop because this call may still be running inside the dialog's own code.
    dialog->deleteLater();
    GuiDavClient* client = controller() ? controller()->davClient() : nullptr;
    if (response != 1 || !client || newName.isEmpty())
        return;
    const QString oldName = object->baseName();
    if (!object->isCollection() && !confirmExtensionChange(oldName, newName))
        return;
    NorvikLog(3, "Rename object from {} to {}", oldName, newName);
    SingleTaskProcessorWithAlert::runWithTask(
        DavClient::RenameTask::create(client->client(), object->davObject(), newName.toStdString()), *client);
}

bool GuiAction_rename::confirmExtensionChange(const QString& oldName, const QString& newName) const
{
    const QString oldExtension = extensionOf(oldName);
    const QString newExtension = extensionOf(newName);
    // A change from "a.TXT" to "a.txt" passes unasked. The length limit counts for either side:
    // going from "a.txt" to "a.longextension", with 13 characters, passes as well.
    if (oldExtension.compare(newExtension, Qt::CaseInsensitive) == 0 || oldExtension.size() > s_maxAskedExtension ||
        newExtension.size() > s_maxAskedExtension)
        return true;
    QString question;
    // The second button keeps the name as it was: Escape and the close button answer it.
    constexpr int s_keepsTheName = 1;
    QStringList buttons;
    // Old and new extension cannot both be empty here, since equal ones have returned above. One
    // empty side therefore means removing or adding.
    if (newExtension.isEmpty()) {
        question = QStringLiteral("Are you sure you want to remove the extension \".%1\"?").arg(oldExtension);
        buttons = {QStringLiteral("Remove"), QStringLiteral("Cancel")};
    } else if (oldExtension.isEmpty()) {
        question = QStringLiteral("Are you sure you want to add the extension \".%1\" to the end of the name?")
                       .arg(newExtension);
        buttons = {QStringLiteral("Add"), QStringLiteral("Don't Add")};
    } else {
        question = QStringLiteral("Are you sure you want to change the extension from \".%1\" to \".%2\"?")
                       .arg(oldExtension, newExtension);
        // Button titles take "&" as a mnemonic mark.
        buttons = {QStringLiteral("Use .%1").arg(Gui::VelloxUtils::escapeMnemonic(newExtension)),
                   QStringLiteral("Keep .%1").arg(Gui::VelloxUtils::escapeMnemonic(oldExtension))};
    }
    const auto answer = CommandSupport::ask(
        controller()->davClient()->services(), question,
        QStringLiteral("If you make this change, your document may open in a different application"), buttons,
        QStringLiteral("extensionQuestion"), Platform::AlertStyle::Warning, s_keepsTheName);
    // Index 0 is the button that makes the change in all three button lists; any other answer
    // stops the rename in onDialogEnd.
    return answer.button == 0;
}

} // namespace VelLox::Gui
