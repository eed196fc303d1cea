/*
 * Finds the columns a folder is shown with and writes such a list back as XML. getViewColumns
 * climbs from the folder towards the root until a stored list yields at least one known column,
 * and otherwise falls back to five fixed names. The serializer writes the same element and
 * attribute names that getViewColumns reads, so the two must change together.
 */
#include "davclient/client/ColumnView.h"

#include "common/IStructuredReader.h"
#include "common/IStructuredWriter.h"
#include "davclient/client/DavCollection.h"
#include "davlib/PropertyDef.h"
#include "davlib/WebDavNames.h"

namespace VelLox::DavClient {

namespace Names = WebDAV::PropertyNames;
namespace Elements = WebDAV::Elements;

void ColumnView::ColumnViewListSerializer::save(IStructuredWriter* writer) const
{
    IStructuredWriter::Tag list(writer, Elements::ColumnList);
    for (const Properties::PropertyDefPtr& definition : m_list) {
        IStructuredWriter::Tag column(writer, Elements::FolderColumn);
        writer->addAttributeString(Elements::AttrColumnName, definition->getTagName());
    }
}

std::vector<std::shared_ptr<Properties::PropertyDef>>
ColumnView::getViewColumns(const std::shared_ptr<DavCollection>& folder,
                           const Properties::PropertyDefList& definitions)
{
    std::vector<std::shared_ptr<Properties::PropertyDef>> result;
    for (std::shared_ptr<DavCollection> current = folder; current; current = current->getParent()) {
        if (!current->hasProperty(Names::FolderViewColumns))
            continue;
        const std::shared_ptr<const IStructuredReader> value = current->getProperty(Names::FolderViewColumns);
        // A missing value and a value without the list element both give null, which moves the
        // search on to the parent.
        const std::shared_ptr<const IStructuredReader> list =
            value ? value->openTag(Elements::ColumnList) : nullptr;
        if (list) {
            auto columns = list->getTagList(Elements::FolderColumn);
            for (; columns && columns->hasItems(); columns->next()) {
                // The stored order is kept, and a name stored twice gives its column twice.
                if (auto definition =
                        definitions.find(columns->get()->getAttribute(Elements::AttrColumnName)))
                    result.push_back(definition);
            }
        }
        if (!result.empty())
            return result;
    }
    for (const std::string* name : {&Names::DisplayName, &Names::GetContentLength, &Names::GetLastModified,
                                    &Names::CreatorDisplayName, &Names::Comment}) {
        // A default without a definition is left out, so the result can be shorter than five or
        // even empty.
        if (auto definition = definitions.find(*name))
            result.push_back(definition);
    }
    return result;
}

std::shared_ptr<IStructuredSerializable> ColumnView::getSerializable(const Properties::PropertyDefList& list)
{
    return std::make_shared<ColumnViewListSerializer>(list);
}

} // namespace VelLox::DavClient
