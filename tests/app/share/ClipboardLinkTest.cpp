// Copy-link: the four link forms, the fall-back to the path, the menu entries each clipboard preference
// gives, and what the copy command puts on the clipboard.
#include "../commands/CommandSession.h"

#include "app/commands/CommandSupport.h"
#include "app/share/ClipboardLink.h"
#include "app/share/ClipboardMenuGenerator.h"
#include "app/share/GuiAction_copyUrl.h"
#include "qtsupport/MemoryPasteboard.h"
#include "qtsupport/QtTestHelpers.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace VelLox::Gui::Test {

namespace {

// The ID the server holds for plan.txt. The first test asserts it, so a different ID shows up
// there and not as a puzzling wrong link.
const QString s_planId = QStringLiteral("35969BFB-3C5F-484A-9E88-67F78459D0B6");

// The numbers are sets of bits. Scope 1 is the x-vellox link and 2 the universal http link; path
// type 1 is the ID and 2 the path; format 1 is rich text, 2 simple and 4 HTML. So 3 means both
// kinds or both forms, and format 5 = 1 + 4 is rich text with HTML.
ClipboardOptions options(std::uint64_t scope, std::uint64_t pathType, std::uint64_t format = 3,
                         bool ask = false)
{
    ClipboardOptions made;
    made.setScope(scope);
    made.setPathType(pathType);
    made.setFormat(format);
    made.setAskForFormat(ask);
    return made;
}

// "title" for an entry, "title > a, b" for one with a submenu.
QStringList entries(const QMenu& menu)
{
    QStringList out;
    for (QAction* action : menu.actions()) {
        QString line = action->text();
        // Calls itself for a submenu and joins the inner entries with commas too. Nesting is thus
        // flattened: in "Universal > Rich Text, HTML, x-vellox > Rich Text, HTML" the x-vellox
        // entry is a sibling of Universal, not an entry inside it.
        if (QMenu* sub = action->menu())
            line += QStringLiteral(" > ") + entries(*sub).join(QStringLiteral(", "));
        out << line;
    }
    return out;
}

} // namespace

class ClipboardLinkTest : public CommandSession
{
protected:
    // Reads the pasteboard of the test services, which lives in memory, so the desktop's clipboard
    // is left alone.
    Platform::PasteboardItems clipboard() { return services.pasteboard().items(); }
};

TEST_F(ClipboardLinkTest, FourLinkFormsWithoutThePort)
{
    const auto plan = read("/Contents/Projects/plan.txt");
    const auto folder = read("/Contents/Projects/");
    ASSERT_EQ(plan->velloxID(), s_planId);
    const QString host = QStringLiteral("127.0.0.1");
    // Scope and path type pick the form. Where both bits are set, one link still has to be chosen,
    // and with no scope bit the link is empty.
    const struct
    {
        std::uint64_t scope;
        std::uint64_t pathType;
        GuiDavObjectPtr object;
        QString link;
    } cases[] = {
        {1, 1, plan, "x-vellox://" + host + "/?id=" + s_planId},
        {1, 2, plan, "x-vellox://" + host + "/Contents/Projects/plan.txt"},
        {2, 1, plan, "http://" + host + "/x-vellox/" + host + "/?id=" + s_planId},
        {2, 2, plan, "http://" + host + "/x-vellox/" + host + "/Contents/Projects/plan.txt"},
        // Both kinds: the client's own link wins; both forms: the ID.
        {3, 3, plan, "x-vellox://" + host + "/?id=" + s_planId},
        // A folder gets a link like a document.
        {2, 2, folder, "http://" + host + "/x-vellox/" + host + "/Contents/Projects/"},
        {2, 1, folder, "http://" + host + "/x-vellox/" + host + "/?id=" + folder->velloxID()},
        {0, 1, plan, QString()},
    };
    // The emulator listens on a port of its own, which the object's real address needs; the links
    // must leave it out.
    const QString port = QStringLiteral(":%1").arg(s_emulator->port());
    for (const auto& c : cases) {
        const QString link = ClipboardLink(gui.get(), c.object, options(c.scope, c.pathType)).linkUrl();
        EXPECT_EQ(link, c.link) << c.scope << "/" << c.pathType;
        EXPECT_FALSE(link.contains(port)) << link.toStdString();
    }
}

