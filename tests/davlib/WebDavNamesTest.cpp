/*
 * Pins down the fixed texts that the client and server must agree on, along with the container
 * that collects property changes. Literal expectations stand beside the constants, so renaming or
 * retyping one shows up as a failed comparison and not as a request the server misreads. The
 * property set is driven through its setters and read back through its containers, while names,
 * depths and folder URLs are compared as plain strings. The tests share no state and can run in
 * any order.
 */
#include "davlib/WebDavNames.h"
#include "davlib/Extension.h"
#include "davlib/PropPatchProperties.h"

#include "common/Exception.h"
#include "common/IStructuredWriter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using namespace VelLox;
using namespace VelLox::WebDAV;
using VelLox::Properties::PropPatchProperties;

namespace {

// A minimal XML property value. The tests tell two of these apart by pointer, not by the text they
// would write.
class TextValue : public IStructuredSerializable
{
public:
    explicit TextValue(std::string text) : m_text(std::move(text)) {}
    void save(IStructuredWriter* writer) const override { writer->addString(m_text); }

private:
    std::string m_text;
};

// Runs the stream operator for Depth into a string. An exception thrown by that operator passes
// straight through to the caller, which the check for an illegal depth relies on.
std::string depthText(Depth depth)
{
    std::ostringstream out;
    out << depth;
    return out.str();
}

} // namespace

TEST(PropPatchPropertiesTest, TextPropertiesKeepEveryValueInOrderSet)
{
    PropPatchProperties set;
    // The two comments are set on either side of the display name on purpose: the listing below
    // must bring them together under their name while keeping "first" ahead of "second".
    set.setString("DAV:/comment", "first");
    set.setString("DAV:/displayname", "name");
    set.setString("DAV:/comment", "second");
    // With several values under one name the earliest one is returned. A missing name gives an
    // empty string, so the result alone can't tell a missing property from an empty one; hasString
    // can.
    EXPECT_EQ(set.getString("DAV:/comment"), "first");
    EXPECT_EQ(set.getString("DAV:/missing"), "");

    std::vector<std::pair<std::string, std::string>> entries(set.get_stringProps().begin(),
                                                             set.get_stringProps().end());
    EXPECT_EQ(entries,
              (std::vector<std::pair<std::string, std::string>>{
                  {"DAV:/comment", "first"}, {"DAV:/comment", "second"}, {"DAV:/displayname", "name"}}));

    // Erasing goes by name and takes both comment values at once, leaving other names alone.
    set.eraseString("DAV:/comment");
    EXPECT_FALSE(set.hasString("DAV:/comment"));
    EXPECT_TRUE(set.hasString("DAV:/displayname"));
}

TEST(PropPatchPropertiesTest, XmlValuesReplaceAndRemovalsAloneAreNotEmpty)
{
    PropPatchProperties set;
    EXPECT_TRUE(set.isEmpty());
    const auto first = std::make_shared<TextValue>("a");
    const auto second = std::make_shared<TextValue>("b");
    // XML values follow a different rule from text values: setting the same name again replaces
    // the object, so one entry remains and it is the second pointer.
    set.setXml(PropertyNames::FileMetaTags, first);
    set.setXml(PropertyNames::FileMetaTags, second);
    ASSERT_EQ(set.get_xmlProps().size(), 1u);
    EXPECT_EQ(set.get_xmlProps().at(PropertyNames::FileMetaTags), second);

    // Copies share the XML objects.
    const PropPatchProperties copy = set;
    EXPECT_EQ(copy.get_xmlProps().at(PropertyNames::FileMetaTags), second);

    set.clear();
    EXPECT_TRUE(set.isEmpty());
    // Removals are kept as a set of names, so asking twice counts once. A removal alone already
    // makes the set non-empty, since it is a change in its own right.
    set.removeProp("RAZEZE:/ImportHere");
    set.removeProp("RAZEZE:/ImportHere");
    EXPECT_FALSE(set.isEmpty());
    EXPECT_EQ(set.get_removeProps().size(), 1u);
}

