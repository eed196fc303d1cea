/*
 * Checks which status image an object gets and where its picture comes from. chooseForDavObject()
 * only picks names from the path, the checked-out state, the tags and the file extension.
 * imageForDavObject() and getCustomImage() turn names into icons, looking in the local copy of the
 * server's image folder, then in built-in artwork, then at the fall-back. The fixture supplies a
 * tree with one object for each situation. A last test draws the coloured disc widget and inspects
 * its pixels.
 */
#include "guilib/model/StatusImageCache.h"
#include "guilib/model/CircleView.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavVersion.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davlib/PropertyDef.h"
#include "davlib/WebDavNames.h"
#include "qtsupport/QtTestHelpers.h"
#include "support/client/CachedTreeBuilder.h"

#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

using namespace Properties;
using Choice = StatusImageCache::Choice;

class StatusImageCacheTest : public ::testing::Test
{
protected:
    // The member initialisers have already run here, so the cache exists before the client learns
    // the tag definitions and has to see them later through the client.
    StatusImageCacheTest()
    {
        auto pickList = PickListType::createSingle();
        // The third argument is the icon name. Documents in the tree store the display text, such
        // as "Urgent", and that leads to "flag.png".
        pickList->addValue("urgent", "Urgent", "flag.png", true);
        // An icon name that is a path and not a plain file name, for the lookup test below.
        pickList->addValue("broken", "Broken", "../../etc/passwd", true);
        pickList->addValue("plain", "Plain", "", true);
        PropertyDefList definitions;
        definitions.push_back(std::make_shared<PropertyDef>("VELLOX:/priority", "Priority", pickList, true,
                                                            true, true, true, false, "", "", "", 0, 0, 0, "",
                                                            false));
        client->setMetaTagDefList(definitions);
    }

    // A trailing slash decides between folder and document, so folder paths must be written with
    // it. The path must not be empty, since back() needs a character.
    GuiDavObjectPtr wrap(const std::string& path) const
    {
        if (path.back() == '/')
            return GuiDavObject::createWithObject(client->findKnownCollection(path));
        return GuiDavObject::createWithObject(client->findKnownDocument(path));
    }

    // Working copies, and so the mirror of the image folder, under the test's home folder.
    std::shared_ptr<DavClient::WebDavClient> client =
        VelLox::Test::CachedTreeBuilder({.localFiles = DavClient::WebDavClient::KeepLocalFiles})
            .add({{.path = "/Home/alice/Drafts/"},
                  {.path = "/Trash/alice/"},
                  {.path = "/Contents/Jobs/", .checkedOutTo = "bob"},
                  {.path = "/Contents/Jobs/offer.docx", .versions = {"1"}, .checkedOutTo = "bob"},
                  {.path = "/Contents/Jobs/offer2.docx", .versions = {"1"}},
                  {.path = "/Contents/Jobs/README", .versions = {"1"}},
                  {.path = "/Contents/Jobs/LOCKED", .versions = {"1"}, .checkedOutTo = "bob"},
                  {.path = "/Contents/Jobs/bundle.zip",
                   .properties = {{WebDAV::PropertyNames::CompositeFileType, "Package-Zip"}},
                   .versions = {"1"},
                   .checkedOutTo = "bob"},
                  {.path = "/Contents/Jobs/flagged.pdf",
                   .properties = {{"VELLOX:/priority", "Urgent"}},
                   .versions = {"1"}},
                  {.path = "/Contents/Jobs/odd.pdf",
                   .properties = {{"VELLOX:/priority", "Broken"}},
                   .versions = {"1"}},
                  {.path = "/Contents/Jobs/mail.eml",
                   .properties = {{"VELLOX:/EmailNotification", "0"}},
                   .versions = {"1"}},
                  {.path = "/VelLoxConfig/Images/logo.png", .versions = {"1"}},
                  {.path = "/VelLoxConfig/"}})
            .build();
    // Declared after client because its initialiser uses it.
    StatusImageCache cache{client};
};

