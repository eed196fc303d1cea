/*
 * Declares the wrapper for a document version, adding typed access and the version identifier to
 * what GuiDavObject answers.
 */
#pragma once

#include "guilib/model/GuiDavObject.h"

namespace VelLox::DavClient {
class DavDocumentVersion;
} // namespace VelLox::DavClient

namespace VelLox::Gui {

class GuiDavVersion : public GuiDavObject
{
public:
    static GuiDavVersionPtr createWithVersion(const std::shared_ptr<DavClient::DavDocumentVersion>& version);
    explicit GuiDavVersion(const std::shared_ptr<DavClient::DavDocumentVersion>& version);

    std::shared_ptr<DavClient::DavDocumentVersion> davVersion() const { return m_davVersion; }
    QString versionID() const;

private:
    // The same object the base class holds; the constructor sets both, and no method here replaces
    // either.
    std::shared_ptr<DavClient::DavDocumentVersion> m_davVersion;
};

} // namespace VelLox::Gui

Q_DECLARE_METATYPE(VelLox::Gui::GuiDavVersionPtr)
