#pragma once

#include "davclient/client/DavObject.h"
#include "guilib/model/GuiDavObject.h"

namespace VelLox::Gui {

// Makes the wrapper of a cached object's own kind: the object calls back the overload of its kind.
class DavObjectCreator : public DavClient::DavObject::Dispatcher
{
public:
    explicit DavObjectCreator(std::shared_ptr<DavClient::DavObject> object) : m_object(std::move(object)) {}

    void process(const std::shared_ptr<DavClient::DavCollection>& collection) override;
    void process(const std::shared_ptr<DavClient::DavDocument>& document) override;
    void process(const std::shared_ptr<DavClient::DavDocumentVersion>& version) override;

    // Null when no overload ran.
    GuiDavObjectPtr result() const { return m_result; }

private:
    std::shared_ptr<DavClient::DavObject> m_object;
    GuiDavObjectPtr m_result;
};

} // namespace VelLox::Gui
