// The tag-definition editor's files: finding and sorting them, loading the working copies, resolving the
// tags' types, and the closing sequence that writes and sorts them for check-in.
#include "app/tagdefs/MetatagMaintenanceController.h"

#include "app/tagdefs/PicklistTableModel.h"
#include "common/StringUtil.h"
#include "common/XML_Document.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavObject.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"
#include "platform/Alerts.h"

#include <xercesc/dom/DOM.hpp>

#include <QPushButton>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTableView>

#include <algorithm>
#include <unordered_set>

namespace VelLox::App {

// The prefix marks a stored type as built in, and "string" and "content" are endings of such
// stored names. The other constants are the names checkAndSetTagTypes puts in a tag's tagType in
// their place.
const char* const STD_TAGPREFIX = "builtin:";
const char* const STD_XML_TEXT = "string";
const char* const STD_XML_CONTENT = "content";
const char* const STD_TAG_DATE = "date";
const char* const STD_TAG_DECIMAL = "decimal";
const char* const STD_TAG_FILESIZE = "filesize";
const char* const STD_TAG_INTEGER = "integer";
const char* const STD_TAG_TEXT = "text";
const char* const STD_TAG_MULTILINETEXT = "multi-line text";
const char* const STD_TAG_USERNAME = "username";
const char* const STD_TAG_TEMPLATE = "template";
const char* const STD_TAGLIST_DECIMAL = "decimals list";
const char* const STD_TAGLIST_INTEGER = "integers list";
const char* const STD_TAGLIST_TEXT = "text list";

namespace {

bool equalsIgnoringCase(const std::string& a, const char* b)
{
    return QString::fromStdString(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// The cached child of `folder` whose name is `name` ignoring case, or null; the children are copied under
// the folder's mutex first, so the worker may update the folder meanwhile.
std::shared_ptr<DavClient::DavObject> childNamed(const std::shared_ptr<DavClient::DavCollection>& folder,
                                                 const char* name, bool wantFolder)
{
    // A null folder is taken as having no children, so callers can pass on the result of a failed
    // lookup unchecked.
    if (!folder)
        return nullptr;
    // The kind is compared before the name, so a file called "Reports" is never taken for the
    // folder of that name. When several names differ only in case, the first one listed wins.
    for (const auto& child : folder->getChildren())
        if (child && child->isCollection() == wantFolder &&
            equalsIgnoringCase(child->getBaseFilename(), name))
            return child;
    return nullptr;
}

std::shared_ptr<Gui::GuiDavFolder> wrapFolder(const std::shared_ptr<DavClient::DavObject>& object)
{
    // The cast gives null when the wrapped object is not a folder, so callers test one pointer for
    // both "not found" and "wrong kind".
    return object ? std::dynamic_pointer_cast<Gui::GuiDavFolder>(Gui::GuiDavObject::createWithObject(object))
                  : nullptr;
}

// The files anywhere under `folder` whose names end in `suffix`, as paths relative to it, without the suffix
// when `strip`. A link that leads out of the folder is not one of its files.
QStringList filesEndingIn(const QString& folder, const QString& suffix, bool strip)
{
    QStringList result;
    // QDir reads an empty path as the current directory, so without this test an unset folder
    // would list unrelated files.
    if (folder.isEmpty())
        return result;
    const QDir root(folder);
    // Both sides of the containment test are canonical paths. A root that is itself reached
    // through a link would otherwise match none of its own files.
    const QString canonicalRoot = QFileInfo(folder).canonicalFilePath();
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(suffix))
            continue;
        const QString target = QFileInfo(path).canonicalFilePath();
        // A dangling link has an empty canonical path. The added slash makes the test stop at a
        // whole folder name: with the root "/w/tags", "/w/tags/a.sh" passes and "/w/tags2/a.sh"
        // does not.
        if (target.isEmpty() || !target.startsWith(canonicalRoot + u'/'))
            continue;
        // The relative path is taken from the path as found, not from the link's target, so a link
        // inside the folder is listed under its own name. With `strip`, "eu/Sales.vlReport.xml"
        // becomes "eu/Sales".
        const QString relative = root.relativeFilePath(path);
        result << (strip ? relative.chopped(suffix.size()) : relative);
    }
    return result;
}

} // namespace

// The lookup is case-sensitive and uses the name exactly as the folder listed it. Null means that
// getFilesToCheckout made no record of such a file.
std::shared_ptr<MetatagFile> MetatagMaintenanceController::file(const std::string& name) const
{
    const auto found = m_metatagFiles.find(name);
    return found == m_metatagFiles.end() ? nullptr : found->second;
}

// This must run before getFilesToCheckout, because it empties the file records that method fills.
// The counts of files held by others are not reset here; getFilesToCheckout does that itself.
void MetatagMaintenanceController::initWithConnection(const std::shared_ptr<Gui::GuiDavClient>& connection,
                                                      QWidget* window, Gui::GuiActionController* controller)
{
    m_connection = connection;
    m_controller = controller;
    m_modalWindow = window;
    m_filesToCancelCheckout.clear();
    m_filesToCheckin.clear();
    m_filesLost.clear();
    m_objects.clear();
    m_objects.reserve(500);
    m_types.clear();
    m_types.reserve(100);
    m_metatagFiles.clear();
    m_metatagGuiObject.reset();
    // A new run starts from nothing of the last one.
    m_defaultFile.clear();
    m_currentObject.reset();
    m_currentType.reset();
    m_changesPending = false;
    m_saved = false;
    // With both paths empty, getShellList and getReportsList return empty lists until the folders
    // are found again.
    m_localFolder.clear();
    m_reportsFolder.clear();
    if (m_connection && m_connection->root())
        m_connection->requestChildUpdate(m_connection->root());
}

// The folder is looked up level by level among the cached children, root first and then the
// configuration folder. Finding "Reports" on the way sets m_reportsFolder, which getReportsList
// depends on. collectCloseLists calls this again at closing, so both folders are looked up afresh
// there.
std::shared_ptr<Gui::GuiDavFolder> MetatagMaintenanceController::getMetaTagFolder()
{
    const auto root = m_connection ? m_connection->root() : nullptr;
    const auto config = root ? childNamed(root->davFolder(), "VelLoxConfig", true) : nullptr;
    if (config) {
        const auto configFolder = wrapFolder(config);
        m_connection->requestChildUpdate(configFolder);
        if (const auto reports = childNamed(config->getCollection(), "Reports", true))
            m_reportsFolder = m_connection->localPathOfDavObject(wrapFolder(reports));
        if (const auto tags = childNamed(config->getCollection(), "MetaTags", true)) {
            NorvikLog(3, "getMetaTagFolder found");
            return wrapFolder(tags);
        }
    }
    NorvikLog(7, "getMetaTagFolder NOT found!!!!!!!!");
    return nullptr;
}

QList<Gui::GuiDavObjectPtr> MetatagMaintenanceController::getFilesToCheckout(bool* ok)
{
    // The counters restart here, so a repeated call does not add the same files twice.
    m_filesCheckedOutBySomeoneElse = 0;
    m_heldByOthers.clear();
    QList<Gui::GuiDavObjectPtr> result;
    // Set to false first, so that each early return below reports failure without having to say
    // so.
    if (ok)
        *ok = false;
    m_metatagGuiObject = getMetaTagFolder();
    if (!m_metatagGuiObject)
        return result;
    m_connection->forceChildUpdate(m_metatagGuiObject);
    const bool waited = m_connection->nonBlockingWaitAllWithWarnAfter(30);
    // Events are served during the wait, so the connection may have gone even when the wait itself
    // succeeded. Both are tested before the children are read.
    if (!waited || !m_connection->isConnected())
        return result;
    for (const auto& child : m_metatagGuiObject->davFolder()->getChildren()) {
        const std::string name = child->getBaseFilename();
        if (child->isCollection() || !StringUtil::endswith(name, ".xml"))
            continue;
        // A record is made for every definition file, including those held by others, because
        // loadFromFolder reads exactly the files recorded here.
        auto file = MetatagFile::create();
        file->fileName = name;
        m_metatagFiles[name] = file;
        const auto object = Gui::GuiDavObject::createWithObject(child);
        // The order of the tests sorts each file into one of three cases: held by this user, free
        // to be checked out, or neither. Only the second kind goes into the result.
        if (m_connection->canCheckinObject(object)) {
            NorvikLog(3, "Already checkedout to me:{}", name);
            // collectCloseLists leaves files with this mark out of its lists, so a check-out the
            // user made before opening the editor outlives it.
            file->checkedoutPriorToThis = true;
        } else if (m_connection->canCheckoutObject(object)) {
            NorvikLog(3, "Needs checkout:{}", name);
            result << object;
        } else {
            NorvikLog(3, "Not available:{}", name);
            // Without write access loadFromFolder keeps no document for the file and skips its
            // tags, so nothing in it can be written back.
            file->canWrite = false;
            ++m_filesCheckedOutBySomeoneElse;
            m_heldByOthers[object->checkedOutUser()] << object->baseName();
        }
    }
    // An empty result with `ok` true means there is nothing to check out; with `ok` false it means
    // the files could not be determined.
    if (ok)
        *ok = true;
    return result;
}

int MetatagMaintenanceController::getFilesAlreadyCheckedOut() const
{
    return int(std::count_if(m_metatagFiles.begin(), m_metatagFiles.end(),
                             [](const auto& entry) { return entry.second->checkedoutPriorToThis; }));
}

// The window opens without blocking, so this returns while the editor is still in use. The outcome
// reaches the caller through `handler`, which finishClose calls.
void MetatagMaintenanceController::runWithcompletionHandler(std::function<void(int)> handler)
{
    m_completionHandler = std::move(handler);
    // The folder as the check-out found and listed it; the folder object's own working path is the
    // server's spelling of its name, whatever case it has.
    if (m_metatagGuiObject)
        m_localFolder = m_connection->localPathOfDavObject(m_metatagGuiObject);
    loadFromFolder(m_localFolder);
    // Each run opens with nothing selected: the last run's tag, shown again over this run's files, looked
    // like a definition whose values were lost.
    m_currentObject.reset();
    m_deleteTagButton->setEnabled(false);
    setTheContentAreaView(m_emptyView);
    // The sheet is moved to the main window before it is opened, since setParent hides a widget.
    // The existing flags are passed along because this form of setParent replaces them.
    if (m_modalWindow && parentWidget() != m_modalWindow->window())
        setParent(m_modalWindow->window(), windowFlags() | Qt::Sheet);
    setWindowModality(Qt::WindowModal);
    open();
}

// Every file is read before any tag type is resolved, because a tag may name a type defined in a
// file that comes later. A file that cannot be read adds a line to the warnings and the others
// still load.
void MetatagMaintenanceController::loadFromFolder(const QString& folder)
{
    m_localFolder = folder;
    QString warnings;
    warnings.reserve(100);
    for (const auto& [name, metatagFile] : m_metatagFiles) {
        const QString path = QDir(folder).filePath(QString::fromStdString(name));
        if (folder.isEmpty()) {
            NorvikLog(9, "unable to create fileURLWithPath");
            warnings += QStringLiteral("problem with:%1\n").arg(QString::fromStdString(name));
            continue;
        }
        auto doc = std::make_shared<XML_Document>();
        QFile input(path);
        try {
            // A failed open is thrown so that it ends in the same log entry and warning as a parse
            // error. The file's xmlDoc then stays null, and writeChangedFiles passes it over.
            if (!input.open(QIODevice::ReadOnly))
                throw std::runtime_error(input.errorString().toStdString());
            doc->fromBytes(input.readAll().toStdString());
        } catch (const std::exception& error) {
            NorvikLog(9, "unable to parse {}: {}", name, error.what());
            warnings += QStringLiteral("unable to parse:%1\n").arg(QString::fromStdString(name));
            continue;
        }
        // Both must hold: the check-out state found earlier and write permission on the local
        // copy.
        const bool writable = metatagFile->canWrite && QFileInfo(path).isWritable();
        if (writable) {
            metatagFile->xmlDoc = doc;
            // "UserTags.xml" in any case becomes the default file wherever it comes in the order.
            // Otherwise it is the first writable file in name order that does not start with an
            // underscore: of "_base.xml", "alpha.xml" and "beta.xml" it is "alpha.xml".
            if (equalsIgnoringCase(name, "UserTags.xml"))
                m_defaultFile = name;
            else if (m_defaultFile.empty() && name.front() != '_')
                m_defaultFile = name;
        } else {
            metatagFile->canWrite = false;
        }
        for (xercesc::DOMElement* element : XML_Document::childElements(doc->documentElement())) {
            if (isMetatagElement(element, MetatagNames::Metatag)) {
                // Tags of a read-only file are left out, while its groups, pick lists and typedefs
                // are still loaded, so tags in writable files can go on naming them.
                if (!writable)
                    continue;
                auto tag = MetatagObject::createTagFromXML(element, name);
                const auto nested = XML_Document::childElements(element);
                // A tag may carry its type inside its own element. That type is registered under
                // the tag's name and the tag points to it by that name, so checkAndSetTagTypes
                // finds it like a separately defined one. Only the first nested element is read.
                if (!nested.empty()) {
                    auto type = MetatagTypedef::createWithName(tag->objectName);
                    type->fileName = name;
                    type->inlineTypedefFromXML(nested.front());
                    m_types.push_back(type);
                    tag->tagType = tag->objectName;
                }
                m_objects.push_back(tag);
            } else if (isMetatagElement(element, MetatagNames::Group)) {
                auto group = MetatagObject::createGroupFromXML(element, name);
                // Remembered so that a group moved to another file leaves its old element behind no more.
                group->originalFileName = name;
                m_objects.push_back(group);
            } else if (isMetatagElement(element, MetatagNames::Picklist)) {
                m_types.push_back(MetatagTypedef::createPicklistFromXML(element, name));
            } else if (isMetatagElement(element, MetatagNames::Typedef)) {
                m_types.push_back(MetatagTypedef::createTypedefFromXML(element, name));
            }
        }
    }
    checkAndSetTagTypes();
    buildGroupHierarchy();
    // The sort is stable, so types that compare equal stay in the order in which they were loaded.
    std::stable_sort(m_types.begin(), m_types.end(),
                     [](const auto& a, const auto& b) { return a->compareTypeNames(*b); });
    fillTypePopup();
    fillTypesTable();
    // The problems of all files are gathered into one alert instead of one for each file.
    if (!warnings.isEmpty())
        ask(QStringLiteral("Warnings"), warnings, {QStringLiteral("Continue")},
            QStringLiteral("metatagLoadWarnings"));
}

// Replaces each tag's stored type name by the editor's name for it and links the typedef it came
// from. It expects tagType as read from the file, so it belongs once after loading: a second pass
// would look up editor names such as "text" as typedefs.
void MetatagMaintenanceController::checkAndSetTagTypes()
{
    for (const auto& tag : m_objects) {
        if (!tag->isTag())
            continue;
        // A copy is kept because tagType is overwritten below while the warnings still quote the
        // stored name.
        const std::string asRead = tag->tagType;
        if (StringUtil::startswith(asRead, STD_TAGPREFIX)) {
            // Entries are matched by ending, and the first match wins. "builtin:content" becomes
            // "text" and "builtin:integer" becomes "integer". The null name marks the one entry
            // whose result depends on the tag's number of lines.
            static const std::pair<const char*, const char*> builtins[] = {
                {STD_XML_CONTENT, STD_TAG_TEXT}, {"date", STD_TAG_DATE},        {"decimal", STD_TAG_DECIMAL},
                {"filesize", STD_TAG_FILESIZE},  {"integer", STD_TAG_INTEGER},  {STD_XML_TEXT, nullptr},
                {"username", STD_TAG_USERNAME},  {"template", STD_TAG_TEMPLATE}};
            const auto found = std::find_if(std::begin(builtins), std::end(builtins), [&](const auto& entry) {
                return StringUtil::endswith(asRead, entry.first);
            });
            // An unknown built-in type is shown as text and noted in the tag's warnings, so
            // loading goes on.
            if (found == std::end(builtins)) {
                tag->warnings += "Invalid Builtin Typedef: " + asRead + "\n";
                tag->tagType = STD_TAG_TEXT;
            } else if (!found->second) {
                // Zero lines counts as one line. "builtin:string" with 0 or 1 lines becomes
                // "text", and with 3 lines "multi-line text".
                const bool oneLine = tag->numberOfLines == 0 || tag->numberOfLines == 1;
                tag->tagType = oneLine ? STD_TAG_TEXT : STD_TAG_MULTILINETEXT;
            } else {
                tag->tagType = found->second;
            }
            // Built-in types have no typedef object, so metatagTypedef is left as it was; it is
            // set at the end of the loop for types found by name.
            continue;
        }
        const auto type = findType(asRead);
        if (!type) {
            tag->warnings += "Missing Typedef: " + asRead + "\n";
            tag->tagType = STD_XML_TEXT;
            continue;
        }
        // A pick list is named after the kind of its values, judged by the ending of the basic
        // type: "xs:integer" gives "integers list". Any other ending is treated as a text list,
        // with a warning.
        if (type->isPicklist) {
            if (StringUtil::endswith(type->basicType, "decimal"))
                tag->tagType = STD_TAGLIST_DECIMAL;
            else if (StringUtil::endswith(type->basicType, "integer"))
                tag->tagType = STD_TAGLIST_INTEGER;
            else if (StringUtil::endswith(type->basicType, "string"))
                tag->tagType = STD_TAGLIST_TEXT;
            else {
                tag->warnings += "Invalid Picklist Typedef: " + asRead + "\n";
                tag->tagType = STD_TAGLIST_TEXT;
            }
        } else if (StringUtil::endswith(type->basicType, "string")) {
            const bool oneLine = tag->numberOfLines == 0 || tag->numberOfLines == 1;
            tag->tagType = oneLine ? STD_TAG_TEXT : STD_TAG_MULTILINETEXT;
        } else {
            // Drops a three-character prefix, so "xs:date" becomes "date". A name of three
            // characters or fewer is kept whole.
            tag->tagType = type->basicType.size() > 3 ? type->basicType.substr(3) : type->basicType;
        }
        tag->metatagTypedef = type;
    }
}

void MetatagMaintenanceController::registerFileBeingChanged(const std::string& fileName)
{
    // A name without a record is ignored. The mark decides later which files writeChangedFiles
    // writes and which collectCloseLists offers for check-in.
    if (const auto changed = file(fileName))
        changed->changedThisRun = true;
}

void MetatagMaintenanceController::setChangesPending(bool pending)
{
    if (pending != m_changesPending)
        NorvikLog(3, "changing setChangesPending");
    m_changesPending = pending;
}

// Applies the shown pane to the documents in memory; the disk is not touched until
// writeChangedFiles. True means no edits are left pending, also when there were none to begin
// with. When the pane does not validate, the pending flag stays set and the result is false.
bool MetatagMaintenanceController::copyChangesToXML()
{
    if (!m_changesPending)
        return true;
    bool applied = true;
    if (m_currentObject && m_currentObject->isTag())
        applied = validateAndSaveTag(m_currentObject);
    else if (m_currentObject && m_currentObject->isGroup())
        applied = validateAndSaveGroup(m_currentObject);
    if (applied)
        setChangesPending(false);
    return !m_changesPending;
}

// Works in two passes. All changed documents are turned into bytes and checked before the first
// file is opened for writing, so one invalid document leaves every working copy as it was.
bool MetatagMaintenanceController::writeChangedFiles()
{
    std::vector<std::pair<QString, std::string>> outputs;
    for (const auto& [name, metatagFile] : m_metatagFiles) {
        if (!metatagFile->changedThisRun || !metatagFile->xmlDoc)
            continue;
        const QString shown = QString::fromStdString(name);
        std::string bytes;
        try {
            bytes = metatagFile->xmlDoc->toBytes(XML_Document::Layout::Pretty);
            // Read back as every client reads it: a document the reader refuses would drop all its tags.
            checkDefinitions(bytes);
        } catch (const std::exception& error) {
            alert(tr("%1 was not saved: %2").arg(shown, QString::fromUtf8(error.what())));
            return false;
        }
        outputs.emplace_back(QDir(m_localFolder).filePath(shown), std::move(bytes));
    }
    for (const auto& [path, bytes] : outputs) {
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves the old working copy in place. Files written earlier in this loop keep
        // their new content.
        QSaveFile output(path);
        const bool written = output.open(QIODevice::WriteOnly) &&
                             output.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()) &&
                             output.commit();
        if (!written) {
            alert(tr("%1 was not saved: %2").arg(QFileInfo(path).fileName(), output.errorString()));
            return false;
        }
    }
    return true;
}

