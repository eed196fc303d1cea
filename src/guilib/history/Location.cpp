/*
 * Builds, compares and titles the immutable places that a navigation history holds. A place is a
 * folder plus an optional search; a null search means the plain folder, and both comparison and
 * title depend on that.
 */
#include "guilib/history/Location.h"

#include "davclient/search/SavedSearch.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/model/GuiDavFolder.h"

#include <QCoreApplication>

namespace VelLox::Gui {

LocationPtr Location::locationWithFolder(const GuiDavFolderPtr& folder)
{
    return locationWithFolder(folder, nullptr);
}

LocationPtr Location::locationWithFolder(const GuiDavFolderPtr& folder,
                                         const std::shared_ptr<DavClient::SavedSearch>& search)
{
    return std::make_shared<const Location>(folder, search);
}

Location::Location(const GuiDavFolderPtr& folder, const std::shared_ptr<DavClient::SavedSearch>& search)
    : m_search(search), m_folder(folder)
{
}

bool Location::isSameAs(const Location& other) const
{
    if (!davObjectsEqual(m_folder, other.m_folder))
        return false;
    // With a search missing on either side, the places match only if both lack one: a folder and a
    // search inside it are different places.
    if (!m_search || !other.m_search)
        return !m_search && !other.m_search;
    return *m_search == *other.m_search;
}

QString Location::displayName() const
{
    const QString folderName = m_folder ? m_folder->baseName() : QString();
    if (!m_search)
        return folderName;
    // Tested before the quick search, so a saved search is titled by its name even if both tests
    // would hold.
    if (m_search->isSavedSearch())
        return QCoreApplication::translate("Location", "Search: %1")
            .arg(OCUtils::stringToNSString(m_search->getName()));
    if (m_search->isQuickSearch())
        return QCoreApplication::translate("Location", "Search \"%1\"")
            .arg(OCUtils::stringToNSString(m_search->getQuickSearchText()));
    return QCoreApplication::translate("Location", "Search in %1").arg(folderName);
}

} // namespace VelLox::Gui
