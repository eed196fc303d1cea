#pragma once

#include "guilib/model/GuiDavObject.h"

namespace VelLox::DavClient {
class DavDocument;
} // namespace VelLox::DavClient

namespace VelLox::Gui {

class GuiDavDocument : public GuiDavObject
{
public:
    static GuiDavDocumentPtr createWithDocument(const std::shared_ptr<DavClient::DavDocument>& document);
    explicit GuiDavDocument(const std::shared_ptr<DavClient::DavDocument>& document);

    std::shared_ptr<DavClient::DavDocument> davDocument() const { return m_davDocument; }
    int versionCount() const;
    // Index 0 is the first in the document's version order; null at or beyond versionCount.
    GuiDavVersionPtr version(int index) const;
    // Any document may have a history; the count is not looked at.
    bool hasMultipleVersions() const { return m_davDocument != nullptr; }

private:
    std::shared_ptr<DavClient::DavDocument> m_davDocument;
};

} // namespace VelLox::Gui

Q_DECLARE_METATYPE(VelLox::Gui::GuiDavDocumentPtr)
