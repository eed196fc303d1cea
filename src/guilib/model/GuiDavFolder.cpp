/*
 * Presents a cached collection to the GUI. Lookups and lists read the collection's documents and
 * subfolders under its property mutex and return Gui wrappers, not the cached objects themselves.
 */
#include "guilib/model/GuiDavFolder.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/model/GuiDavDocument.h"

#include <mutex>

namespace VelLox::Gui {

GuiDavFolderPtr GuiDavFolder::createWithFolder(const std::shared_ptr<DavClient::DavCollection>& folder)
{
    return std::make_shared<GuiDavFolder>(folder);
}

// The base gets the folder as a general object; m_davFolder keeps its collection type for the
// child calls. These use it unchecked, so it must not be null.
GuiDavFolder::GuiDavFolder(const std::shared_ptr<DavClient::DavCollection>& folder)
    : GuiDavObject(folder), m_davFolder(folder)
{
}

QString GuiDavFolder::typeIdentifier() const
{
    return QStringLiteral("inode/directory");
}

bool GuiDavFolder::hasChild(const QString& name) const
{
    return m_davFolder->hasChildWithName(OCUtils::stringFromNSString(name));
}

// Documents are searched before folders, so a document wins where both bear the name. Case is
// ignored: "README.txt" finds "readme.TXT", and the first match in list order is taken.
GuiDavObjectPtr GuiDavFolder::getChild(const QString& name) const
{
    const std::string wanted = OCUtils::stringFromNSString(name);
    std::shared_ptr<DavClient::DavObject> found;
    {
        // The lock covers the search alone. The shared pointer in found keeps the child alive
        // afterwards, so logging and wrapping happen with this lock released.
        std::lock_guard lock(m_davFolder->propertyMutex());
        for (const auto& document : m_davFolder->getDocumentList()) {
            if (DavClient::namesEqualIgnoringCase(document->getBaseFilename(), wanted)) {
                found = document;
                break;
            }
        }
        if (!found) {
            for (const auto& folder : m_davFolder->getCollectionList()) {
                if (DavClient::namesEqualIgnoringCase(folder->getBaseFilename(), wanted)) {
                    found = folder;
                    break;
                }
            }
        }
    }
    if (!found) {
        NorvikLog(7, "GuiDavFolder::getChild, child not found: folder: {}, childName: {}", path(), name);
        return nullptr;
    }
    return createWithObject(found);
}

int GuiDavFolder::folderCount() const
{
    std::lock_guard lock(m_davFolder->propertyMutex());
    return int(m_davFolder->getCollectionList().size());
}

int GuiDavFolder::documentCount() const
{
    std::lock_guard lock(m_davFolder->propertyMutex());
    return int(m_davFolder->getDocumentList().size());
}

bool GuiDavFolder::needsChildUpdate() const
{
    return m_davFolder->needsChildUpdate(ChildUpdateAge);
}

// One lock spans the size and the loop, so both see the same list. Each call makes new wrappers,
// so the pointers from two calls differ even for the same folder.
QList<GuiDavFolderPtr> GuiDavFolder::folders() const
{
    std::lock_guard lock(m_davFolder->propertyMutex());
    QList<GuiDavFolderPtr> result;
    result.reserve(qsizetype(m_davFolder->getCollectionList().size()));
    for (const auto& folder : m_davFolder->getCollectionList())
        result.append(createWithFolder(folder));
    return result;
}

// The result is a snapshot with new wrappers: documents added to or removed from the collection
// later do not change a list already returned.
QList<GuiDavDocumentPtr> GuiDavFolder::documents() const
{
    std::lock_guard lock(m_davFolder->propertyMutex());
    QList<GuiDavDocumentPtr> result;
    result.reserve(qsizetype(m_davFolder->getDocumentList().size()));
    for (const auto& document : m_davFolder->getDocumentList())
        result.append(GuiDavDocument::createWithDocument(document));
    return result;
}

} // namespace VelLox::Gui
