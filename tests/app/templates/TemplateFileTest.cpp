/*
 * Checks how a template's XML becomes a tree of folders, documents, tags and permissions, and how
 * it is written out again. Text goes through read() into a TemplateFile, whose object tree is then
 * compared value by value. Edits are made on the DOM of xmlDoc, which serialise() writes out, so a
 * test that wants to see its edits as objects parses the written text again. Small tables pin down
 * which flag words and permission letters are accepted and what they turn into.
 */
#include "app/templates/TemplateFile.h"
#include "app/templates/TemplateXml.h"

#include "common/XML_Document.h"

#include <gtest/gtest.h>

#include <xercesc/dom/DOM.hpp>

namespace VelLox::App {
namespace {

// Parses the text and hands the document over to a new TemplateFile. The file name is set by hand,
// since text in memory brings none.
std::shared_ptr<TemplateFile> read(const std::string& text)
{
    auto document = std::make_unique<XML_Document>();
    document->fromBytes(text);
    auto file = TemplateFile::create();
    file->fileName = "Sample.template.xml";
    file->parse(std::move(document));
    return file;
}

// The document read again, written without layout: the same document whatever its indentation was.
std::string canonical(const std::string& text)
{
    // Both sides of a comparison go through the same two rounds of parsing and printing, so
    // differences in indentation drop out while a lost element or attribute still shows.
    XML_Document document;
    document.fromBytes(text);
    std::string bytes = document.toBytes(XML_Document::Layout::Pretty);
    XML_Document again;
    again.fromBytes(bytes);
    return again.toBytes(XML_Document::Layout::Pretty);
}

// The sample mixes ordinary content with odd cases: two "properties" elements, entries without a
// tag, a prefixed Collection, an unknown element and permission letters in unusual order. The
// expected values in the reading test follow its order, so a change here needs one there.
const char* const richTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<TemplateRoot RetroApply="Yes" name="ignored">
  <properties>
    <Client xmlns="VELLOX:" proptype="string">Acme</Client>
    <plainTag proptype="string">loose</plainTag>
    <p:prefixed xmlns:p="urn:x">kept</p:prefixed>
    <folder-meta-tag-order xmlns="VELLOX:" proptype="xml">
      <property tag="VELLOX:/Client"/>
      <other tag="VELLOX:/Skipped"/>
      <property/>
    </folder-meta-tag-order>
    <filemetatags xmlns="VELLOX:" proptype="xml">
      <metataglist>
        <metatag mandatory="on" name="VELLOX:/Status"/>
        <metatag mandatory=" +01" name="VELLOX:/Reviewer"/>
      </metataglist>
    </filemetatags>
    <viewcolumns xmlns="VELLOX:" proptype="xml">
      <columnlist>
        <property tag="DAV:/displayname"/>
        <property/>
      </columnlist>
    </viewcolumns>
  </properties>
  <properties>
    <Second xmlns="VELLOX:" proptype="string">two</Second>
  </properties>
  <Collection name="Letters">
    <Document name="Cover" source="/VelLoxConfig/MasterDocuments/Cover%20letter%41.docx">
      <properties>
        <viewcolumns>not structural here</viewcolumns>
      </properties>
      <permissions owner="admin">
        <set principal="*" permission="rda"/>
      </permissions>
    </Document>
  </Collection>
  <p:Collection xmlns:p="urn:x" name="NotAFolder"/>
  <Unknown keep="me"/>
  <permissions owner="root">
    <set principal="Staff" permission="wr"/>
    <anything principal="Finance" permission="w"/>
    <set permission="rwda"/>
  </permissions>
</TemplateRoot>
)";

TEST(TemplateFileTest, ReadsEveryElementAsTheEditorDoes)
{
    const auto file = read(richTemplate);
    const TemplateFolder& root = *file->templateRoot;
    EXPECT_EQ(root.objectName, "ignored");
    EXPECT_TRUE(file->isRetroApply());

    // Tag values of both "properties", prefixed and unnamespaced ones by their names as written.
    std::vector<std::pair<std::string, std::string>> tags;
    // The list is compared whole and in order, so it also shows that the order, file tag and
    // column elements are not taken for ordinary tags.
    for (const auto& tag : root.objectProperties)
        tags.emplace_back(tag.metatagName, tag.propertyValue);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"VELLOX:/Client", "Acme"}, {"plainTag", "loose"}, {"urn:x/p:prefixed", "kept"}, {"VELLOX:/Second", "two"}};
    EXPECT_EQ(tags, expected);
    // Only "property" elements with a tag count here: the "other" element and the empty "property"
    // are left out.
    EXPECT_EQ(root.propertyOrder, std::vector<std::string>{"VELLOX:/Client"});
    ASSERT_EQ(root.fileProperties.size(), 2u);
    // The word "on" does not count as mandatory, while " +01" does: the space, sign and leading
    // zero are passed over and 1 remains.
    EXPECT_FALSE(root.fileProperties[0].mandatory);
    EXPECT_TRUE(root.fileProperties[1].mandatory);
    ASSERT_EQ(root.viewColumns.size(), 2u);
    EXPECT_EQ(root.viewColumns[0].columnName, "DAV:/displayname");
    // Unlike in the tag order, a column without a tag keeps its place in the list, with no name.
    EXPECT_FALSE(root.viewColumns[1].columnName);

    // Only the unprefixed "Collection" is a folder.
    ASSERT_EQ(root.childObjects.size(), 1u);
    const auto* letters = dynamic_cast<const TemplateFolder*>(root.childObjects[0].get());
    ASSERT_TRUE(letters);
    EXPECT_EQ(letters->parent, &root);
    const auto* cover = dynamic_cast<const TemplateDocument*>(letters->childObjects.at(0).get());
    ASSERT_TRUE(cover);
    // Only %20 is decoded: "Cover%20letter%41.docx" becomes "Cover letter%41.docx".
    EXPECT_EQ(cover->source, "/VelLoxConfig/MasterDocuments/Cover letter%41.docx");
    ASSERT_EQ(cover->objectProperties.size(), 1u);
    EXPECT_EQ(cover->objectProperties[0].metatagName, "viewcolumns");
    EXPECT_EQ(cover->objectOwner, "admin");
    ASSERT_EQ(cover->objectPermissions.size(), 1u);
    // The principal "*" is shown as "<Default>". The letters "rda" lack w, so d and a add nothing
    // and the title stays "Read Only".
    EXPECT_EQ(cover->objectPermissions[0].principal, "<Default>");
    EXPECT_EQ(cover->objectPermissions[0].permission, "Read Only");

    EXPECT_EQ(root.objectOwner, "root");
    ASSERT_EQ(root.objectPermissions.size(), 3u);
    EXPECT_EQ(root.objectPermissions[0].permission, "Read & Write");
    EXPECT_EQ(root.objectPermissions[1].principal, "Finance");
    // Writing without reading gives nothing: "w" alone is "No Access".
    EXPECT_EQ(root.objectPermissions[1].permission, "No Access");
    // A set without a principal is kept, with an empty name, rather than dropped.
    EXPECT_EQ(root.objectPermissions[2].principal, "");
    EXPECT_EQ(root.objectPermissions[2].permission, "Administer");
}

