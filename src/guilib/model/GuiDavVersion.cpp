/*
 * Wraps one document version, keeping a typed pointer beside the base class's so that its
 * identifier can be read without a cast.
 */
#include "guilib/model/GuiDavVersion.h"

#include "davclient/client/DavDocument.h"
#include "guilib/bridge/OCUtils.h"

namespace VelLox::Gui {

// The version must not be null, since versionID dereferences it; asVersion tests before calling.
GuiDavVersionPtr
GuiDavVersion::createWithVersion(const std::shared_ptr<DavClient::DavDocumentVersion>& version)
{
    return std::make_shared<GuiDavVersion>(version);
}

GuiDavVersion::GuiDavVersion(const std::shared_ptr<DavClient::DavDocumentVersion>& version)
    : GuiDavObject(version), m_davVersion(version)
{
}

QString GuiDavVersion::versionID() const
{
    return OCUtils::stringToNSString(m_davVersion->getVersionID().getName());
}

} // namespace VelLox::Gui
