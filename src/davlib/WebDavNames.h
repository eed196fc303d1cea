/*
 * Declares the fixed strings and the depth type with which WebDAV requests are built and answers
 * are read. The names fall into two kinds that differ in when they may be used. The std::string
 * constants are only declared here and come alive when the source file that defines them runs its
 * static initialisers, so another file's static initialiser may run before them and must not read
 * them. The header names are compile-time pointers to literals and have no such order to respect.
 * Small nested namespaces keep equal identifiers apart, so a name is best used together with its
 * namespace.
 */
#pragma once

#include <ostream>
#include <string>

// The fixed vocabulary of the WebDAV dialogue with the server: namespaces, qualified property and element
// names, header and method names. Built once during static initialisation and read-only afterwards.
namespace VelLox::WebDAV {

namespace NS {
// The extern is needed: a const at namespace scope is otherwise private to each source file. With
// it, all users share one string, which needs exactly one definition in a source file; a name that
// is declared here and used but not defined fails at link time.
extern const std::string DAV;
}
extern const std::string RCSLox_Namespace;
extern const std::string VelLox_Namespace;
extern const std::string VelLox_MetaTagNamespace;

// "VELLOX:/" and the local name.
std::string makeLoxName(const std::string& localName);
std::string makeVelLoxName(const std::string& localName);
std::string makeVelLoxMetaTagName(const std::string& localName);

namespace PropertyNames {
extern const std::string CreationDate;
extern const std::string DisplayName;
extern const std::string GetContentLanguage;
extern const std::string GetContentLength;
extern const std::string GetContentType;
extern const std::string GetEtag;
extern const std::string GetLastModified;
extern const std::string LockDiscovery;
// ResourceType, LockDiscovery and QuickSearch are declared again in Elements. Those are separate
// objects, so a changed definition of one does not carry over to its namesake.
extern const std::string ResourceType;
extern const std::string Source;
extern const std::string SupportedLock;
extern const std::string CheckedIn;
extern const std::string CheckedInUser;
extern const std::string CheckedOut;
extern const std::string Comment;
extern const std::string CreatorDisplayName;
extern const std::string VersionName;
extern const std::string PredecessorSet;
extern const std::string SuccessorSet;
extern const std::string CurrentUserPrivilegeSet;

extern const std::string DocumentID;
extern const std::string FolderID;
extern const std::string CheckedOutUser;
extern const std::string CheckedOutUserDisplayName;
extern const std::string CheckedOutDate;

extern const std::string FileName;
extern const std::string FolderName;
extern const std::string CheckedInUserDisplayName;
extern const std::string InitialCreatorUserName;
extern const std::string InitialCreatorUserDisplayName;
extern const std::string FileModified;
extern const std::string FileCreated;
extern const std::string CompositeFileType;
extern const std::string Checksum;
extern const std::string FileMetaTags;
extern const std::string FolderViewColumns;
extern const std::string FolderMetaTagOrder;
extern const std::string AdminFolder;
extern const std::string ContentSearch;
extern const std::string QuickSearch;
extern const std::string IsHierarchyCheckedoutToMe;
extern const std::string VersionDepth;
extern const std::string DocumentOrFolderMovement;
extern const std::string PackageInstalled;
extern const std::string MandatoryTemplate;
extern const std::string PreferreedTemplate;

extern const std::string ForegroundColour;
extern const std::string BackgroundColour;
extern const std::string ImportHere;
} // namespace PropertyNames

namespace MetaTag {
extern const std::string MetaTagList;
// This string has the name of its enclosing namespace. Code in WebDAV that pulls the namespace in
// with a using directive makes a plain MetaTag ambiguous, so write MetaTag::MetaTag for the
// string.
extern const std::string MetaTag;
extern const std::string TagAttribute;
extern const std::string MandatoryAttribute;
} // namespace MetaTag

namespace Elements {
extern const std::string Collection;
extern const std::string Propfind;
extern const std::string Allprop;
extern const std::string Prop;
extern const std::string Propstat;
extern const std::string Propname;
extern const std::string Multistatus;
extern const std::string Response;
extern const std::string Href;
extern const std::string Status;
extern const std::string ResponseDescription;
extern const std::string ResourceType;
extern const std::string VersionTree;
extern const std::string PropertyUpdate;
extern const std::string Set;
extern const std::string Remove;
extern const std::string Target;
extern const std::string VersionControl;
extern const std::string Version;
extern const std::string Privilege;
extern const std::string LockDiscovery;
extern const std::string LockEntry;
extern const std::string LockType;
extern const std::string LockScope;
extern const std::string LockToken;
extern const std::string ActiveLock;
extern const std::string LockRoot;
extern const std::string LockInfo;
extern const std::string Timeout;
extern const std::string Write;
extern const std::string Exclusive;
extern const std::string Shared;
extern const std::string Owner;
extern const std::string SearchRequest;
extern const std::string BasicSearch;
extern const std::string Select;
extern const std::string From;
extern const std::string Scope;
extern const std::string IncludeVersions;
// One of three things called Depth, beside the header name in HeaderNames and the enum at
// namespace level. Inside Elements the plain name means this string, and the enum has to be
// written WebDAV::Depth.
extern const std::string Depth;
extern const std::string Where;
// The capitals in And, Or and Not matter: in lower case these words are operator tokens in C++ and
// cannot serve as identifiers.
extern const std::string And;
extern const std::string Or;
extern const std::string Not;
extern const std::string Equal;
extern const std::string LessThan;
extern const std::string LessThanEqual;
extern const std::string GreaterThan;
extern const std::string GreaterThanEqual;
extern const std::string IsCollection;
extern const std::string IsDefined;
extern const std::string LanguageDefined;
extern const std::string LanguageMatches;
extern const std::string Like;
extern const std::string Contains;
extern const std::string Literal;
extern const std::string TypedLiteral;
extern const std::string OrderBy;
extern const std::string Order;
extern const std::string Ascending;
extern const std::string Descending;
extern const std::string Score;
extern const std::string Limit;
extern const std::string NResults;

extern const std::string PermissionRead;
extern const std::string PermissionWrite;
extern const std::string PermissionDelete;
extern const std::string PermissionAdmin;
extern const std::string QuickSearch;
extern const std::string VelLoxError;
extern const std::string ColumnList;
extern const std::string FolderColumn;

extern const std::string AttrColumnName;
extern const std::string AttrSortOrder;
} // namespace Elements

// These two stand directly in WebDAV and not in NS, where the DAV namespace is declared.
extern const std::string xsi_namespace;
extern const std::string xs_namespace;

namespace Attributes {
extern const std::string xsiType;
extern const std::string Caseless;
} // namespace Attributes

namespace XsiTypes {
// The value of an xsi:type attribute is itself a qualified name, so the namespace of its prefix
// must be declared wherever such a value is written.
extern const std::string xsString;
extern const std::string xsInteger;
extern const std::string xsFloat;
extern const std::string xsDate;
} // namespace XsiTypes

namespace CommandNames {
extern const std::string VelloxRename;
extern const std::string COMBINE;
extern const std::string BPROPFIND;
extern const std::string GUIDTOURL;
} // namespace CommandNames

namespace CompositeFileTypes {
extern const std::string PackageTar;
extern const std::string ResourceForkTar;
extern const std::string PackageZip;
} // namespace CompositeFileTypes

namespace Str {
extern const std::string UrlVersionParam;
extern const std::string CleanOnUpload_YES;
extern const std::string CleanOnUpload_NO;
extern const std::string CleanOnUpload_USER;
} // namespace Str

// Plain texts, usable from any static initialiser.
namespace HeaderNames {
// These are pointers, so == between two of them, or with a literal, compares addresses and not
// text; convert one side to std::string or use a string function. Being inline, each name is a
// single object across all source files that include the header.
inline constexpr const char* DAV = "DAV";
inline constexpr const char* Allow = "Allow";
// Hides the enum Depth inside this namespace. A using directive for HeaderNames in WebDAV code
// would make a plain Depth ambiguous.
inline constexpr const char* Depth = "Depth";
inline constexpr const char* Destination = "Destination";
inline constexpr const char* Overwrite = "Overwrite";
// HTTP treats header names without regard to case, so the mixed case here and below is only a
// spelling; code that searches received headers has to ignore case too.
inline constexpr const char* UserIsAdmin = "x-vellox-userIsAdmin";
inline constexpr const char* UserCapabilities = "x-vellox-userCapabilities";
inline constexpr const char* LevelsOfUser = "x-vellox-levelsOfUser";
inline constexpr const char* PasswordRegex = "x-vellox-passwordRegex";
inline constexpr const char* PasswordRegexWarning = "x-vellox-passwordRegexWarning";
inline constexpr const char* Restrictions = "x-vellox-restrictions";
inline constexpr const char* VelloxRename_NewName = "x-vellox-rename_NewName";
inline constexpr const char* CleanOnUpload = "x-vellox-cleanOnUpload";
inline constexpr const char* SuppressResourceFork = "x-vellox-suppress-resourcefork";
inline constexpr const char* SuppressPackages = "x-vellox-suppress-packages";
inline constexpr const char* VelloxProtocol = "x-vellox-protocol";
inline constexpr const char* SharingAllowed = "x-vellox-sharing-allowed";
inline constexpr const char* ShareMaxExpire = "x-vellox-share-expire-max";
inline constexpr const char* ShareRequirePassword = "x-vellox-share-require-password";
inline constexpr const char* SharePasswordRegex = "x-vellox-share-password-regex";
inline constexpr const char* SharePasswordDescription = "x-vellox-share-password-description";
inline constexpr const char* UserName = "x-vellox-username";
} // namespace HeaderNames

// The values 0 and 1 are the depths themselves, but infinity is -1 and therefore sorts below both.
// A test such as depth > DEPTH_0 misses it, so compare with the enumerators by equality. The enum
// is unscoped and converts to int silently; the operator below is what makes a stream print
// "infinity" in place of -1, while conversions such as std::to_string still give the number.
enum Depth { DEPTH_0 = 0, DEPTH_1 = 1, DEPTH_INFINITY = -1 };

// "0", "1" or "infinity"; VelLox::Exception "Illegal Depth:<n>" for any other value.
std::ostream& operator<<(std::ostream& out, Depth depth);

} // namespace VelLox::WebDAV

namespace VelLox::Extension::Smtp {
// Lies outside VelLox::WebDAV, so a using directive for that namespace does not reach it.
extern const std::string EmailPropName;
}