TEST(TemplateFileTest, RootOtherThanTemplateRootIsReadLikeAnyOther)
{
    // The name of the root element is not checked, and a missing RetroApply reads as false.
    const auto file = read("<Other><Collection name=\"A\"/><Document name=\"B\" source=\"/x\"/></Other>");
    EXPECT_EQ(file->templateRoot->childObjects.size(), 2u);
    EXPECT_FALSE(file->isRetroApply());
}

TEST(TemplateFileTest, FlagWordsAndPermissionLettersReadAsTheServerReadsThem)
{
    // Numbers count by their value, not their look: "  -0007" is not zero and so true, while "000"
    // is false.
    const struct
    {
        std::string word;
        bool mandatory;
    } words[] = {{"yes", true}, {"true", true}, {"1", true}, {"  -0007", true}, {"T", true},
                 {"no", false}, {"0", false},   {"on", false}, {"", false},     {"000", false}};
    for (const auto& row : words)
        EXPECT_EQ(TemplateProperty::readsAsTrue(row.word), row.mandatory) << row.word;

    // Each right needs the ones before it in the order r, w, d, a, whatever the order of the
    // letters. Writing gives the normal form back, so "adwr" is written as "rwda" and "rda" as
    // plain "r".
    const struct
    {
        std::string letters;
        std::string title;
        std::string written;
    } permissions[] = {{"", "No Access", ""},        {"w", "No Access", ""},       {"r", "Read Only", "r"},
                       {"rda", "Read Only", "r"},    {"wr", "Read & Write", "rw"}, {"rwd", "Read, Write & Delete", "rwd"},
                       {"adwr", "Administer", "rwda"}};
    for (const auto& row : permissions) {
        TemplatePermission permission = TemplatePermission::create();
        permission.setPermission(row.letters);
        EXPECT_EQ(permission.permission, row.title) << row.letters;
        EXPECT_EQ(TemplatePermission::lettersForTitle(row.title), row.written);
    }
    EXPECT_EQ(TemplatePermission::lettersForTitle("(Mixed)"), "???");
    EXPECT_EQ(TemplatePermission::create().permission, "No Access");
}

