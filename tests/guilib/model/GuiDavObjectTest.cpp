/*
 * Checks the wrappers that the views use for cached folders, documents and versions. A factory
 * picks the wrapper class from the cached object, and a new wrapper is made for each request, so
 * equality and hashing go by the object underneath and not by the wrapper's address. The layout
 * tests depend on the path alone, while names, check-out state and properties come from the cached
 * data. All tests read one small tree that is built in memory.
 */
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/GuiDavVersion.h"
#include "guilib/model/OCPropertyDef.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davlib/PropertyDef.h"
#include "davlib/WebDavNames.h"
#include "support/client/CachedTreeBuilder.h"

#include <QSet>

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

using DavClient::DavCollection;
using DavClient::WebDavClient;
using Test::CachedTreeBuilder;

class GuiDavObjectTest : public ::testing::Test
{
protected:
    // The trailing slash decides whether a folder or a document is looked up. Each call gives a
    // new wrapper, even for the same path.
    GuiDavObjectPtr wrap(const std::string& path)
    {
        if (!path.empty() && path.back() == '/')
            return GuiDavObject::createWithObject(client->findKnownCollection(path));
        return GuiDavObject::createWithObject(client->findKnownDocument(path));
    }

    // The root, /Contents/, /Trash/ and /VelLoxConfig/ are not listed, yet the tests find them,
    // because the folders above a listed path exist too. The names cover edge cases: a mail ending
    // in capitals, and a folder that is called like a mail file.
    std::shared_ptr<WebDavClient> client =
        CachedTreeBuilder()
            .add({{.path = "/Contents/Projects/plan.txt",
                   .properties = {{WebDAV::PropertyNames::DisplayName, "The plan"},
                                  {WebDAV::PropertyNames::DocumentID, "D17"},
                                  {"VELLOX:/colour", "red"}},
                   .versions = {"1"},
                   .checkedOutTo = "Bob"},
                  {.path = "/Contents/Projects/MAIL.EML", .versions = {"1", "2"}},
                  {.path = "/Contents/Projects/note.msg", .versions = {"1"}},
                  {.path = "/Contents/box.eml/"},
                  {.path = "/Trash/Old/"},
                  {.path = "/VelLoxConfig/Reports/"},
                  {.path = "/VelLoxConfig/Templates/"},
                  {.path = "/VelLoxConfig/DocumentTemplates/"},
                  {.path = "/Home/"}})
            .build();
};

TEST_F(GuiDavObjectTest, FactoryMakesTheKindAndWrappersOfOneObjectAreEqual)
{
    const auto folder = wrap("/Contents/Projects/");
    const auto document = wrap("/Contents/Projects/plan.txt");
    ASSERT_TRUE(folder && document);
    EXPECT_TRUE(std::dynamic_pointer_cast<GuiDavFolder>(folder));
    EXPECT_TRUE(std::dynamic_pointer_cast<GuiDavDocument>(document));
    // Versions are counted from 0 here, while their IDs are the server's own: index 0 has the ID
    // "1".
    const auto version = std::dynamic_pointer_cast<GuiDavDocument>(document)->version(0);
    ASSERT_TRUE(version);
    // The factory also accepts a version's cached object, so a version can be wrapped again
    // without going through its document.
    EXPECT_TRUE(
        std::dynamic_pointer_cast<GuiDavVersion>(GuiDavObject::createWithObject(version->davObject())));
    EXPECT_EQ(version->versionID(), "1");

    const auto again = wrap("/Contents/Projects/");
    // Two wrappers of one folder have different addresses, so comparing the pointers would call
    // them different. Code has to use isEqual() or davObjectsEqual().
    EXPECT_NE(folder.get(), again.get());
    EXPECT_TRUE(folder->isEqual(again.get()));
    EXPECT_TRUE(davObjectsEqual(folder, again));
    // Equal wrappers must have equal hashes, or a hash set or map would miss an entry that was
    // looked up through another wrapper.
    EXPECT_EQ(qHash(folder), qHash(again));
    EXPECT_EQ(*folder, *again);
    // The identity is the same for both wrappers, so the set keeps one entry. It can serve as a
    // key where only a plain pointer fits.
    QSet<const void*> identities = {folder->identity(), again->identity()};
    EXPECT_EQ(identities.size(), 1);

    // A second cached object at the same URL is another object.
    auto twin = std::make_shared<DavCollection>(nullptr, "Projects", folder->davObject()->getUrl());
    // The URL is the same but the cached object is not, so equality cannot rest on the path.
    EXPECT_FALSE(folder->isEqual(GuiDavObject::createWithObject(twin).get()));
    EXPECT_FALSE(folder->isEqual(nullptr));

    // Null is equal to null only, in either position, and the factory passes null through, so
    // callers can compare without checking first.
    EXPECT_TRUE(davObjectsEqual(nullptr, nullptr));
    EXPECT_FALSE(davObjectsEqual(nullptr, folder));
    EXPECT_FALSE(davObjectsEqual(folder, nullptr));
    EXPECT_EQ(GuiDavObject::createWithObject(nullptr), nullptr);

    // Item models hand objects around as QVariant, so the pointer must come out again with its
    // type intact.
    const QVariant variant = QVariant::fromValue(folder);
    EXPECT_TRUE(davObjectsEqual(variant.value<GuiDavObjectPtr>(), again));
}

