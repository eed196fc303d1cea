#pragma once

#include "common/IStructuredSerializable.h"

#include <memory>
#include <vector>

namespace VelLox::Properties {
class PropertyDef;
class PropertyDefList;
} // namespace VelLox::Properties

namespace VelLox::DavClient {

class DavCollection;

// The columns a folder shows its contents in: its "VELLOX:/viewcolumns" list, else the nearest ancestor's,
// else the defaults.
class ColumnView
{
public:
    // Writes a definition list as the value of "VELLOX:/viewcolumns".
    class ColumnViewListSerializer : public IStructuredSerializable
    {
    public:
        // The list must outlive the serializer.
        explicit ColumnViewListSerializer(const Properties::PropertyDefList& list) : m_list(list) {}
        void save(IStructuredWriter* writer) const override;

    private:
        const Properties::PropertyDefList& m_list;
    };

    // Names the definition list does not know are skipped; a list of only unknown names counts as none.
    static std::vector<std::shared_ptr<Properties::PropertyDef>>
    getViewColumns(const std::shared_ptr<DavCollection>& folder,
                   const Properties::PropertyDefList& definitions);
    static std::shared_ptr<IStructuredSerializable> getSerializable(const Properties::PropertyDefList& list);
};

} // namespace VelLox::DavClient