TEST(TemplateFileTest, RetroApplyWordsAndItsWrite)
{
    // These words differ from the mandatory flag: "ON" is true here and "2" is false. The case of
    // the value does not matter, but that of the attribute's name does.
    const struct
    {
        std::string attribute;
        bool set;
    } rows[] = {{"RetroApply=\"Yes\"", true}, {"RetroApply=\"ON\"", true}, {"RetroApply=\"t\"", true},
                {"RetroApply=\"2\"", false},  {"", false},                  {"retroapply=\"yes\"", false}};
    for (const auto& row : rows)
        EXPECT_EQ(read("<TemplateRoot " + row.attribute + "/>")->isRetroApply(), row.set) << row.attribute;

    const auto file = read("<TemplateRoot a=\"1\" RetroApply=\"no\" b=\"2\"/>");
    file->setIsRetroApply(true);
    // Setting the flag writes "1" over the earlier word, and clearing it removes the attribute
    // instead of writing a "no".
    EXPECT_EQ(XML_Document::attribute(file->xmlDoc->documentElement(), "RetroApply"), "1");
    EXPECT_TRUE(file->isRetroApply());
    file->setIsRetroApply(false);
    EXPECT_FALSE(XML_Document::hasAttribute(file->xmlDoc->documentElement(), "RetroApply"));

    // Without a parsed document there is nothing to hold the flag, so setting it has no effect.
    TemplateFile none;
    none.setIsRetroApply(true);
    EXPECT_FALSE(none.isRetroApply());
}

TEST(TemplateFileTest, FileOpenedAndSavedWithoutEditsIsTheSameDocument)
{
    const auto file = read(richTemplate);
    // Elements that the object tree leaves out, such as "Unknown" and "other", must still be in
    // the written file.
    EXPECT_EQ(canonical(file->serialise()), canonical(richTemplate));
    // A copy is a separate document with the same content, RetroApply included.
    const auto copy = file->copyDocument();
    copy->setAttribute(copy->documentElement(), "RetroApply", "0");
    EXPECT_TRUE(file->isRetroApply());
}