TEST_F(GuiDavObjectTest, FolderLayoutTests)
{
    struct Case
    {
        std::string path;
        // A header is the top folder itself, while the two hierarchy flags are also true for what
        // lies below it. /Trash/ therefore has both trash flags and /Trash/Old/ only the second.
        bool contents, trash, inTrash, config, inConfig, permanent;
    };
    // Being permanent does not follow from the parent: /VelLoxConfig/Templates/ is permanent, but
    // its neighbour /VelLoxConfig/Reports/ is not.
    const Case cases[] = {
        {"/Contents/", true, false, false, false, false, true},
        {"/Trash/", false, true, true, false, false, true},
        {"/Trash/Old/", false, false, true, false, false, false},
        {"/VelLoxConfig/", false, false, false, true, true, true},
        {"/VelLoxConfig/Templates/", false, false, false, false, true, true},
        {"/VelLoxConfig/Reports/", false, false, false, false, true, false},
        {"/Home/", false, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        const auto object = wrap(c.path);
        ASSERT_TRUE(object) << c.path;
        EXPECT_EQ(object->isContentsHeader(), c.contents) << c.path;
        EXPECT_EQ(object->isTrashHeader(), c.trash) << c.path;
        EXPECT_EQ(object->isInTrashHierarchy(), c.inTrash) << c.path;
        EXPECT_EQ(object->isVelLoxConfigHeader(), c.config) << c.path;
        EXPECT_EQ(object->isInVelLoxConfigHierarchy(), c.inConfig) << c.path;
        EXPECT_EQ(object->isPermanent(), c.permanent) << c.path;
    }
    EXPECT_TRUE(wrap("/Home/")->isHomeHeader());
    // The template folder counts as part of its own hierarchy, as the trash and the configuration
    // folder do.
    EXPECT_TRUE(wrap("/VelLoxConfig/DocumentTemplates/")->isInDocumentTemplateHierarchy());

    // Only the contents test forgives a missing trailing slash.
    const auto bare = [](const char* path) {
        // These folders have no parent and belong to no tree, so the answers can come only from
        // the path in the URL.
        return GuiDavObject::createWithObject(std::make_shared<DavCollection>(
            nullptr, "x", Net::URL(std::string("http://127.0.0.1:1") + path)));
    };
    EXPECT_TRUE(bare("/Contents")->isContentsHeader());
    EXPECT_FALSE(bare("/Trash")->isTrashHeader());
    // The permanent test needs the slash as well, so a path without it must be completed before
    // asking about the trash.
    EXPECT_FALSE(bare("/Trash")->isPermanent());
}

TEST_F(GuiDavObjectTest, KindNavigationAndMail)
{
    const auto document = std::dynamic_pointer_cast<GuiDavDocument>(wrap("/Contents/Projects/MAIL.EML"));
    ASSERT_TRUE(document);
    // With two versions the valid indexes are 0 and 1. The index 2, just past the end, and -1 both
    // give null.
    const auto version = document->version(1);
    ASSERT_TRUE(version);
    EXPECT_EQ(document->version(2), nullptr);
    EXPECT_EQ(document->version(-1), nullptr);
    EXPECT_EQ(document->versionCount(), 2);
    EXPECT_TRUE(document->hasMultipleVersions());
    // This document has a single version and is still expected to answer true, so the method does
    // not stand for a count above one; versionCount() gives the number.
    EXPECT_TRUE(std::dynamic_pointer_cast<GuiDavDocument>(wrap("/Contents/Projects/note.msg"))
                    ->hasMultipleVersions());

    EXPECT_TRUE(document->isDocument());
    EXPECT_FALSE(version->isDocument());
    EXPECT_TRUE(version->isDocumentVersion());
    // A version does not lead back to its document through asDocument(), although it does count as
    // the document's descendant below.
    EXPECT_EQ(version->asDocument(), nullptr);
    EXPECT_TRUE(davObjectsEqual(version->asVersion(), version));
    // For a document and for a version alike, asCollection() gives the folder that holds the
    // document.
    EXPECT_TRUE(davObjectsEqual(document->asCollection(), wrap("/Contents/Projects/")));
    EXPECT_TRUE(davObjectsEqual(version->asCollection(), wrap("/Contents/Projects/")));
    EXPECT_TRUE(davObjectsEqual(document->parent(), wrap("/Contents/Projects/")));
    EXPECT_TRUE(wrap("/")->isRoot());

    EXPECT_TRUE(version->isDescendantOf(document.get()));
    EXPECT_TRUE(version->isDescendantOf(wrap("/Contents/").get()));
    // An object is not its own descendant, and nothing descends from null.
    EXPECT_FALSE(document->isDescendantOf(document.get()));
    EXPECT_FALSE(document->isDescendantOf(nullptr));

    // The ending is compared without regard to case, so MAIL.EML is a mail.
    EXPECT_TRUE(isDavObjectEmail(document));
    // A version is judged like its document, so it counts as a mail too.
    EXPECT_TRUE(isDavObjectEmail(
        std::dynamic_pointer_cast<GuiDavDocument>(wrap("/Contents/Projects/note.msg"))->version(0)));
    // The folder's name ends in .eml, but only documents and their versions can be mails.
    EXPECT_FALSE(isDavObjectEmail(wrap("/Contents/box.eml/")));
    EXPECT_FALSE(isDavObjectEmail(nullptr));
}

TEST_F(GuiDavObjectTest, NamesStateAndProperties)
{
    const auto plan = wrap("/Contents/Projects/plan.txt");
    EXPECT_EQ(plan->baseName(), "plan.txt");
    EXPECT_EQ(plan->description(), "plan.txt");
    EXPECT_EQ(plan->displayName(), "The plan");
    // This folder has no display name property, so its base name is shown.
    EXPECT_EQ(wrap("/Contents/Projects/")->displayName(), "Projects");
    EXPECT_EQ(plan->path(), "/Contents/Projects/plan.txt");
    EXPECT_EQ(plan->velloxID(), "D17");
    // A missing ID is a null string, which differs from an ID that is present but empty.
    EXPECT_TRUE(wrap("/Contents/Projects/")->velloxID().isNull());
    EXPECT_EQ(plan->typeIdentifier(), "text/plain");
    EXPECT_EQ(wrap("/Contents/")->typeIdentifier(), "inode/directory");

    EXPECT_TRUE(plan->isCheckedOut());
    EXPECT_EQ(plan->checkedOutUser(), "Bob");
    // User names are compared without regard to case: the tree stores "Bob".
    EXPECT_TRUE(plan->isCheckedOutToUser("bob"));
    EXPECT_TRUE(plan->isCheckedOutToUser("BOB"));
    EXPECT_FALSE(plan->isCheckedOutToUser("alice"));
    const auto mail = wrap("/Contents/Projects/MAIL.EML");
    EXPECT_FALSE(mail->isCheckedOut());
    EXPECT_TRUE(mail->checkedOutUser().isNull());
    // A document that nobody has checked out must not match an empty user name, though its missing
    // user would compare equal to one.
    EXPECT_FALSE(mail->isCheckedOutToUser(""));

    // A missing property is null here, but formatted it becomes an empty text, and the list form
    // has no value at all. Callers that must tell missing from empty need the first or the last.
    EXPECT_TRUE(plan->propertyString("VELLOX:/missing").isNull());
    EXPECT_EQ(plan->propertyString("VELLOX:/colour"), "red");
    // The tree has no PLAN.txt, so the lookup itself ignores case and finds plan.txt; otherwise
    // null would be dereferenced here.
    EXPECT_EQ(plan->compareForContent(*wrap("/Contents/Projects/PLAN.txt")), 0);
    EXPECT_LT(mail->compareForContent(*plan), 0);

    using namespace Properties;
    const OCPropertyDef colour(std::make_shared<PropertyDef>("VELLOX:/colour", "Colour",
                                                             StringPropertyType::create(), true, true, true,
                                                             true, false, "", "", "", 0, 0, 0, "", false));
    EXPECT_EQ(plan->formattedPropertyValue(colour, nullptr), "red");
    EXPECT_EQ(mail->formattedPropertyValue(colour, nullptr), "");
    EXPECT_EQ(plan->formattedPropertyValuesForTag(colour, nullptr), QStringList{"red"});
    EXPECT_EQ(mail->formattedPropertyValuesForTag(colour, nullptr), std::nullopt);
}

TEST_F(GuiDavObjectTest, FolderChildren)
{
    const auto folder = std::dynamic_pointer_cast<GuiDavFolder>(wrap("/Contents/"));
    ASSERT_TRUE(folder);
    // The two are Projects and box.eml. Only direct children count, so the three documents inside
    // Projects are not included in the document count.
    EXPECT_EQ(folder->folderCount(), 2);
    EXPECT_EQ(folder->documentCount(), 0);
    EXPECT_TRUE(folder->hasChild("projects"));
    // Child names are matched without regard to case, and an unknown name gives null.
    EXPECT_TRUE(davObjectsEqual(folder->getChild("PROJECTS"), wrap("/Contents/Projects/")));
    EXPECT_EQ(folder->getChild("nothing"), nullptr);
    const auto projects = std::dynamic_pointer_cast<GuiDavFolder>(wrap("/Contents/Projects/"));
    ASSERT_EQ(projects->documents().size(), 3);
    // The documents keep the order in which the tree was built.
    EXPECT_EQ(projects->documents()[1]->baseName(), "MAIL.EML");
    EXPECT_FALSE(projects->needsChildUpdate());
    // A folder just created has not had its children loaded, so it asks for an update; the folders
    // of the prepared tree count as loaded.
    const auto fresh = GuiDavFolder::createWithFolder(projects->davFolder()->createCollection("New"));
    EXPECT_TRUE(fresh->needsChildUpdate());
}

} // namespace
} // namespace VelLox::Gui
