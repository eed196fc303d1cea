/*
 * Implements small menu commands that act on a controller's selection or current folder: refresh,
 * preview, show in the file manager, open in tabs, add to the favourites and upload chosen files.
 * In each, can decides whether the command applies, and invoke asks the controller afresh instead
 * of reusing what can saw. The helpers at the top turn a missing controller into a null client or
 * an empty selection, which the commands treat as nothing to do. Uploading is the one command in
 * two steps: it remembers its target folder while the file panel is open.
 */
#include "app/commands/SmallCommands.h"

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/transfer/ComplexPutInvoker.h"
#include "guilib/userstate/FavouritesManager.h"
#include "platform/FileDialogs.h"
#include "platform/Workspace.h"
#include "guilib/bridge/StringVelloxUtils.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace VelLox::Gui {

namespace {

GuiDavClient* clientOf(GuiActionController* controller)
{
    return controller ? controller->davClient() : nullptr;
}

QList<GuiDavObjectPtr> selectionOf(GuiActionController* controller)
{
    return controller ? controller->selectedObjects() : QList<GuiDavObjectPtr>();
}

FavouritesManager* favouritesOf(GuiDavClient* client)
{
    // The cast gives null for a null pointer as well as for an object of another class; the
    // favourites command then is not offered and does nothing.
    return client ? qobject_cast<FavouritesManager*>(client->favourites()) : nullptr;
}

} // namespace

std::shared_ptr<GuiAction_refresh> GuiAction_refresh::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_refresh>(controller);
}

GuiAction_refresh::GuiAction_refresh(GuiActionController* controller) : DavGuiAction(localized("Refresh"), controller)
{
}

bool GuiAction_refresh::can()
{
    // Having a client is enough, whether it is connected or not.
    return clientOf(controller());
}

void GuiAction_refresh::invoke()
{
    NorvikLog(3, "invoke {}", title());
    if (controller())
        controller()->forceRefresh();
}

std::shared_ptr<GuiAction_quicklook> GuiAction_quicklook::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_quicklook>(controller);
}

GuiAction_quicklook::GuiAction_quicklook(GuiActionController* controller)
    : DavGuiAction(localized("Quick Look"), controller)
{
}

bool GuiAction_quicklook::can()
{
    return !selectionOf(controller()).isEmpty();
}

void GuiAction_quicklook::invoke()
{
    if (controller())
        controller()->onQuicklook(nullptr);
}

// Worked out on each call because it follows the selection: in English "Quick Look" for none,
// Quick Look "a.txt" for one object and "Quick Look 3 Items" for three.
QString GuiAction_quicklook::title()
{
    const QList<GuiDavObjectPtr> selection = selectionOf(controller());
    const QString base = DavGuiAction::title();
    if (selection.isEmpty())
        return base;
    if (selection.size() == 1) {
        // A menu title: "&" in a server name is not a mnemonic.
        const QString name = OCUtils::getShortenedFilename(selection.front()->baseName());
        // The name is shortened first and escaped last, so the cut cannot fall inside an escaped
        // "&". Both values go into one arg call, so a "%1" within a server name is not filled in.
        return QStringLiteral("%1 \"%2\"").arg(base, Gui::VelloxUtils::escapeMnemonic(name));
    }
    return QStringLiteral("%1 %2 Items").arg(base).arg(selection.size());
}

std::shared_ptr<GuiAction_explore> GuiAction_explore::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_explore>(controller);
}

GuiAction_explore::GuiAction_explore(GuiActionController* controller)
    : DavGuiAction(localized("Show in File Manager"), controller)
{
}

QString GuiAction_explore::localPath() const
{
    const GuiDavObjectPtr object = controller() ? controller()->singleSelectedObjectOnly() : nullptr;
    GuiDavClient* client = clientOf(controller());
    // Empty without a single selected object or without a client, which both can and invoke take
    // as nothing to show.
    return object && client ? client->localPathOfDavObject(object) : QString();
}

bool GuiAction_explore::can()
{
    const QString path = localPath();
    // A path alone does not prove that there is a local copy, so the disk is asked as well, on
    // every call.
    return !path.isEmpty() && QFileInfo::exists(path);
}

void GuiAction_explore::invoke()
{
    NorvikLog(3, "invoke {}", title());
    const QString path = localPath();
    NorvikLog(3, "about to launch finder with {}", path);
    GuiDavClient* client = clientOf(controller());
    if (!path.isEmpty() && client && client->services().workspace)
        client->services().workspace->revealInFileManager(path);
}

GuiAction_openInTab::GuiAction_openInTab(GuiActionController* controller)
    : DavGuiAction(QStringLiteral("Open in New Tab"), controller)
{
}