TEST(WebDavNamesTest, QualifiedNamesHaveTheirNamespaces)
{
    // Each qualified name is its namespace followed by the local name. The constant and its text
    // often differ, as with FolderColumn, which is "VELLOX:/property", so the text can't be
    // derived from the identifier. The last two rows, a header name and a composite file type,
    // carry no namespace.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {PropertyNames::DisplayName, "DAV:/displayname"},
        {PropertyNames::CheckedInUser, "DAV:/checked-in-user"},
        {PropertyNames::CurrentUserPrivilegeSet, "DAV:/current-user-privilege-set"},
        {PropertyNames::DocumentID, "VELLOX:/documentid"},
        {PropertyNames::CheckedOutDate, "VELLOX:/checked-out-date"},
        {PropertyNames::FileMetaTags, "VELLOX:/filemetatags"},
        {PropertyNames::FolderViewColumns, "VELLOX:/viewcolumns"},
        {PropertyNames::DocumentOrFolderMovement, "VELLOX:/movement"},
        {PropertyNames::InitialCreatorUserName, "VELLOX:/initialcreator-user"},
        {PropertyNames::PreferreedTemplate, "VELLOX:/preferred-template"},
        {PropertyNames::ImportHere, "RAZEZE:/ImportHere"},
        {MetaTag::MetaTagList, "VELLOX:/metataglist"},
        {MetaTag::MetaTag, "VELLOX:/metatag"},
        {Elements::Equal, "DAV:/eq"},
        {Elements::NResults, "DAV:/nresults"},
        {Elements::PermissionDelete, "VELLOX:/delete"},
        {Elements::VelLoxError, "VELLOX:/errormessage"},
        {Elements::FolderColumn, "VELLOX:/property"},
        {Attributes::xsiType, "http://www.w3.org/2001/XMLSchema-instance/type"},
        {XsiTypes::xsDate, "http://www.w3.org/2001/XMLSchema/date"},
        {Extension::Smtp::EmailPropName, "VELLOX:/EmailNotification"},
        {HeaderNames::ShareMaxExpire, "x-vellox-share-expire-max"},
        {CompositeFileTypes::PackageZip, "Package-Zip"},
    };
    for (const auto& [name, text] : cases)
        EXPECT_EQ(name, text);
    EXPECT_EQ(makeLoxName("x"), makeVelLoxName("x"));
}

TEST(WebDavNamesTest, DepthIsWrittenAsItsHeaderText)
{
    EXPECT_EQ(depthText(DEPTH_0), "0");
    EXPECT_EQ(depthText(DEPTH_1), "1");
    EXPECT_EQ(depthText(DEPTH_INFINITY), "infinity");
    try {
        // The cast gets a number past the type system that has no header text. It must be refused
        // with the number in the message instead of being written out as "2".
        depthText(static_cast<Depth>(2));
        // FAIL returns from the test, so it is reached only when nothing was thrown.
        FAIL() << "depth 2 was written";
    } catch (const VelLox::Exception& e) {
        EXPECT_STREQ(e.what(), "Illegal Depth:2");
    }
}

TEST(ServerFoldersTest, FixedLocations)
{
    // The table stores addresses, which works because these getters return references to objects
    // that outlive the call. Folder URLs end in a slash, except for the template definition
    // folder; the search configuration is a file and has none.
    const std::vector<std::pair<const UrlName*, std::string>> cases = {
        {&Extension::getContentsFolderUrl(), "/Contents/"},
        {&Extension::getTrashFolderUrl(), "/Trash/"},
        {&Extension::getHomeFolderUrl(), "/Home/"},
        {&Extension::getConfigFolderUrl(), "/VelLoxConfig/"},
        {&Extension::getMetaTagDefinitionFolderUrl(), "/VelLoxConfig/MetaTags/"},
        {&Extension::getImageFolderUrl(), "/VelLoxConfig/Images/"},
        {&Extension::getImportProfileFolderUrl(), "/VelLoxConfig/ImportProfiles/"},
        {&Extension::getDocumentTemplatesFolderUrl(), "/VelLoxConfig/MasterDocuments/"},
        {&Extension::getDocumentTemplateScriptsFolderUrl(), "/VelLoxConfig/MasterDocuments Scripts/"},
        {&Extension::getReportsFolderUrl(), "/VelLoxConfig/Reports/"},
        {&Extension::getClientExtensionsFolderUrl(), "/VelLoxConfig/Client Extensions/"},
        {&Extension::getSyncFolderUrl(), "/VelLoxConfig/Sync/"},
        {&Extension::QuickSearchConfigFileUrl(), "/VelLoxConfig/search.cfg"},
        {&Extension::getGlobalViewsFolderUrl(), "/VelLoxConfig/Views/"},
        {&Extension::Template::getDefinitionFolderUrl(), "/VelLoxConfig/Templates"},
    };
    for (const auto& [url, text] : cases)
        EXPECT_EQ(url->str(), text);
    // Two calls must give the very same object, not just equal text.
    EXPECT_EQ(&Extension::getMetaTagDefinitionFolderUrl(), &Extension::getMetaTagDefinitionFolderUrl());
}

TEST(ServerFoldersTest, PerUserLocations)
{
    // The user name becomes one path segment. An empty name adds no segment and no double slash,
    // and a name that already ends in a slash, such as "bob/", doesn't get a second one.
    EXPECT_EQ(Extension::getUserViewsFolderUrl("alice").str(), "/Home/alice/.views/");
    EXPECT_EQ(Extension::getUserSettingsFolderUrl("alice").str(), "/Home/alice/.settings/");
    EXPECT_EQ(Extension::getUserViewsFolderUrl("").str(), "/Home/.views/");
    EXPECT_EQ(Extension::getUserSettingsFolderUrl("bob/").str(), "/Home/bob/.settings/");
}
