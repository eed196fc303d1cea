/*
 * Keeps one search description and turns it into XML and back. save() and load() work on an
 * element the caller has opened, and the written form also serves for comparison: operator== and
 * criteriaEqual() serialize both sides and compare the text. A new field therefore counts towards
 * equality only once save() writes it. The criteria are held by shared pointer, so a copied search
 * shares them with its source.
 */
#include "davclient/search/SavedSearch.h"

#include "common/Exception.h"
#include "common/Guid.h"
#include "common/IStructuredReader.h"
#include "common/IStructuredWriter.h"
#include "common/XML_Writer.h"
#include "davclient/search/SearchCriteria.h"
#include "davclient/search/SearchPersist.h"
#include "davlib/WebDavNames.h"

#include <algorithm>
#include <cctype>
#include <locale>
#include <sstream>

namespace VelLox::DavClient {

using Tag = IStructuredWriter::Tag;

std::shared_ptr<SavedSearch> SavedSearch::create()
{
    return std::make_shared<SavedSearch>();
}

void SavedSearch::save(IStructuredWriter* writer) const
{
    writer->addAttribute(SearchPersist::ATTR_Global, m_global);
    writer->save(SearchPersist::ID, m_id);
    {
        Tag synced(writer, SearchPersist::Synced);
        writer->add(m_synced);
    }
    writer->save(SearchPersist::Name, m_name);
    {
        Tag columns(writer, SearchPersist::Columns);
        m_columns.save(writer);
    }
    {
        Tag depth(writer, SearchPersist::Depth);
        writer->add(m_depth);
    }
    {
        // Looked up before the element is opened: an operator outside the enum throws here.
        const std::string op = searchOperatorName(m_operator);
        Tag searchOperator(writer, SearchPersist::SearchOperator);
        writer->addString(op);
    }
    // Written only when known, so a view without one reads as it always did.
    if (!m_scope.empty())
        writer->save(SearchPersist::Scope, m_scope);
    for (const std::shared_ptr<SearchCriteria>& criteria : m_criteria) {
        Tag element(writer, SearchPersist::Criteria);
        criteria->save(writer);
    }
}

bool SavedSearch::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    reader->getAttribute(SearchPersist::ATTR_Global, m_global);
    // The baseline for SavedSearchList::update(), which takes a difference between the two flags
    // as a move between the user's folder and the shared one.
    m_wasGlobal = m_global;
    // IDs are compared exactly, and SavedSearchList::idFromFilename() upper-cases too: a stored
    // "ab12" and a file "ab12.xml" both give "AB12".
    if (reader->load(SearchPersist::ID, &m_id))
        std::transform(m_id.begin(), m_id.end(), m_id.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    reader->get(SearchPersist::Synced, m_synced);
    reader->load(SearchPersist::Name, &m_name);
    if (auto columns = reader->openTag(SearchPersist::Columns))
        m_columns.load(columns);
    // A stored depth that does not read as a number leaves the depth the search has.
    std::string depth;
    if (reader->load(SearchPersist::Depth, &depth)) {
        std::istringstream in(depth);
        in.imbue(std::locale::classic());
        std::int32_t value = 0;
        // Leading digits are enough: "3x" gives 3, while "abc" or a number too large for 32 bits
        // fails and changes nothing.
        if (in >> value)
            m_depth = value;
    }
    std::string op;
    // An unknown name throws after the fields above have already been overwritten. A caller that
    // needs all or nothing has to try the load on another search first.
    if (reader->load(SearchPersist::SearchOperator, &op))
        m_operator = searchOperatorFromName(op);
    reader->load(SearchPersist::Scope, &m_scope);
    // Criteria are replaced, not merged: an element without any leaves the search with none,
    // whereas the other missing items keep their values.
    m_criteria.clear();
    auto list = reader->getTagList(SearchPersist::Criteria);
    for (; list && list->hasItems(); list->next()) {
        auto criteria = std::make_shared<SearchCriteria>();
        criteria->load(list->get());
        m_criteria.push_back(criteria);
    }
    return true;
}

void SavedSearch::createID()
{
    if (m_id.empty())
        m_id = Guid().str8();
}

void SavedSearch::addCriteria(const std::string& tagName, const std::shared_ptr<SearchCriteriaData>& data)
{
    m_criteria.push_back(std::make_shared<SearchCriteria>(tagName, data));
}

bool SavedSearch::isQuickSearch() const
{
    // Stricter than containsQuickSearch(): a quick-search criterion next to a second one makes
    // this false and the other true.
    return m_criteria.size() == 1 && m_criteria.front()->getTagName() == WebDAV::PropertyNames::QuickSearch;
}

bool SavedSearch::containsQuickSearch() const
{
    return std::any_of(m_criteria.begin(), m_criteria.end(), [](const std::shared_ptr<SearchCriteria>& c) {
        return c->getTagName() == WebDAV::PropertyNames::QuickSearch;
    });
}

std::string SavedSearch::getQuickSearchText() const
{
    for (const std::shared_ptr<SearchCriteria>& criteria : m_criteria) {
        // Criteria without data are passed over and the first one with data wins. An empty result
        // means either no such criterion or an empty text.
        if (criteria->getTagName() == WebDAV::PropertyNames::QuickSearch && criteria->getCriteriaData())
            return criteria->getCriteriaData()->getValue();
    }
    return {};
}

std::string SavedSearch::searchOperatorName(SearchOperator op)
{
    switch (op) {
    case AND:
        return SearchPersist::Operator_AND;
    case OR:
        return SearchPersist::Operator_OR;
    }
    // Reached only by a value cast from outside the enum. Without a default label, compilers can
    // warn when an enumerator is added and not handled above.
    throw VelLox::Exception("Invalid Search Operator");
}

SavedSearch::SearchOperator SavedSearch::searchOperatorFromName(const std::string& name)
{
    if (name == SearchPersist::Operator_AND)
        return AND;
    if (name == SearchPersist::Operator_OR)
        return OR;
    throw VelLox::Exception("Invalid SearchOperator Name: " + name);
}

namespace {
std::string criteriaText(const SavedSearch::CriteriaList& list)
{
    XML_Writer writer;
    {
        Tag root(writer, "criteria");
        // Written in list order, so the same criteria in a different order do not compare equal.
        for (const std::shared_ptr<SearchCriteria>& criteria : list) {
            Tag element(writer, SearchPersist::Criteria);
            criteria->save(&writer);
        }
    }
    return writer.toStringUtf8();
}

std::string searchText(const SavedSearch& search)
{
    XML_Writer writer;
    {
        Tag root(writer, "sc");
        search.save(&writer);
    }
    return writer.toStringUtf8();
}
} // namespace

bool SavedSearch::criteriaEqual(const CriteriaList& a, const CriteriaList& b)
{
    // Spares writing both lists when the sizes already differ.
    if (a.size() != b.size())
        return false;
    return criteriaText(a) == criteriaText(b);
}

bool operator==(const SavedSearch& a, const SavedSearch& b)
{
    if (a.isGlobal() != b.isGlobal())
        return false;
    return searchText(a) == searchText(b);
}

} // namespace VelLox::DavClient
