#pragma once

#include "common/IStructuredSerializable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VelLox::DavClient {

// An ordered list of qualified property names (columns of a search or a folder view). It writes and
// reads only its "property" elements; the element around them belongs to the caller.
class PropertyNameList : public virtual IStructuredDeserializable
{
public:
    using const_iterator = std::vector<std::string>::const_iterator;

    PropertyNameList() = default;
    PropertyNameList(const PropertyNameList& other) = default;
    PropertyNameList& operator=(const PropertyNameList& other);

    void push_back(const std::string& name) { m_names.push_back(name); }
    std::int32_t size() const { return static_cast<std::int32_t>(m_names.size()); }
    const_iterator begin() const { return m_names.begin(); }
    const_iterator end() const { return m_names.end(); }

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;

private:
    std::vector<std::string> m_names;
};

bool operator==(const PropertyNameList& a, const PropertyNameList& b);

// Property names with an order number each (a folder's tag order).
class OrderedPropertyNameList : public virtual IStructuredDeserializable
{
public:
    struct OrderedProperty
    {
        std::string m_name;
        std::int32_t m_order = 0;
    };
    using const_iterator = std::vector<OrderedProperty>::const_iterator;

    OrderedPropertyNameList() = default;
    OrderedPropertyNameList(const OrderedPropertyNameList& other) = default;
    OrderedPropertyNameList& operator=(const OrderedPropertyNameList& other) = default;

    void push_back(const std::string& name, std::int32_t order) { m_properties.push_back({name, order}); }
    bool empty() const { return m_properties.empty(); }
    const_iterator begin() const { return m_properties.begin(); }
    const_iterator end() const { return m_properties.end(); }

    void save(IStructuredWriter* writer) const override;
    // A name that comes several times without a number is numbered 0, 1, 2... by its occurrences.
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    // A copy of the list for a property change.
    std::shared_ptr<IStructuredSerializable> getSerializer() const;

private:
    std::vector<OrderedProperty> m_properties;
};

} // namespace VelLox::DavClient
