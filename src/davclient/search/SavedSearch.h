#pragma once

#include "common/IStructuredSerializable.h"
#include "davclient/client/PropertyNameList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VelLox::DavClient {

class SearchCriteria;
class SearchCriteriaData;

// One description of a search: an ad hoc search (no name), a quick search or a stored view.
class SavedSearch : public virtual IStructuredSerializable, public IStructuredDeserializable
{
public:
    enum SearchOperator : std::int32_t { AND = 0, OR = 1 };
    using CriteriaList = std::vector<std::shared_ptr<SearchCriteria>>;

    static constexpr std::int32_t s_defaultResultLimit = 250;

    SavedSearch() = default;
    static std::shared_ptr<SavedSearch> create();

    // The content of the "VELLOX:/Search" element the caller opened. The result limit is not stored.
    void save(IStructuredWriter* writer) const override;
    // Missing items keep their values; an unknown operator text throws.
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;

    const std::string& getID() const { return m_id; }
    // Keeps an ID that is already set.
    void createID();
    // The ID of a server document the search is made for.
    void setID(const std::string& id) { m_id = id; }
    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    const PropertyNameList& getColumns() const { return m_columns; }
    void setColumns(const PropertyNameList& columns) { m_columns = columns; }
    // 0: current documents only; -1: all versions; above 0: that many versions.
    std::int32_t getDepth() const { return m_depth; }
    void setDepth(std::int32_t depth) { m_depth = depth; }
    SearchOperator getSearchOperator() const { return m_operator; }
    void setSearchOperator(SearchOperator op) { m_operator = op; }
    std::int32_t getResultLimit() const { return m_resultLimit; }
    void setResultLimit(std::int32_t limit) { m_resultLimit = limit; }
    bool isGlobal() const { return m_global; }
    void setIsGlobal(bool global) { m_global = global; }
    bool wasGlobal() const { return m_wasGlobal; }
    void setWasGlobal(bool global) { m_wasGlobal = global; }
    std::int64_t getSynced() const { return m_synced; }
    void setSynced(std::int64_t synced) { m_synced = synced; }
    // The server path of the folder the view was saved in, where it runs when opened; empty: the folder
    // shown.
    const std::string& getScope() const { return m_scope; }
    void setScope(const std::string& scope) { m_scope = scope; }

    const CriteriaList& getCriteria() const { return m_criteria; }
    void clearCriteria() { m_criteria.clear(); }
    void addCriteria(const std::string& tagName, const std::shared_ptr<SearchCriteriaData>& data);

    bool isSavedSearch() const { return !m_name.empty(); }
    bool isQuickSearch() const;
    bool containsQuickSearch() const;
    std::string getQuickSearchText() const;

    static std::string searchOperatorName(SearchOperator op);
    static SearchOperator searchOperatorFromName(const std::string& name);
    // Equal when both lists write the same document.
    static bool criteriaEqual(const CriteriaList& a, const CriteriaList& b);

private:
    std::string m_id;
    std::string m_name;
    CriteriaList m_criteria;
    std::int32_t m_depth = 0;
    PropertyNameList m_columns;
    SearchOperator m_operator = AND;
    std::int32_t m_resultLimit = s_defaultResultLimit;
    bool m_global = false;
    bool m_wasGlobal = false;
    std::int64_t m_synced = 0;
    std::string m_scope;
};

// Everything stored counts (ID, sync time, name, columns, depth, operator, scope, criteria, global flag); the
// result limit and the was-global flag do not.
bool operator==(const SavedSearch& a, const SavedSearch& b);

} // namespace VelLox::DavClient