TEST_F(ClipboardLinkTest, ObjectWithoutAnIdGetsThePathForm)
{
    // Never read: the cache holds no properties, so no ID, for it.
    const auto unread = gui->davObjectFromUrl(QStringLiteral("/Contents/Not%20Read.txt"));
    ASSERT_TRUE(unread);
    ASSERT_TRUE(unread->velloxID().isEmpty());
    // The options ask for the ID, but the object has none, so the path is used. It keeps its
    // percent-encoding: the blank stays %20.
    const ClipboardLink link(gui.get(), unread, options(1, 1));
    EXPECT_EQ(link.linkPath(), "/Contents/Not%20Read.txt");
    EXPECT_EQ(link.linkUrl(), "x-vellox://127.0.0.1/Contents/Not%20Read.txt");
}

TEST_F(ClipboardLinkTest, MenuEntriesPerClipboardPreference)
{
    select({"/Contents/Projects/plan.txt"});
    // A level of the menu appears just where there is a choice to make. With both kinds and both
    // forms the two are merged into one label, as in "Universal - ID"; with one form the label is
    // the kind alone. Formats add a submenu if asking is on and there are at least two of them, so
    // the last case looks like plain "both kinds, ID only".
    const struct
    {
        const char* what;
        ClipboardOptions preference;
        QStringList menu;
    } cases[] = {
        {"default", ClipboardOptions(), {"Copy link to Clipboard"}},
        {"all four",
         options(3, 3),
         {"Copy link to Clipboard > Universal - ID, Universal - Path, x-vellox - ID, x-vellox - Path"}},
        {"both kinds, ID only", options(3, 1), {"Copy link to Clipboard > Universal, x-vellox"}},
        {"one kind, both forms", options(1, 3), {"Copy link to Clipboard > ID, Path"}},
        {"asking, rich text and HTML",
         options(3, 1, 5, true),
         {"Copy link to Clipboard > Universal > Rich Text, HTML, x-vellox > Rich Text, HTML"}},
        {"asking, all three formats, one choice",
         options(2, 1, 7, true),
         {"Copy link to Clipboard > Rich Text, HTML, Simple"}},
        {"asking with one format", options(3, 1, 1, true), {"Copy link to Clipboard > Universal, x-vellox"}},
    };
    for (const auto& c : cases) {
        // The preference is shared by the whole application, so each case sets its own before
        // making a generator.
        PreferenceController::setClipboardOptions(c.preference);
        const ClipboardMenuGenerator generator(&controller);
        QMenu menu;
        generator.generateSubMenu(&menu);
        EXPECT_EQ(entries(menu), c.menu) << c.what;

        // The main menu's item: a submenu exactly when the context menu has one.
        QMenu holder;
        // An existing action is changed in place: its old text must go, and it must end up with
        // the same entries as the context menu.
        QAction* item = holder.addAction(QStringLiteral("old"));
        generator.updateMenuItem(item);
        EXPECT_EQ(entries(holder), c.menu) << c.what;
    }
}

TEST_F(ClipboardLinkTest, MenuEntryAndToolbarCopy)
{
    select({"/Contents/Projects/plan.txt"});
    PreferenceController::setClipboardOptions(options(3, 3, 3));
    ClipboardMenuGenerator generator(&controller);
    QMenu menu;
    generator.generateSubMenu(&menu);
    QMenu* sub = menu.actions().front()->menu();
    ASSERT_TRUE(sub);
    // Index 3 is the last of Universal - ID, Universal - Path, x-vellox - ID and x-vellox - Path,
    // hence the x-vellox link with the path below.
    sub->actions().at(3)->trigger();
    // Menu items run after the menu's own event.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(clipboard().text, "x-vellox://127.0.0.1/Contents/Projects/plan.txt");

    // The toolbar offers the choices as a menu; with one choice it copies at once.
    QMenu dropDown;
    // The result says whether the menu was filled. True means the user still has to choose; false
    // means the link has already been copied and the menu stays empty.
    EXPECT_TRUE(generator.toolbarAction(&dropDown));
    EXPECT_EQ(dropDown.actions().size(), 4);
    PreferenceController::setClipboardOptions(ClipboardOptions());
    QMenu none;
    EXPECT_FALSE(ClipboardMenuGenerator(&controller).toolbarAction(&none));
    EXPECT_TRUE(none.actions().isEmpty());
    // The default preference gives the universal link with the ID. It differs from the link copied
    // above, so the text proves that a new copy took place.
    EXPECT_EQ(clipboard().text, "http://127.0.0.1/x-vellox/127.0.0.1/?id=" + s_planId);
}

