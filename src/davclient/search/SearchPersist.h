#pragma once

#include <string>

// The vocabulary of search documents: saved searches, their criteria, the saved-search lists, view
// documents and the quick-search configuration. Elements are qualified "VELLOX:" names, attributes plain.
namespace VelLox::DavClient::SearchPersist {

extern const std::string SearchList;
extern const std::string Search;
extern const std::string Name;
extern const std::string Columns;
extern const std::string Depth;
extern const std::string CriteriaList;
extern const std::string Criteria;
extern const std::string Property;
extern const std::string Condition;
extern const std::string Value;
extern const std::string Units;
extern const std::string RevisionDepth;
extern const std::string ContentSearch;
extern const std::string SearchConfiguration;
extern const std::string SearchOperator;
// The server path of the folder a view was saved in: where it runs when opened.
extern const std::string Scope;
extern const std::string ID;
extern const std::string Synced;

extern const std::string ATTR_ConditionType;
extern const std::string ATTR_CriteriaType;
extern const std::string ATTR_Value;
extern const std::string ATTR_Global;

extern const std::string Operator_AND;
extern const std::string Operator_OR;

} // namespace VelLox::DavClient::SearchPersist
