/*
 * Defines the names the header declares as extern, so each has one definition for the whole
 * program. The element names are built by makeVelLoxName during static initialisation, so a static
 * initialiser in another source file must not rely on them: the order between source files is not
 * fixed.
 */
#include "davclient/search/SearchPersist.h"

#include "davlib/WebDavNames.h"

namespace VelLox::DavClient::SearchPersist {

using WebDAV::makeVelLoxName;

const std::string SearchList = makeVelLoxName("VelLoxSearchList");
const std::string Search = makeVelLoxName("Search");
const std::string Name = makeVelLoxName("name");
const std::string Columns = makeVelLoxName("columns");
const std::string Depth = makeVelLoxName("depth");
const std::string CriteriaList = makeVelLoxName("criteriaList");
const std::string Criteria = makeVelLoxName("criteria");
const std::string Property = makeVelLoxName("property");
const std::string Condition = makeVelLoxName("condition");
const std::string Value = makeVelLoxName("value");
const std::string Units = makeVelLoxName("units");
const std::string RevisionDepth = makeVelLoxName("revision-depth");
const std::string ContentSearch = makeVelLoxName("content-search");
const std::string SearchConfiguration = makeVelLoxName("SearchConfiguration");
const std::string SearchOperator = makeVelLoxName("operator");
const std::string Scope = makeVelLoxName("scope");
const std::string ID = makeVelLoxName("id");
const std::string Synced = makeVelLoxName("synced");

// Attribute names are plain literals, without makeVelLoxName. Two of them hold the same text
// "type", so the element that carries the attribute has to tell which one is meant.
const std::string ATTR_ConditionType = "type";
const std::string ATTR_CriteriaType = "type";
const std::string ATTR_Value = "value";
const std::string ATTR_Global = "global";

const std::string Operator_AND = "and";
const std::string Operator_OR = "or";

} // namespace VelLox::DavClient::SearchPersist
