#include "guilib/model/GuiDavDocument.h"

#include "davclient/client/DavDocument.h"
#include "guilib/model/GuiDavVersion.h"

namespace VelLox::Gui {

GuiDavDocumentPtr GuiDavDocument::createWithDocument(const std::shared_ptr<DavClient::DavDocument>& document)
{
    return std::make_shared<GuiDavDocument>(document);
}

GuiDavDocument::GuiDavDocument(const std::shared_ptr<DavClient::DavDocument>& document)
    : GuiDavObject(document), m_davDocument(document)
{
}

int GuiDavDocument::versionCount() const
{
    return int(m_davDocument->getChildCount());
}

GuiDavVersionPtr GuiDavDocument::version(int index) const
{
    // The core answers the first version for a negative position; here that is no version.
    if (index < 0)
        return nullptr;
    auto version = m_davDocument->getVersion(std::int32_t(index));
    return version ? GuiDavVersion::createWithVersion(version) : nullptr;
}

} // namespace VelLox::Gui
