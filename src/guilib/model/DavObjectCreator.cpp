/*
 * Each overload wraps the object it is handed in the Gui class of its kind and stores it in
 * m_result, where result() finds it after the dispatch; another dispatch would replace it.
 */
#include "guilib/model/DavObjectCreator.h"

#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/GuiDavVersion.h"

namespace VelLox::Gui {

void DavObjectCreator::process(const std::shared_ptr<DavClient::DavCollection>& collection)
{
    m_result = GuiDavFolder::createWithFolder(collection);
}

void DavObjectCreator::process(const std::shared_ptr<DavClient::DavDocument>& document)
{
    m_result = GuiDavDocument::createWithDocument(document);
}

void DavObjectCreator::process(const std::shared_ptr<DavClient::DavDocumentVersion>& version)
{
    m_result = GuiDavVersion::createWithVersion(version);
}

} // namespace VelLox::Gui