TEST(TemplateFileTest, WrittenElementsUseDefaultNamespacesAndReadBackAsWritten)
{
    auto file = TemplateFile::create();
    file->parse(TemplateFile::emptyTemplate());
    XML_Document& document = *file->xmlDoc;
    xercesc::DOMElement* root = document.documentElement();
    xercesc::DOMElement* properties = TemplateXml::childNamed(root, "properties");
    // The tag is put before the first child so that it is read back first, ahead of noSeparator,
    // which is appended.
    properties->insertBefore(TemplateXml::tagValue(document, "VELLOX:/Client", "A & B"), properties->getFirstChild());
    // A name without the "/" separator has no namespace, so it is written without an xmlns.
    properties->appendChild(TemplateXml::tagValue(document, "noSeparator", "x"));
    xercesc::DOMElement* sub = TemplateXml::collection(document, "Sub");
    sub->appendChild(TemplateXml::standardProperties(document));
    root->appendChild(sub);
    root->appendChild(TemplateXml::document(document, "Letter", "/Master Docs/a b.docx"));
    xercesc::DOMElement* permissions = TemplateXml::childNamedOrNew(document, root, "permissions");
    permissions->appendChild(TemplateXml::permissionSet(document, "*", "rw"));

    const std::string written = file->serialise();
    EXPECT_NE(written.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TemplateRoot>\n"), std::string::npos)
        << written;
    EXPECT_NE(written.find("<Client xmlns=\"VELLOX:\" proptype=\"string\">A &amp; B</Client>"), std::string::npos);
    EXPECT_NE(written.find("<noSeparator proptype=\"string\">x</noSeparator>"), std::string::npos);
    EXPECT_NE(written.find("source=\"/Master%20Docs/a%20b.docx\""), std::string::npos);
    EXPECT_EQ(written.find(":Client"), std::string::npos);

    const auto again = read(written);
    const TemplateFolder& root2 = *again->templateRoot;
    ASSERT_EQ(root2.objectProperties.size(), 2u);
    EXPECT_EQ(root2.objectProperties[0].metatagName, "VELLOX:/Client");
    EXPECT_EQ(root2.objectProperties[1].metatagName, "noSeparator");
    EXPECT_EQ(root2.viewColumns.size(), TemplateXml::standardColumns().size());
    ASSERT_EQ(root2.childObjects.size(), 2u);
    // The casts are unchecked and rely on the order of appending above: Sub first, then Letter.
    EXPECT_EQ(static_cast<const TemplateFolder&>(*root2.childObjects[0]).viewColumns.size(), 5u);
    EXPECT_EQ(static_cast<const TemplateDocument&>(*root2.childObjects[1]).source, "/Master Docs/a b.docx");
    EXPECT_EQ(root2.objectPermissions.at(0).principal, "<Default>");
}

TEST(TemplateFileTest, RenameWritesTheNameLast)
{
    const auto file = read("<TemplateRoot><Collection name=\"A\" extra=\"1\"/></TemplateRoot>");
    // The element belongs to the file's document, so it may be used only while `file` keeps that
    // document.
    auto* element = file->templateRoot->childObjects[0]->xmlElement;
    TemplateXml::rename(*file->xmlDoc, element, "B");
    // The renamed attribute moves behind the others: name="A" extra="1" becomes extra="1"
    // name="B".
    EXPECT_NE(file->serialise().find("<Collection extra=\"1\" name=\"B\"/>"), std::string::npos);
}

TEST(TemplateFileTest, UnreadableFilesKeepNoDocumentAndSayWhy)
{
    auto file = TemplateFile::create();
    EXPECT_FALSE(file->parseFile("/nonexistent/x.template.xml"));
    EXPECT_EQ(file->errorMessage, "unable to parse");
    EXPECT_FALSE(file->xmlDoc);
    // templateRoot exists even after a failed read, so callers can walk it and find no children.
    EXPECT_TRUE(file->templateRoot->childObjects.empty());
    EXPECT_EQ(file->serialise(), "");
    EXPECT_FALSE(file->copyDocument());
}

TEST(TemplateFileTest, FileNamesAndSources)
{
    EXPECT_EQ(TemplateFile::fileNameFor("Two Words"), "Two Words.template.xml");
    // The suffix is not added a second time to a name that already ends with it.
    EXPECT_EQ(TemplateFile::fileNameFor("Given.template.xml"), "Given.template.xml");
    TemplateFile file;
    file.fileName = "Projects.template.xml";
    EXPECT_EQ(file.templateName(), "Projects");
    // A coded slash stays coded, as decoding it would change the path's structure; spaces are
    // converted both ways, even at the end.
    EXPECT_EQ(TemplateXml::decodeSource("/a%20b%2Fc%20"), "/a b%2Fc ");
    EXPECT_EQ(TemplateXml::encodeSource("/a b "), "/a%20b%20");
}

} // namespace
} // namespace VelLox::App