// Each early return leaves the window open with the edits still there: when the user declines to
// discard them, or when saving fails. Otherwise the files are sorted for check-in or release
// before finishClose reports to the caller.
void MetatagMaintenanceController::onClose()
{
    m_picklistValuesTableView->clearSelection();
    copyChangesToXML();
    bool saved = false;
    // Edits still pending here did not validate. Closing anyway skips the save question, so
    // changes applied earlier in the run are not written either.
    if (m_changesPending) {
        if (!areYouSure(QStringLiteral("Unable to confirm the changes...\n\nClose without making changes?")))
            return;
    } else {
        bool changed = false;
        bool local = false;
        for (const auto& [name, metatagFile] : m_metatagFiles) {
            changed = changed || metatagFile->changedThisRun;
            // Files the user already held are written to the working copy but not checked in by
            // the editor, which is what the added sentence tells the user.
            local = local || (metatagFile->changedThisRun && metatagFile->checkedoutPriorToThis);
        }
        if (changed) {
            QString message = QStringLiteral("Save changes now?");
            if (local)
                message +=
                    QStringLiteral("\n\n(Metatag files previously checked out will only be changed locally)");
            // Only the first button saves. An answer of -1, when there are no alerts, counts as
            // "No" and leads to the second question.
            if (ask(QStringLiteral("Changes pending..."), message, {tr("Yes"), tr("No")},
                    QStringLiteral("metatagSaveQuestion")) == 0) {
                if (!writeChangedFiles())
                    return;
                saved = true;
            } else if (!areYouSure(QStringLiteral("Close without making changes?"))) {
                return;
            }
        }
    }
    m_saved = saved;
    collectCloseLists(saved);
    finishClose();
}

