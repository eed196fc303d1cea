#pragma once

#include "guilib/model/GuiDavObject.h"

#include <QString>

#include <memory>

namespace VelLox::DavClient {
class SavedSearch;
} // namespace VelLox::DavClient

namespace VelLox::Gui {

class Location;
using LocationPtr = std::shared_ptr<const Location>;

// A place in a tab's navigation history: a folder, optionally with the search shown in it. Never changes
// once made; histories tell entries apart by object, so share the pointer.
class Location
{
public:
    static LocationPtr locationWithFolder(const GuiDavFolderPtr& folder);
    // An empty `search` is a plain folder.
    static LocationPtr locationWithFolder(const GuiDavFolderPtr& folder,
                                          const std::shared_ptr<DavClient::SavedSearch>& search);
    Location(const GuiDavFolderPtr& folder, const std::shared_ptr<DavClient::SavedSearch>& search);

    const GuiDavFolderPtr& folder() const { return m_folder; }
    std::shared_ptr<DavClient::SavedSearch> search() const { return m_search; }

    // The same folder object and equal searches (or neither has one).
    bool isSameAs(const Location& other) const;
    // The folder's name, or which search is shown.
    QString displayName() const;

private:
    std::shared_ptr<DavClient::SavedSearch> m_search;
    GuiDavFolderPtr m_folder;
};

} // namespace VelLox::Gui