TEST_F(ClipboardLinkTest, CopyLinkFormatsOverThreeObjects)
{
    // Braces have a meaning in RTF, and the ampersand and angle brackets in HTML, so this one name
    // tests the escaping of both formats.
    upload(base + "x{y} & <z>.txt");
    select({"/Contents/Projects/plan.txt", "/Contents/Projects/"});
    // Found by its plain name in the parent's listing, which avoids writing the encoded path by
    // hand.
    const auto third = CommandSupport::childNamed(read(base), QStringLiteral("x{y} & <z>.txt"));
    ASSERT_TRUE(third);
    controller.selection << third;
    const struct
    {
        std::uint64_t format;
        bool rtf;
        bool html;
    } cases[] = {{2, false, false}, {1, true, false}, {5, true, true}};
    for (const auto& c : cases) {
        // Fills all three formats beforehand. A copy must clear the ones it does not write, or a
        // paste could bring back the old content.
        Platform::PasteboardItems old;
        old.text = "old";
        old.html = "<b>old</b>";
        old.rtf = "{\\rtf1 old}";
        services.pasteboard().setItems(old);
        GuiAction_copyUrl::createWithController(&controller, options(1, 2, c.format))->invoke();
        const auto items = clipboard();
        const QStringList lines = items.text.split(QLatin1Char('\n'));
        // A line break after the last link would give a fourth, empty part.
        ASSERT_EQ(lines.size(), 3) << c.format;
        EXPECT_EQ(lines[0], "x-vellox://127.0.0.1/Contents/Projects/plan.txt");
        EXPECT_EQ(lines[1], "x-vellox://127.0.0.1/Contents/Projects/");
        EXPECT_EQ(lines[2], "x-vellox://127.0.0.1" + third->path());
        EXPECT_FALSE(items.text.endsWith('\n'));
        EXPECT_EQ(!items.rtf.isEmpty(), c.rtf) << c.format;
        EXPECT_EQ(!items.html.isEmpty(), c.html) << c.format;
        if (c.rtf) {
            EXPECT_TRUE(items.rtf.startsWith("{\\rtf1"));
            EXPECT_EQ(items.rtf.count("HYPERLINK"), 3);
            // Each format escapes its own special characters and leaves the others alone: here the
            // braces get backslashes and & and < stay, while in the HTML below it is the other way
            // round.
            EXPECT_TRUE(items.rtf.contains("{\\ul x\\{y\\} & <z>.txt}")) << items.rtf.toStdString();
            EXPECT_TRUE(items.rtf.contains("HYPERLINK \"x-vellox://127.0.0.1/Contents/Projects/plan.txt\""));
        }
        if (c.html) {
            EXPECT_EQ(items.html.count("<a href="), 3);
            EXPECT_TRUE(items.html.contains(">x{y} &amp; &lt;z&gt;.txt</a>")) << items.html.toStdString();
        }
    }
    EXPECT_EQ(GuiAction_copyUrl::createWithController(&controller, ClipboardOptions())->title(),
              "Copy Link to Clipboard");
    EXPECT_TRUE(GuiAction_copyUrl::createWithController(&controller, ClipboardOptions())->can());
}

TEST_F(ClipboardLinkTest, RtfWritesNonAsciiNamesAsUnicodeEscapes)
{
    const QString rtf =
        rtfOfLinks({{QStringLiteral("Pr\u00e9 \u20ac"), QStringLiteral("x-vellox://h/a\"b")}});
    EXPECT_TRUE(rtf.contains("Pr\\u233? \\u8364?")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("HYPERLINK \"x-vellox://h/a%22b\""));
    // Checks the whole text, so a character outside ASCII that slips through anywhere is caught.
    for (const QChar c : rtf)
        EXPECT_LT(c.unicode(), 0x80);
}

TEST_F(ClipboardLinkTest, CopyMenuSubmenuPicture)
{
    select({"/Contents/Projects/plan.txt"});
    // Both kinds, both forms and a choice of two formats give the deepest menu: four links, each
    // with its own submenu.
    PreferenceController::setClipboardOptions(options(3, 3, 5, true));
    QMenu menu;
    menu.addAction(QStringLiteral("Download File"));
    ClipboardMenuGenerator(&controller).generateSubMenu(&menu);
    // The generator adds its entry behind "Download File", so it is the last action and not the
    // first.
    QMenu* sub = menu.actions().back()->menu();
    ASSERT_TRUE(sub);
    EXPECT_FALSE(VelLox::Test::grabToPng(&menu, "copy-link-menu").isEmpty());
    EXPECT_FALSE(VelLox::Test::grabToPng(sub, "copy-link-submenu").isEmpty());
}

} // namespace VelLox::Gui::Test