TEST_F(StatusImageCacheTest, ChosenImages)
{
    struct Case
    {
        std::string path;
        bool selected;
        Choice choice;
    };
    // A choice of built-in artwork: it has a name for selected rows, no fall-back, and false as
    // its last field. Choices of an image file are the reverse: a fall-back, no selected name, and
    // true.
    const auto fixed = [](const char* name, const char* selectedName) {
        return Choice{name, {}, selectedName, false};
    };
    // A tag's icon goes before the file extension, so flagged.pdf gets "flag.png". Otherwise the
    // extension names the file, with "_chkdout" added when checked out: offer.docx gives
    // "docx_chkdout.png". README and LOCKED have no extension and take built-in artwork, as does
    // the zip package. For built-in artwork a selected object has the selected name in both
    // places, except "/", which has just one image.
    const Case cases[] = {
        {"/", false, fixed("computer_small", "computer_small")},
        {"/", true, fixed("computer_small", "computer_small")},
        {"/Contents/", true, fixed("contents_selected", "contents_selected")},
        {"/Home/alice/", false, fixed("home_small", "home_selected")},
        {"/Home/alice/Drafts/", false, fixed("folder", "folder_selected")},
        {"/Trash/alice/", true, fixed("trash_selected", "trash_selected")},
        {"/VelLoxConfig/", false, fixed("velloxconfig_small", "velloxconfig_selected")},
        {"/Contents/Jobs/", false, fixed("folderCheckedOutIcon", "folderCheckedOutIcon_selected")},
        {"/Contents/Jobs/offer.docx", false, {"docx_chkdout.png", "fileCheckedOutIcon", {}, true}},
        {"/Contents/Jobs/offer2.docx", false, {"docx.png", "document", {}, true}},
        {"/Contents/Jobs/offer2.docx", true, {"docx.png", "document", {}, true}},
        {"/Contents/Jobs/README", false, fixed("document", "document_selected")},
        {"/Contents/Jobs/LOCKED", false, fixed("fileCheckedOutIcon", "fileCheckedOutIcon_selected")},
        {"/Contents/Jobs/bundle.zip", false,
         fixed("packageCheckedOutIcon", "packageCheckedOutIcon_selected")},
        {"/Contents/Jobs/flagged.pdf", true, {"flag.png", "document", {}, true}},
        {"/VelLoxConfig/Images/logo.png", false, {"logo.png", "document", {}, true}},
    };
    for (const Case& c : cases) {
        const auto object = wrap(c.path);
        // Stops at a path missing from the tree, before the null object is used.
        ASSERT_TRUE(object) << c.path;
        EXPECT_EQ(cache.chooseForDavObject(object, c.selected, false), c.choice)
            << c.path << " " << c.selected;
    }
    // With the last argument true the checked-out state is ignored: this folder got
    // "folderCheckedOutIcon" in the table above.
    EXPECT_EQ(cache.chooseForDavObject(wrap("/Contents/Jobs/"), false, true),
              fixed("folder", "folder_selected"));
    // Versions are reached through the document class, hence the cast. README was built with one
    // version, so index 0 exists.
    const auto version = std::dynamic_pointer_cast<GuiDavDocument>(wrap("/Contents/Jobs/README"))->version(0);
    EXPECT_EQ(cache.chooseForDavObject(version, true, false), fixed("version_selected", "version_selected"));
}

TEST_F(StatusImageCacheTest, ImagesComeFromArtworkOrFallBack)
{
    for (const char* name :
         {"computer_small", "folder", "folder_selected", "document", "fileCheckedOutIcon",
          "packageCheckedOutIcon", "version", "email", "email2", "trash_small", "home_selected"})
        EXPECT_FALSE(StatusImageCache::namedImage(name).isNull()) << name;
    EXPECT_TRUE(StatusImageCache::namedImage("nothing").isNull());

    // Icons cannot be compared with each other, so the tests compare what they draw at 16 pixels.
    const QImage document = StatusImageCache::namedImage("document").pixmap(16).toImage();
    // A missing icon file and no artwork of that name: the plain document image, selected or not.
    EXPECT_EQ(cache.imageForDavObject(wrap("/Contents/Jobs/flagged.pdf"), true).pixmap(16).toImage(),
              document);
    // An icon name from the server that leaves the image folder is not looked up.
    EXPECT_EQ(cache.chooseForDavObject(wrap("/Contents/Jobs/odd.pdf"), false, false).name,
              "../../etc/passwd");
    // The choice hands the tag's icon name on unchanged; it is the lookup that refuses it and
    // takes the fall-back.
    EXPECT_EQ(cache.getCustomImage("../../etc/passwd", "document").pixmap(16).toImage(), document);
    EXPECT_EQ(cache.getCustomImage("a/b.png", "fileCheckedOutIcon").pixmap(16).toImage(),
              StatusImageCache::namedImage("fileCheckedOutIcon").pixmap(16).toImage());
    // With no file, no artwork and no fall-back name, the icon is null and nothing is drawn.
    EXPECT_TRUE(cache.getCustomImage("unknown.png", "").isNull());

    // The property is present but "0", which gives no mail image; the header image does not depend
    // on a document.
    EXPECT_TRUE(cache.emailImageForDavObject(wrap("/Contents/Jobs/mail.eml"), false).isNull());
    EXPECT_FALSE(cache.emailStatusHeaderImage().isNull());

    // Plain images carry the light variant for selected rows.
    const QIcon folder = cache.imageForDavObject(wrap("/Home/alice/Drafts/"), false);
    EXPECT_NE(folder.pixmap(16, QIcon::Selected).toImage(), folder.pixmap(16, QIcon::Normal).toImage());
}