// Sorts the files this run checked out. If saved, a changed file goes to check-in and an unchanged
// one to release; if not saved, both are released. Files held before the run or not writable go to
// neither list. Without a connection or folder the lists stay empty.
void MetatagMaintenanceController::collectCloseLists(bool saved)
{
    m_filesToCancelCheckout.clear();
    m_filesToCheckin.clear();
    m_filesLost.clear();
    if (!m_connection)
        return;
    m_metatagGuiObject = getMetaTagFolder();
    if (!m_metatagGuiObject)
        return;
    m_connection->forceChildUpdate(m_metatagGuiObject);
    std::unordered_set<std::string> listed;
    for (const auto& child : m_metatagGuiObject->davFolder()->getChildren()) {
        const std::string name = child->getBaseFilename();
        if (child->isCollection() || !StringUtil::endswith(name, ".xml"))
            continue;
        const auto object = Gui::GuiDavObject::createWithObject(child);
        const auto metatagFile = file(name);
        if (!m_connection->canCheckinObject(object) || !metatagFile || !metatagFile->canWrite ||
            metatagFile->checkedoutPriorToThis)
            continue;
        // Recorded for the last loop, which reports as lost the changed files that did not get
        // this far.
        listed.insert(name);
        if (saved && metatagFile->changedThisRun)
            m_filesToCheckin << object;
        else
            m_filesToCancelCheckout << object;
    }
    // A changed file this run checked out but can no longer check in (its check-out was taken away).
    if (saved)
        for (const auto& [name, metatagFile] : m_metatagFiles)
            if (metatagFile->changedThisRun && metatagFile->canWrite && !metatagFile->checkedoutPriorToThis &&
                !listed.count(name))
                m_filesLost << QString::fromStdString(name);
}

void MetatagMaintenanceController::finishClose()
{
    m_currentType.reset();
    m_picklist->setType(nullptr);
    setChangesPending(false);
    done(1);
    // The handler is taken out of the member before it is called. It therefore runs once, and a
    // new handler stored by a run started from inside it is not cleared afterwards.
    if (auto handler = std::exchange(m_completionHandler, nullptr))
        handler(1);
}

// Gives paths relative to the working folder with the ".sh" kept, files in subfolders included.
QStringList MetatagMaintenanceController::getShellList() const
{
    return filesEndingIn(m_localFolder, QStringLiteral(".sh"), false);
}

// Gives report names without their ending. The list is empty until getMetaTagFolder has found a
// reports folder.
QStringList MetatagMaintenanceController::getReportsList() const
{
    return filesEndingIn(m_reportsFolder, QStringLiteral(".vlReport.xml"), true);
}

} // namespace VelLox::App
