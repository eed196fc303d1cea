#pragma once

#include "guilib/model/GuiDavObject.h"

#include <QList>

namespace VelLox::DavClient {
class DavCollection;
} // namespace VelLox::DavClient

namespace VelLox::Gui {

class GuiDavFolder : public GuiDavObject
{
public:
    // Seconds after which a read child list counts as stale.
    static constexpr std::int64_t ChildUpdateAge = 1800;

    static GuiDavFolderPtr createWithFolder(const std::shared_ptr<DavClient::DavCollection>& folder);
    explicit GuiDavFolder(const std::shared_ptr<DavClient::DavCollection>& folder);

    std::shared_ptr<DavClient::DavCollection> davFolder() const { return m_davFolder; }
    QString typeIdentifier() const override;

    // Names compare without regard to case; documents are looked at first.
    bool hasChild(const QString& name) const;
    // Null (logged) when there is no such child.
    GuiDavObjectPtr getChild(const QString& name) const;
    int folderCount() const;
    int documentCount() const;
    bool needsChildUpdate() const;
    QList<GuiDavFolderPtr> folders() const;
    QList<GuiDavDocumentPtr> documents() const;

private:
    std::shared_ptr<DavClient::DavCollection> m_davFolder;
};

} // namespace VelLox::Gui

Q_DECLARE_METATYPE(VelLox::Gui::GuiDavFolderPtr)