bool GuiAction_openInTab::can()
{
    const QList<GuiDavObjectPtr> selection = selectionOf(controller());
    // The test for an empty selection must come first, because all_of is true for an empty list.
    // It also covers a missing controller, whose selection is empty, so the last call can use the
    // controller without a test.
    return !selection.isEmpty() &&
           std::all_of(selection.begin(), selection.end(),
                       [](const GuiDavObjectPtr& object) { return object->isCollection(); }) &&
           controller()->canCreateTab();
}

void GuiAction_openInTab::invoke()
{
    for (const GuiDavObjectPtr& object : selectionOf(controller())) {
        const GuiDavFolderPtr folder = object->asCollection();
        // Objects that give no folder are passed over, but the first tab refused ends the command:
        // with three folders and room for two tabs, the first two open.
        if (folder && (!controller() || !controller()->addFolderTab(folder)))
            return;
    }
}

std::shared_ptr<GuiAction_addFavourites>
GuiAction_addFavourites::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_addFavourites>(controller);
}

GuiAction_addFavourites::GuiAction_addFavourites(GuiActionController* controller)
    : DavGuiAction(localized("Add to Favourites"), controller)
{
}

bool GuiAction_addFavourites::can()
{
    GuiDavClient* client = clientOf(controller());
    if (!client || !client->isConnected())
        return false;
    const FavouritesManager* favourites = favouritesOf(client);
    const QList<GuiDavObjectPtr> selection = selectionOf(controller());
    // One object that is not yet a favourite is enough, so a mixed selection is accepted. An empty
    // selection gives false, as any_of finds nothing.
    return favourites && std::any_of(selection.begin(), selection.end(), [favourites](const GuiDavObjectPtr& object) {
               return !favourites->containsDavObject(object);
           });
}

void GuiAction_addFavourites::invoke()
{
    FavouritesManager* favourites = favouritesOf(clientOf(controller()));
    if (!favourites)
        return;
    // The whole selection is handed over, including objects that are favourites already.
    for (const GuiDavObjectPtr& object : selectionOf(controller()))
        favourites->addDavObject(object);
}

std::shared_ptr<GuiAction_addDocuments> GuiAction_addDocuments::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_addDocuments>(controller);
}

GuiAction_addDocuments::GuiAction_addDocuments(GuiActionController* controller)
    : DavGuiAction(localized("Add Existing File(s)"), controller)
{
}

GuiDavFolderPtr GuiAction_addDocuments::effectiveParent() const
{
    return controller() ? controller()->singleCollection() : nullptr;
}

bool GuiAction_addDocuments::can()
{
    // Search results rule the command out, whatever folder the controller would name.
    if (!controller() || controller()->showingSearchResults())
        return false;
    const GuiDavFolderPtr folder = effectiveParent();
    GuiDavClient* client = clientOf(controller());
    return folder && !folder->isInTrashHierarchy() && client && client->canPutDocument(folder);
}

void GuiAction_addDocuments::invoke()
{
    NorvikLog(3, "GuiAction_put invoke {}", title());
    const GuiDavFolderPtr folder = effectiveParent();
    GuiDavClient* client = clientOf(controller());
    if (!folder || !client || !client->services().fileDialogs)
        return;
    Platform::FileDialogRequest request;
    request.kind = Platform::FileDialogRequest::Kind::OpenFilesAndFolders;
    request.title = QObject::tr("Choose files to add to %1").arg(folder->baseName());
    request.acceptLabel = localized("Add");
    request.objectName = QStringLiteral("addDocumentsPanel");
    // Remembered before the panel opens, so the files go to the folder named in its title even if
    // the selection changes meanwhile.
    m_target = folder;
    client->setIsBusy(true);
    // The client may be destroyed while the panel is open; this pointer then turns null and the
    // callback leaves it alone.
    QPointer<GuiDavClient> busy(client);
    client->services().fileDialogs->runSheet(controller()->mainWindow(), request,
                                             [self = shared_from_this(), busy](const QStringList& paths) {
                                                 // An empty list skips the upload, but the busy mark
                                                 // set above is taken back either way, after
                                                 // onChooseOK has returned.
                                                 if (!paths.isEmpty())
                                                     self->onChooseOK(paths);
                                                 if (busy)
                                                     busy->setIsBusy(false);
                                             });
}

void GuiAction_addDocuments::onChooseOK(const QStringList& paths)
{
    // The folder kept by invoke comes first; the controller's current one serves only when none
    // was kept.
    const GuiDavFolderPtr folder = m_target ? m_target : effectiveParent();
    if (paths.isEmpty()) {
        NorvikLog(3, "No files to add!");
        return;
    }
    if (!controller() || !folder)
        return;
    auto invoker = std::make_shared<ComplexPutInvoker>(*controller(), paths, folder);
    // Without a prompt set on this action, the invoker stays as it was made.
    if (m_tagPrompt)
        invoker->setTagPrompt(m_tagPrompt);
    invoker->invokeWithCompletionHandler(nullptr);
}

} // namespace VelLox::Gui