TEST_F(StatusImageCacheTest, ImageFilesComeFromTheLocalImageFolder)
{
    const QString folder = QString::fromStdString(client->getLocalPath().str()) + "/VelLoxConfig/Images/";
    // With an empty local path the folder would begin at the root of the file system, so the test
    // stops before it creates anything.
    ASSERT_FALSE(client->getLocalPath().str().empty());
    ASSERT_TRUE(QDir().mkpath(folder + "sub"));
    const auto write = [&](const QString& name, int size, const QColor& colour) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(colour);
        // The format is given because "email" has no suffix to derive it from. A failed ASSERT
        // leaves only this lambda, not the test.
        ASSERT_TRUE(image.save(folder + name, "PNG")) << name.toStdString();
    };
    // Every file has its own colour, so one pixel tells which file an icon was read from.
    write("stamp.png", 16, Qt::red);
    write("stamp@2x.png", 32, Qt::blue);
    write("plain.png", 16, Qt::green);
    write("logo.png", 16, Qt::yellow);
    write("email", 16, Qt::cyan); // a file named as built-in artwork wins over it
    write("sub/stamp.png", 16, Qt::magenta);
    const QImage document = StatusImageCache::namedImage("document").pixmap(16).toImage();

    const QIcon stamp = cache.getCustomImage("stamp.png", "document");
    const QPixmap single = stamp.pixmap(QSize(16, 16), 1.0);
    EXPECT_EQ(single.toImage().pixelColor(8, 8), QColor(Qt::red));
    // At a device pixel ratio of 2 the same 16 by 16 request must use the "@2x" file: 32 by 32
    // real pixels, and blue where the plain file is red.
    const QPixmap doubled = stamp.pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(doubled.devicePixelRatio(), 2.0);
    EXPECT_EQ(doubled.size(), QSize(32, 32));
    EXPECT_EQ(doubled.toImage().pixelColor(16, 16), QColor(Qt::blue));
    // Without an "@2x" file the image has one size only.
    EXPECT_EQ(cache.getCustomImage("plain.png", "document").availableSizes(), QList<QSize>{QSize(16, 16)});

    struct Case
    {
        QString name;
        QString fallBack;
        QImage shown;
    };
    const auto filled = [](const QColor& colour) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(colour);
        return image;
    };
    // The first case has no fall-back, so its cyan can only come from the file.
    const Case cases[] = {
        {"email", "", filled(Qt::cyan)},
        // Names from the server that are not one file name of the folder: the fall-back, although a file
        // lies at the path they name.
        {"sub/stamp.png", "document", document},
        {"../Images/stamp.png", "document", document},
        {"./stamp.png", "document", document},
        {"missing.png", "document", document},
    };
    // Both sides are brought to one pixel format, since an icon's pixmap may use another and
    // images in different formats need not compare equal.
    for (const Case& c : cases)
        EXPECT_EQ(cache.getCustomImage(c.name, c.fallBack)
                      .pixmap(16)
                      .toImage()
                      .convertToFormat(QImage::Format_ARGB32),
                  c.shown.convertToFormat(QImage::Format_ARGB32))
            << c.name.toStdString();

    // A document of the server's image folder shows its own file, also in a selected row.
    EXPECT_EQ(cache.imageForDavObject(wrap("/VelLoxConfig/Images/logo.png"), true)
                  .pixmap(16)
                  .toImage()
                  .pixelColor(8, 8),
              QColor(Qt::yellow));
    // Takes the files away again, so that a later run with the same local path does not find them
    // in place of artwork.
    EXPECT_TRUE(QDir(folder).removeRecursively());
}

TEST(CircleViewTest, DrawsADiscOfItsColour)
{
    // The circles and the layout are children of the row and are deleted with it.
    QWidget row;
    // A known background, so that a pixel outside the disc cannot have the disc's colour by
    // chance.
    row.setStyleSheet("background: white");
    auto* layout = new QHBoxLayout(&row);
    for (const QColor& colour : {QColor(210, 60, 50), QColor(240, 180, 40), QColor(60, 170, 80)}) {
        auto* circle = new CircleView(&row);
        circle->setFixedSize(24, 24);
        circle->setColor(colour);
        layout->addWidget(circle);
    }
    row.resize(110, 40);
    const QImage image = row.grab().toImage();
    auto* first = row.findChildren<CircleView*>().at(0);
    EXPECT_EQ(first->color(), QColor(210, 60, 50));
    // The geometry is relative to the row, which is also what was grabbed, so its points can be
    // used directly in the picture.
    const QPoint centre = first->geometry().center();
    EXPECT_EQ(image.pixelColor(centre), QColor(210, 60, 50));
    // The corner of the widget's square lies outside the disc; if it had the colour too, the
    // widget would have filled a rectangle.
    EXPECT_NE(image.pixelColor(first->geometry().topLeft()), QColor(210, 60, 50));
    VelLox::Test::grabToPng(&row, "CircleView");
}

} // namespace
} // namespace VelLox::Gui
