/*
 * Downloads dragged server objects into a local folder. invoke() refuses a selection with a shared
 * name before it touches the disk, then clears each target name and hands the objects to a
 * processor. The helpers at the top restore owner rights so that read-only items can be removed.
 * The processor's completion block holds the action while the action holds the processor, until
 * onTaskComplete() lets go.
 */
#include "app/dragdrop/GuiAction_dragFiles.h"

#include "app/commands/CommandSupport.h"
#include "app/dragdrop/GuiAction_copy.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/transfer/MultiObjectProcessor.h"
#include "guilib/transfer/ViewObjectProcessor.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <system_error>

namespace VelLox::App {

using namespace VelLox::Gui;
namespace fs = std::filesystem;

namespace {

fs::path localPath(const QString& path)
{
    // encodeName() gives the bytes Qt itself uses for file names, so std::filesystem reaches the
    // same file as QDir does.
    return fs::path(QFile::encodeName(path).toStdString());
}

// What the user may have made read-only gets owner rights back, so it can be removed; links are not
// followed.
void addOwnerRights(const fs::path& path, bool isDirectory)
{
    std::error_code error;
    // A folder also needs the execute bit, or its entries cannot be reached. Existing bits stay: a
    // file of mode 0444 becomes 0644, a folder of mode 0555 becomes 0755.
    const fs::perms rights = fs::perms::owner_read | fs::perms::owner_write |
                             (isDirectory ? fs::perms::owner_exec : fs::perms::none);
    fs::permissions(path, rights, fs::perm_options::add, error);
}

void makeWritable(const fs::path& path)
{
    std::error_code error;
    // symlink_status() looks at the link itself, so a link given as the path is left alone and its
    // target keeps its rights.
    const auto status = fs::symlink_status(path, error);
    if (error || fs::is_symlink(status))
        return;
    // The top folder gets its rights before the walk, because the iterator cannot open a folder it
    // may not read.
    addOwnerRights(path, fs::is_directory(status));
    if (!fs::is_directory(status))
        return;
    for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        std::error_code entryError;
        // Has to come before is_directory() and the change of rights, which both follow links.
        if (it->is_symlink(entryError))
            continue;
        const bool directory = it->is_directory(entryError);
        // Done before increment() descends, so a closed subfolder becomes readable in time to be
        // walked.
        addOwnerRights(it->path(), directory);
    }
}

} // namespace

GuiAction_dragFiles::GuiAction_dragFiles(GuiActionController* controller, QList<GuiDavObjectPtr> davObjects,
                                         QString destPath)
    : DavGuiAction(localized("Drag Files"), controller), mDavObjects(std::move(davObjects)),
      mDestPath(std::move(destPath))
{
}

std::shared_ptr<GuiAction_dragFiles> GuiAction_dragFiles::createWithController(
    GuiActionController* controller, const QList<GuiDavObjectPtr>& davObjects, const QString& destPath)
{
    return std::shared_ptr<GuiAction_dragFiles>(new GuiAction_dragFiles(controller, davObjects, destPath));
}

bool GuiAction_dragFiles::can()
{
    GuiActionController* ctl = controller();
    return ctl && ctl->davClient() && ctl->davClient()->isConnected();
}

void GuiAction_dragFiles::clearPath(const QString& name) const
{
    // A server name is one component: anything else could reach outside the destination.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')))
        return;
    const fs::path path = localPath(QDir(mDestPath).filePath(name));
    std::error_code error;
    // A link whose target is missing still counts as present here, so it is removed too.
    if (!fs::exists(fs::symlink_status(path, error)))
        return;
    // On Unix, deleting an entry needs write permission on the folder that holds it, so the whole
    // tree is prepared first.
    makeWritable(path);
    fs::remove_all(path, error);
    // The failure is logged and not returned, so invoke() goes on to the download with the item
    // still in place.
    if (error)
        NorvikLog(7, "Warning {} in removing temp file  {}", error.message(), path.string());
}

void GuiAction_dragFiles::invoke()
{
    NorvikLog(3, "invoke {}", title());
    GuiActionController* ctl = controller();
    if (!ctl || !ctl->davClient())
        return;
    if (const QString name = GuiAction_copy::duplicateName(mDavObjects); !name.isEmpty()) {
        CommandSupport::ask(ctl->davClient()->services(), QStringLiteral("Unable to drop!"),
                            QStringLiteral("Multiple files or folders with the name \"%1\" have been "
                                           "included.  Unable to continue.")
                                .arg(name),
                            {QStringLiteral("Cancel")}, QStringLiteral("dragFilesDuplicate"));
        return;
    }
    // What is in the way is what the download would write: its local name, not the shown one.
    for (const auto& object : mDavObjects)
        clearPath(MultiObjectProcessor::localNameOf(*object));
    mProcessor = ViewObjectProcessor::createWithClient(*ctl->davClient());
    // A "Save As" name for a file in the way is asked on the window the drag came from.
    mProcessor->setMainWindow(ctl->mainWindow());
    PreferenceController::setApplyToAllSetting(0);
    auto self = shared_from_this();
    mProcessor->setOnCompleteBlock([self](TaskProcessor&) { self->onTaskComplete(); });
    mProcessor->setProgressWindow(CommandSupport::progressSheet(ctl), false);
    // If nothing was started, dropping the processor here also drops its completion block and that
    // block's reference to this action.
    if (!mProcessor->startWithObjects(mDavObjects, mDestPath, localized("Download Files")))
        mProcessor.reset();
}

void GuiAction_dragFiles::onTaskComplete()
{
    NorvikLog(3, "GuiAction_dragFiles onTaskComplete");
    mProcessor.reset();
}

GuiAction_clipboardCopy::GuiAction_clipboardCopy(GuiActionController* controller)
    : DavGuiAction(localized("Copy"), controller)
{
}

std::shared_ptr<GuiAction_clipboardCopy> GuiAction_clipboardCopy::createWithController(
    GuiActionController* controller)
{
    return std::make_shared<GuiAction_clipboardCopy>(controller);
}

void GuiAction_clipboardCopy::invoke()
{
    NorvikLog(3, "invoke {}", title());
}

GuiAction_clipboardPaste::GuiAction_clipboardPaste(GuiActionController* controller)
    : DavGuiAction(localized("Paste"), controller)
{
}

std::shared_ptr<GuiAction_clipboardPaste> GuiAction_clipboardPaste::createWithController(
    GuiActionController* controller)
{
    return std::make_shared<GuiAction_clipboardPaste>(controller);
}

void GuiAction_clipboardPaste::invoke()
{
    // The log line is the whole effect: no clipboard is read and nothing is pasted.
    NorvikLog(3, "invoke {}", title());
}

} // namespace VelLox::App
