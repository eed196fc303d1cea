/*
 * Defines the names used in WebDAV requests and replies, and the text form of the depth value.
 * Qualified names are built once at start-up by joining a local name to a namespace; plain texts
 * serve as attribute names, commands and values. Initialisation runs from top to bottom within
 * this file, so a constant must stand above those built from it. Across files the order is open,
 * so another file's static initialiser may call the make functions here but must not read these
 * constants.
 */
#include "davlib/WebDavNames.h"

#include "common/Exception.h"
#include "common/XML.h"

#include <fmt/format.h>

namespace VelLox::WebDAV {

namespace NS {
// Has to stay above the name tables: their initialisers read it, and moved below them it would be
// used before its constructor has run.
const std::string DAV = "DAV:";
}
// These three constants hold the same text, and the functions below repeat it as a literal. A
// change of namespace has to be made in both places, or names built by the functions stop matching
// code that uses the constants.
const std::string RCSLox_Namespace = "VELLOX:";
const std::string VelLox_Namespace = "VELLOX:";
const std::string VelLox_MetaTagNamespace = "VELLOX:";

// The namespace texts are spelled out here rather than read from the constants above: these functions
// run from static initialisers of other files too, whose order against this file is not fixed.
std::string makeLoxName(const std::string& localName)
{
    return XML::makeName(localName, "VELLOX:");
}

// Gives the same result as makeLoxName for the same local name, so a name is not distinguished by
// which of the functions built it.
std::string makeVelLoxName(const std::string& localName)
{
    return XML::makeName(localName, "VELLOX:");
}

std::string makeVelLoxMetaTagName(const std::string& localName)
{
    return XML::makeName(localName, "VELLOX:");
}

namespace PropertyNames {
// The constant's name is for C++ code alone; the quoted text is what goes into the XML. XML names
// are case-sensitive, so a changed capital or hyphen makes a different property.
const std::string CreationDate = XML::makeName("creationdate", NS::DAV);
const std::string DisplayName = XML::makeName("displayname", NS::DAV);
const std::string GetContentLanguage = XML::makeName("getcontentlanguage", NS::DAV);
const std::string GetContentLength = XML::makeName("getcontentlength", NS::DAV);
const std::string GetContentType = XML::makeName("getcontenttype", NS::DAV);
const std::string GetEtag = XML::makeName("getetag", NS::DAV);
const std::string GetLastModified = XML::makeName("getlastmodified", NS::DAV);
const std::string LockDiscovery = XML::makeName("lockdiscovery", NS::DAV);
const std::string ResourceType = XML::makeName("resourcetype", NS::DAV);
const std::string Source = XML::makeName("source", NS::DAV);
const std::string SupportedLock = XML::makeName("supportedlock", NS::DAV);
const std::string CheckedIn = XML::makeName("checked-in", NS::DAV);
// Sits in DAV: although checked-out-user and checked-in-user-displayname below are in the VELLOX:
// namespace. Do not infer a property's namespace from its neighbours; a lookup with the wrong one
// finds nothing.
const std::string CheckedInUser = XML::makeName("checked-in-user", NS::DAV);
const std::string CheckedOut = XML::makeName("checked-out", NS::DAV);
const std::string Comment = XML::makeName("comment", NS::DAV);
const std::string CreatorDisplayName = XML::makeName("creator-displayname", NS::DAV);
const std::string VersionName = XML::makeName("version-name", NS::DAV);
const std::string PredecessorSet = XML::makeName("predecessor-set", NS::DAV);
const std::string SuccessorSet = XML::makeName("successor-set", NS::DAV);
const std::string CurrentUserPrivilegeSet = XML::makeName("current-user-privilege-set", NS::DAV);
const std::string DocumentID = makeLoxName("documentid");
const std::string FolderID = makeLoxName("folderid");
const std::string CheckedOutUser = makeLoxName("checked-out-user");
const std::string CheckedOutUserDisplayName = makeLoxName("checked-out-user-displayname");
const std::string CheckedOutDate = makeLoxName("checked-out-date");
const std::string FileName = makeVelLoxName("file-name");
const std::string FolderName = makeVelLoxName("folder-name");
const std::string CheckedInUserDisplayName = makeVelLoxName("checked-in-user-displayname");
const std::string InitialCreatorUserName = makeVelLoxName("initialcreator-user");
const std::string InitialCreatorUserDisplayName = makeVelLoxName("initialcreator-user-displayname");
const std::string FileModified = makeVelLoxName("file-modified");
const std::string FileCreated = makeVelLoxName("file-created");
const std::string CompositeFileType = makeVelLoxName("composite-file-type");
const std::string Checksum = makeVelLoxName("checksum");
const std::string FileMetaTags = makeVelLoxName("filemetatags");
const std::string FolderViewColumns = makeVelLoxName("viewcolumns");
const std::string FolderMetaTagOrder = makeVelLoxName("folder-meta-tag-order");
const std::string AdminFolder = makeVelLoxName("admin-folder");
const std::string ContentSearch = makeVelLoxName("content-search");
const std::string QuickSearch = makeVelLoxName("quick-search");
const std::string IsHierarchyCheckedoutToMe = makeVelLoxName("is-hierarchy-checked-out-to-me");
const std::string VersionDepth = makeVelLoxName("versiondepth");
const std::string DocumentOrFolderMovement = makeVelLoxName("movement");
const std::string PackageInstalled = makeVelLoxName("package-installed");
const std::string MandatoryTemplate = makeVelLoxName("mandatory-template");
const std::string PreferreedTemplate = makeVelLoxName("preferred-template");
// These three are complete literals that already carry their prefix and do not go through
// XML::makeName. Passing them to it would qualify them a second time.
const std::string ForegroundColour = "RAZEZE:/ForegroundColour";
const std::string BackgroundColour = "RAZEZE:/BackgroundColour";
const std::string ImportHere = "RAZEZE:/ImportHere";
} // namespace PropertyNames

namespace MetaTag {
const std::string MetaTagList = makeVelLoxMetaTagName("metataglist");
const std::string MetaTag = makeVelLoxMetaTagName("metatag");
// Attribute names without a namespace: in XML an unprefixed attribute belongs to none, even when
// its element has a default namespace. Qualifying them would stop them from matching such
// attributes.
const std::string TagAttribute = "name";
const std::string MandatoryAttribute = "mandatory";
} // namespace MetaTag

namespace Elements {
const std::string Collection = XML::makeName("collection", NS::DAV);
const std::string Propfind = XML::makeName("propfind", NS::DAV);
// In a propfind request allprop, propname and prop are alternatives: all properties, just their
// names, or the ones listed.
const std::string Allprop = XML::makeName("allprop", NS::DAV);
const std::string Prop = XML::makeName("prop", NS::DAV);
const std::string Propstat = XML::makeName("propstat", NS::DAV);
const std::string Propname = XML::makeName("propname", NS::DAV);
const std::string Multistatus = XML::makeName("multistatus", NS::DAV);
const std::string Response = XML::makeName("response", NS::DAV);
const std::string Href = XML::makeName("href", NS::DAV);
const std::string Status = XML::makeName("status", NS::DAV);
const std::string ResponseDescription = XML::makeName("responsedescription", NS::DAV);
// Equal in text to PropertyNames::ResourceType, because a property appears in the XML as an
// element of that name. LockDiscovery and QuickSearch are likewise defined in both groups, so each
// pair has to change together.
const std::string ResourceType = XML::makeName("resourcetype", NS::DAV);
const std::string VersionTree = XML::makeName("version-tree", NS::DAV);
const std::string PropertyUpdate = XML::makeName("propertyupdate", NS::DAV);
const std::string Set = XML::makeName("set", NS::DAV);
const std::string Remove = XML::makeName("remove", NS::DAV);
const std::string Target = XML::makeName("target", NS::DAV);
const std::string VersionControl = XML::makeName("version-control", NS::DAV);
const std::string Version = XML::makeName("version", NS::DAV);
const std::string Privilege = XML::makeName("privilege", NS::DAV);
const std::string LockDiscovery = XML::makeName("lockdiscovery", NS::DAV);
const std::string LockEntry = XML::makeName("lockentry", NS::DAV);
// The lock elements nest: locktype holds write, and lockscope holds either exclusive or shared.
// The inner names are empty marker elements, so their presence is the value.
const std::string LockType = XML::makeName("locktype", NS::DAV);
const std::string LockScope = XML::makeName("lockscope", NS::DAV);
const std::string LockToken = XML::makeName("locktoken", NS::DAV);
const std::string ActiveLock = XML::makeName("activelock", NS::DAV);
const std::string LockRoot = XML::makeName("lockroot", NS::DAV);
const std::string LockInfo = XML::makeName("lockinfo", NS::DAV);
const std::string Timeout = XML::makeName("timeout", NS::DAV);
const std::string Write = XML::makeName("write", NS::DAV);
const std::string Exclusive = XML::makeName("exclusive", NS::DAV);
const std::string Shared = XML::makeName("shared", NS::DAV);
const std::string Owner = XML::makeName("owner", NS::DAV);
const std::string SearchRequest = XML::makeName("searchrequest", NS::DAV);
const std::string BasicSearch = XML::makeName("basicsearch", NS::DAV);
const std::string Select = XML::makeName("select", NS::DAV);
const std::string From = XML::makeName("from", NS::DAV);
const std::string Scope = XML::makeName("scope", NS::DAV);
const std::string IncludeVersions = XML::makeName("include-versions", NS::DAV);
const std::string Depth = XML::makeName("depth", NS::DAV);
const std::string Where = XML::makeName("where", NS::DAV);
const std::string And = XML::makeName("and", NS::DAV);
const std::string Or = XML::makeName("or", NS::DAV);
const std::string Not = XML::makeName("not", NS::DAV);
// The comparison operators use short tags: LessThanEqual is "lte" and GreaterThan is "gt". Search
// for the tag, not the constant's name, when reading a logged request.
const std::string Equal = XML::makeName("eq", NS::DAV);
const std::string LessThan = XML::makeName("lt", NS::DAV);
const std::string LessThanEqual = XML::makeName("lte", NS::DAV);
const std::string GreaterThan = XML::makeName("gt", NS::DAV);
const std::string GreaterThanEqual = XML::makeName("gte", NS::DAV);
const std::string IsCollection = XML::makeName("is-collection", NS::DAV);
const std::string IsDefined = XML::makeName("is-defined", NS::DAV);
const std::string LanguageDefined = XML::makeName("language-defined", NS::DAV);
const std::string LanguageMatches = XML::makeName("language-matches", NS::DAV);
const std::string Like = XML::makeName("like", NS::DAV);
const std::string Contains = XML::makeName("contains", NS::DAV);
const std::string Literal = XML::makeName("literal", NS::DAV);
const std::string TypedLiteral = XML::makeName("typed-literal", NS::DAV);
const std::string OrderBy = XML::makeName("orderby", NS::DAV);
const std::string Order = XML::makeName("order", NS::DAV);
const std::string Ascending = XML::makeName("ascending", NS::DAV);
const std::string Descending = XML::makeName("descending", NS::DAV);
const std::string Score = XML::makeName("score", NS::DAV);
const std::string Limit = XML::makeName("limit", NS::DAV);
const std::string NResults = XML::makeName("nresults", NS::DAV);
const std::string PermissionRead = makeVelLoxName("read");
// Shares the local name "write" with Elements::Write, which is in DAV:. The namespace is all that
// separates this permission from the lock type, so compare whole names and not local parts.
const std::string PermissionWrite = makeVelLoxName("write");
const std::string PermissionDelete = makeVelLoxName("delete");
const std::string PermissionAdmin = makeVelLoxName("admin");
const std::string QuickSearch = makeVelLoxName("quick-search");
const std::string VelLoxError = makeVelLoxName("errormessage");
const std::string ColumnList = makeVelLoxName("columnlist");
// The column element is called "property" in the XML. The two constants after it are plain
// attribute names; "order" there is not Elements::Order, which is a qualified DAV: element.
const std::string FolderColumn = makeVelLoxName("property");
const std::string AttrColumnName = "tag";
const std::string AttrSortOrder = "order";
} // namespace Elements

// Both must precede the Attributes and XsiTypes groups, whose initialisers read them. A namespace
// is an identifier compared character by character and is not fetched, so even a trailing slash
// would make it a different one.
const std::string xsi_namespace = "http://www.w3.org/2001/XMLSchema-instance";
const std::string xs_namespace = "http://www.w3.org/2001/XMLSchema";

namespace Attributes {
const std::string xsiType = XML::makeName("type", xsi_namespace);
const std::string Caseless = "caseless";
} // namespace Attributes

namespace XsiTypes {
// These are full type names, while a document writes a type with a prefix of its own choosing,
// such as xs:integer. The prefix has to be resolved to its namespace before a value is compared
// with these.
const std::string xsString = XML::makeName("string", xs_namespace);
const std::string xsInteger = XML::makeName("integer", xs_namespace);
const std::string xsFloat = XML::makeName("float", xs_namespace);
const std::string xsDate = XML::makeName("date", xs_namespace);
} // namespace XsiTypes

namespace CommandNames {
// HTTP method names are case-sensitive, so the mixed case here and the capitals of the others are
// part of the name.
const std::string VelloxRename = "VelloxRename";
const std::string COMBINE = "COMBINE";
const std::string BPROPFIND = "BPROPFIND";
const std::string GUIDTOURL = "GUIDTOURL";
} // namespace CommandNames

namespace CompositeFileTypes {
// The texts do not follow the constants: PackageTar is just "Package", which is also the start of
// "Package-Zip". Compare the whole text, since a prefix test would take a zip package for a tar
// one.
const std::string PackageTar = "Package";
const std::string ResourceForkTar = "ResourceFork";
const std::string PackageZip = "Package-Zip";
} // namespace CompositeFileTypes

namespace Str {
const std::string UrlVersionParam = "version";
// A three-way setting carried as text: "user" stands beside yes and no, so it cannot be reduced to
// a bool without losing a case.
const std::string CleanOnUpload_YES = "yes";
const std::string CleanOnUpload_NO = "no";
const std::string CleanOnUpload_USER = "user";
} // namespace Str

// Writes the depth as WebDAV spells it, where unlimited depth is the word "infinity" and not a
// number. The enumerator's numeric value therefore never reaches the stream.
std::ostream& operator<<(std::ostream& out, Depth depth)
{
    switch (depth) {
    case DEPTH_0:
        return out << "0";
    case DEPTH_1:
        return out << "1";
    case DEPTH_INFINITY:
        return out << "infinity";
    }
    // Reached by a value outside the three enumerators, for example one cast from an integer: 7
    // gives "Illegal Depth:7". Nothing has been written to the stream by then. The cast to int is
    // there because fmt does not format an enum type without a formatter for it.
    throw Exception(fmt::format("Illegal Depth:{}", static_cast<int>(depth)));
}

} // namespace VelLox::WebDAV

namespace VelLox::Extension::Smtp {
// Lives outside the WebDAV namespace but gets its name from the same helper, so it shares the
// VELLOX: namespace with the properties above. Its capitals differ from their lower-case,
// hyphenated style and have to be kept, as XML names are case-sensitive.
const std::string EmailPropName = WebDAV::makeLoxName("EmailNotification");
}
