/*
 * These tests drive client extensions, XML definitions that hold a chain of actions, from parsing
 * and visibility through to what a run does to a selection. The fixture writes definitions and
 * shell scripts into a temporary folder, uploads documents to an emulated server and binds a
 * loaded extension to a recording controller and recording transfers. Scripts and tools run as
 * real processes and leave their arguments in a record file, which the tests read back. Some tests
 * swap in the client's own processor transfers and check the requests that reached the emulator
 * instead. The order within a test matters: load, replace the transfers if wanted, select, queue
 * alert answers, invoke, then wait until the extension is idle and the transfers are done.
 */
#include "app/extensions/ClientExtensionFactory.h"
#include "app/extensions/ClientExtensionProcessorTransfers.h"
#include "app/extensions/ClientExtensionTransfers.h"
#include "app/extensions/ExtensionContextMenu.h"
#include "app/extensions/GuiAction_clientExtension.h"
#include "app/extensions/ToolArchive.h"

#include "../../guilib/browser/GuiSession.h"
#include "../../guilib/commands/RecordingController.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/prefs/PreferenceController.h"
#include "platform/IniUserDefaults.h"
#include "platform/QtProcesses.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <filesystem>

namespace VelLox::Gui {
namespace {

using App::ExtensionContextMenu;
using Test::RecordingController;

// Transfers that record what they are asked and complete later, as the processors do, or at once, as a
// transfer with nothing to do does.
class RecordingTransfers : public ClientExtensionTransfers
{
public:
    explicit RecordingTransfers(Platform::MainThread& mainThread) : m_mainThread(mainThread) {}

    // The dialog has no completion: its return value is the answer, so the chain learns of a
    // cancel at once. On false the properties are left untouched, as with a dialog closed without
    // input.
    bool showMetaTagDialog(GuiActionController&, const GuiDavObjectPtr& object, const QString&,
                           const QStringList& tags, const QStringList&, int,
                           Properties::PropPatchProperties& properties) override
    {
        // Recorded before the answer is given, so a cancelled dialog still shows up in the call
        // list.
        calls << "propset " + object->baseName() + " " + tags.join(',');
        if (!confirmTags)
            return false;
        // The value that put() reads back. A chain of propset and put therefore records
        // "Converted" at the upload only if the extension carries the same properties from one
        // action to the next.
        properties.setString("vl:Kind", "Converted");
        return true;
    }
    void get(GuiActionController&, const GuiDavObjectPtr& object, const QString&, const QString& title,
             Completion completion) override
    {
        // The title is kept because it holds the progress count, as in "Download Files (1 of 2)".
        calls << "get " + object->baseName() + " " + title;
        finish(std::move(completion));
    }
    void checkout(GuiActionController&, const GuiDavObjectPtr& object, const QString&, const QString&,
                  Completion completion) override
    {
        calls << "checkout " + object->baseName();
        finish(std::move(completion));
    }
    // Answers directly like the tag dialog, so a recorded "mkdir" is followed by the upload
    // without a turn of the main thread in between.
    bool makeFolder(GuiActionController&, const GuiDavFolderPtr&, const QString& name) override
    {
        calls << "mkdir " + name;
        return true;
    }
    void put(GuiActionController&, const GuiDavFolderPtr&, const QString& name, const QStringList& files,
             const Properties::PropPatchProperties& properties, Completion completion) override
    {
        // The files are joined with commas and the kind comes last. Without a propset before it
        // the entry ends in a bare space, which is why tests compare the start and the end of this
        // entry.
        calls << "put " + name + " " + files.join(',') + " " +
                     QString::fromStdString(properties.getString("vl:Kind"));
        finish(std::move(completion));
    }
    void checkin(GuiActionController&, const GuiDavObjectPtr& object, const QString&,
                 const Properties::PropPatchProperties&, const QString&, Completion completion) override
    {
        calls << "checkin " + object->baseName();
        finish(std::move(completion));
    }
    void undoCheckout(GuiActionController&, const GuiDavObjectPtr& object, Completion completion) override
    {
        calls << "undo checkout " + object->baseName();
        finish(std::move(completion));
    }

    QStringList calls;
    // Read when a transfer is asked for, not when its answer is delivered: finish() copies it into
    // the posted call, so a later change leaves pending answers as they were.
    bool succeed = true;
    bool confirmTags = true;
    // When set, the completion runs inside the call that started the transfer, so the extension is
    // re-entered before that call has returned to it.
    bool answerAtOnce = false;

private:
    // Takes the completion by value because the posted branch has to own it: the caller's frame is
    // gone by the time the main thread runs it.
    void finish(Completion completion)
    {
        if (answerAtOnce)
            completion(succeed);
        else
            m_mainThread.post([completion = std::move(completion), ok = succeed] { completion(ok); });
    }

    Platform::MainThread& m_mainThread;
};

// Shared ground for the tests that need a session. It joins the emulated connection of GuiSession
// with real processes, so a quoting mistake in a command line would have a visible effect on disk
// rather than merely a wrong string.
class ClientExtensionTest : public Test::GuiSession
{
protected:
    // The base set-up comes first because the uploads and the controller's client need the
    // connection it makes. The default preferences point at this fixture's services until
    // TearDown() takes them back.
    void SetUp() override
    {
        GuiSession::SetUp();
        PreferenceController::setDefaults(&services.userDefaults());
        // Real processes replace the ones the services came with, since the tests judge scripts by
        // the files they write.
        platform.processes = &processes;
        // This is the folder that "~/" in an action's value stands for in these tests:
        // "~/convert.sh" is the script that write("convert.sh", ...) puts here.
        extensions = QString::fromStdString((dir.path() / "VelLoxConfig/Client Extensions").string());
        QDir().mkpath(extensions);
        record = QString::fromStdString((dir.path() / "argv").string());
        controller.client = gui.get();
        // Each name holds something a shell would act on if the path were pasted into a command
        // line unquoted: a space, both kinds of quotes, a command separator, a command
        // substitution and an "&&". The substitution would leave a file named "pwned", which
        // pwned() looks for.
        for (const char* name :
             {"report one.odt", "it's \"q\".odt", "a;b.odt", "$(touch pwned).odt", "x&&y.odt"})
            upload(base + name, "text");
        upload(base + "Report.pdf", "pdf");
    }
    void TearDown() override
    {
        // Cleared before the base class takes the session down, so that the static preferences
        // don't keep a pointer to defaults that belong to this fixture.
        PreferenceController::setDefaults(nullptr);
        GuiSession::TearDown();
    }

    QString write(const std::string& name, const std::string& content)
    {
        return QString::fromStdString(dir.write("VelLoxConfig/Client Extensions/" + name, content).string());
    }
    // Every call writes the same file, t.vlextension.xml, so a later load replaces the definition
    // on disk while extensions already loaded stay usable. A test that later reads the whole
    // folder finds this file too.
    std::shared_ptr<GuiAction_clientExtension> load(const std::string& body,
                                                    const std::string& attributes = "")
    {
        auto extension = GuiAction_clientExtension::create(platform);
        EXPECT_TRUE(extension->loadFromFile(
            write("t.vlextension.xml", "<extension" + attributes + ">" + body + "</extension>")));
        extension->setController(&controller);
        // The recording transfers are the default. A test that wants real requests calls
        // setTransfers() again on the result, before it invokes.
        extension->setTransfers(&transfers);
        return extension;
    }
    // Replaces the selection rather than adding to it. The order of the names is kept, and the
    // chains run in that order, so a test can tell from a position in the record which document it
    // belongs to.
    void select(const QStringList& names)
    {
        controller.selection.clear();
        for (const QString& name : names)
            controller.selection << object(base + name.toStdString());
    }
    // The stub shell script: appends its arguments, one a line in brackets, to the record.
    void writeRecorder(const std::string& name, const std::string& extra = "", const std::string& first = "")
    {
        // The loop's output goes to the record, which leaves the script's standard output to
        // whatever extra prints. The record is appended to, so a test that runs a tool twice
        // removes the file in between. The text in first stands before the loop, where a "#!" line
        // has to be if the file is started as a program.
        write(name, first + "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >> '" + record.toStdString() +
                        "'\n" + extra);
    }
    // A missing record reads as empty text. So does one made by a run without arguments, since the
    // loop then prints nothing; empty text proves that no argument was recorded, not that no
    // process started.
    QString recorded() const
    {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Looks for a file with exactly this name in the temporary tree and in the working directory,
    // the places where a stray "touch pwned" would most likely land. The document "$(touch
    // pwned).odt" doesn't match, because the whole file name is compared.
    bool pwned() const
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
            if (entry.path().filename() == "pwned")
                return true;
        return QFileInfo::exists("pwned");
    }
    // Covers the extension's own waiting and nothing more. Tests that count recorded calls or use
    // the processor transfers wait for those as well before they look at the results.
    void waitUntilIdle(const std::shared_ptr<GuiAction_clientExtension>& extension)
    {
        EXPECT_TRUE(VelLox::Test::waitUntil([&] { return !extension->isWaiting(); }));
    }

    VelLox::Test::TempDir dir;
    Platform::QtProcesses processes;
    // Held by value, so putting the real processes into it in SetUp() changes the set handed to
    // the extensions here.
    Platform::Services platform = services.services();
    QString extensions;
    QString record;
    RecordingController controller;
    // Built from the base class's services, which exist before the members of this class are
    // initialised.
    RecordingTransfers transfers{services.mainThread()};
};

// The integer is the leading number after blanks and a sign, and reading stops at the first
// character that is no digit: "  12ab" gives 12 and "x1" gives 0. The boolean is not simply that
// number compared with zero. "-0y" reads as 0 and yet is true, because the letter after the sign
// and the zero decides, while "x1" is false although a 1 follows.
TEST(ClientExtensionReadings, IntegersAndBooleansAsATable)
{
    const struct
    {
        QString text;
        std::int32_t integer;
        bool boolean;
    } cases[] = {
        {"", 0, false},   {"  12ab", 12, true}, {"-3", -3, true}, {"+007", 7, true}, {"0", 0, false},
        {"yes", 0, true}, {"True", 0, true},    {"no", 0, false}, {"-0y", 0, true},  {"x1", 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GuiAction_clientExtension::readInteger(c.text), c.integer) << c.text.toStdString();
        EXPECT_EQ(GuiAction_clientExtension::readBoolean(c.text), c.boolean) << c.text.toStdString();
    }
    // The suffix is matched without regard to case, and a plain ".xml" is not enough to make a
    // file a definition.
    EXPECT_TRUE(ClientExtensionFactory::isDefinitionName("convert.VLEXTENSION.XML"));
    EXPECT_FALSE(ClientExtensionFactory::isDefinitionName("convert.xml"));
    // A title is a path: the parts before the last slash name nested submenus and the last part is
    // the item.
    EXPECT_EQ(ClientExtensionFactory::submenuPath("Tools/Convert/To PDF"), (QStringList{"Tools", "Convert"}));
    EXPECT_EQ(ClientExtensionFactory::itemTitle("Tools/Convert/To PDF"), "To PDF");
    // Qt takes a single "&" in a menu text as the mark of a shortcut letter, so a literal one has
    // to be doubled.
    EXPECT_EQ(ClientExtensionFactory::menuText("Q&A"), "Q&&A");
}

// The first half checks one loaded extension against different selections, the second half checks
// which files of a folder the factory accepts and how it sorts out the add-ins.
TEST_F(ClientExtensionTest, VisibilityByTheSelectionRules)
{
    // Patterns are split at commas without trimming: in "*.odt, *.pdf" the second pattern begins
    // with a space and misses Report.pdf. Case is ignored, so "*.ODT" takes "a;b.odt". The limits
    // apply together: maxAny="2" alone still hides the extension for two documents, and
    // maxFiles="2" is needed as well. A minimum number of folders is not met by a document.
    const struct
    {
        std::string relevence;
        QStringList selection;
        bool visible;
    } cases[] = {
        {"", {}, true},
        {"", {"Report.pdf"}, false},
        {"<relevence patterns=\"*.pdf,*.PDF\"/>", {"Report.pdf"}, true},
        {"<relevence patterns=\"*.odt, *.pdf\"/>", {"Report.pdf"}, false},
        {"<relevence patterns=\"*.ODT\" maxAny=\"2\" maxFiles=\"2\"/>", {"a;b.odt", "x&&y.odt"}, true},
        {"<relevence patterns=\"*.odt\" maxAny=\"2\"/>", {"a;b.odt", "x&&y.odt"}, false},
        {"<relevence patterns=\"*\" minFolders=\"1\"/>", {"Report.pdf"}, false},
        {"<relevence patterns=\"*.pdf\" canworkwith=\"yes\"/>", {"Report.pdf"}, true},
        {"<relevence patterns=\"*.pdf\" canworkwith=\"false\"/>", {"Report.pdf"}, false},
    };
    for (const auto& c : cases) {
        // Two titles are given on purpose: the last one wins, as the check of title() below shows.
        const auto extension = load("<title>A</title><title>Tools/Convert/To PDF</title>" + c.relevence);
        select(c.selection);
        EXPECT_EQ(extension->isVisible(), c.visible)
            << c.relevence << " " << c.selection.join(',').toStdString();
        EXPECT_EQ(extension->title(), "Tools/Convert/To PDF");
    }

    // The root element's name plays no part, as "e" serves as well as "extension". Of these four,
    // c is not well-formed and d lacks the suffix, so both are passed over without keeping the
    // others from loading. The drop-down attribute is what makes a an add-in.
    write("a.vlextension.xml", "<e showindropdownmenu=\"Yes\"><title>Add-in</title></e>");
    write("b.VLExtension.xml", "<e><title>Context</title></e>");
    write("c.vlextension.xml", "<e><unclosed></e>");
    write("d.xml", "<e><title>Not one</title></e>");
    ClientExtensionFactory factory(platform);
    // The directory listing gives bare names, and reload() is handed full paths; replacing the
    // start of each string puts the folder in front.
    factory.reload(QDir(extensions)
                       .entryList(QDir::Files, QDir::Name)
                       .replaceInStrings(QRegularExpression("^"), extensions + "/"));
    ASSERT_EQ(factory.extensions().size(), 3) << "t, a and b";
    ASSERT_EQ(factory.addIns().size(), 1);
    EXPECT_EQ(factory.addIns().front()->title(), "Add-in");
    select({});
    // With nothing selected the extension left over from the table counts as visible too, although
    // its relevence element asks for "*.pdf" and has canworkwith="false". Those rules judge
    // selected objects, and here there are none.
    EXPECT_EQ(factory.visibleFor(&controller).size(), 3);
}

// A read-only extension is always enabled; one that writes only where the window may create a document, asked
// for the controller the extension is bound to.
TEST_F(ClientExtensionTest, AWritingExtensionIsEnabledOnlyWhereADocumentMayBeCreated)
{
    write("a.vlextension.xml", "<e><title>Reader</title><relevence readonly=\"yes\"/></e>");
    write("b.vlextension.xml", "<e><title>Writer</title></e>");
    ClientExtensionFactory factory(platform);
    bool mayCreate = false;
    // Collects the controllers the factory asks about, so the test can check for whom the question
    // was put and not just its answer.
    QList<GuiActionController*> asked;
    factory.setCanCreateDocument([&](GuiActionController* on) {
        asked << on;
        return mayCreate;
    });
    factory.reload(QDir(extensions)
                       .entryList(QDir::Files, QDir::Name)
                       .replaceInStrings(QRegularExpression("^"), extensions + "/"));
    select({});
    // Called for its side effect: it binds the factory's extensions to this controller, which is
    // the one the predicate must be asked about at the end.
    factory.visibleFor(&controller);
    ClientExtensionFactory::Extension reader;
    ClientExtensionFactory::Extension writer;
    for (const auto& extension : factory.extensions())
        (extension->title() == "Reader" ? reader : writer) = extension;
    ASSERT_TRUE(reader && writer && writer->title() == "Writer");
    // The extensions are not reloaded between the two rounds, so the writer has to ask again each
    // time can() is called; an answer remembered from the first round would fail the second.
    for (bool create : {false, true}) {
        mayCreate = create;
        EXPECT_TRUE(reader->can());
        EXPECT_EQ(writer->can(), create);
    }
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.back(), &controller);
}

// The object context menu: the extensions visible for the menu's controller on top, above a separator, in
// their submenus and in order; an item runs its extension on that controller.
TEST_F(ClientExtensionTest, ContextMenuItemsStandOnTopAndRunOnTheMenusController)
{
    write("a.vlextension.xml", "<e><title>Tools/Convert/To PDF</title><relevence patterns=\"*.pdf\"/></e>");
    write("b.vlextension.xml", "<e><title>Q&amp;A check</title><relevence patterns=\"*.pdf\"/><actions>"
                               "<a type=\"internal\" value=\"propset\"><property tag=\"vl:Kind\"/></a>"
                               "</actions></e>");
    write("c.vlextension.xml", "<e><title>Only text</title><relevence patterns=\"*.odt\"/></e>");
    ClientExtensionFactory factory(platform);
    factory.setTransfers(&transfers);
    factory.reload(QDir(extensions)
                       .entryList(QDir::Files, QDir::Name)
                       .replaceInStrings(QRegularExpression("^"), extensions + "/"));
    ASSERT_EQ(factory.extensions().size(), 3);
    // Turns a menu into a list of texts, with "-" for a separator and ">" after an item that opens
    // a submenu, so that one comparison covers order, texts and nesting.
    const auto shape = [](const QMenu* menu) {
        QStringList items;
        for (const QAction* item : menu->actions())
            items << (item->isSeparator() ? QString("-") : item->text() + (item->menu() ? ">" : ""));
        return items;
    };
    const auto builtIn = [](QMenu& menu) {
        menu.addAction("Open in New Tab");
        menu.addSeparator();
        menu.addAction("Rename");
    };

    // No connection's extensions: the menu is left as it was.
    QMenu plain;
    builtIn(plain);
    ExtensionContextMenu([]() -> ClientExtensionFactory* {
        return nullptr;
    }).addExtraItems(&plain, &controller);
    EXPECT_EQ(shape(&plain), QStringList({"Open in New Tab", "-", "Rename"}));

    select({"Report.pdf"});
    QMenu menu;
    builtIn(menu);
    ExtensionContextMenu extensionMenu([&factory] { return &factory; });
    extensionMenu.addExtraItems(&menu, &controller);
    // The order follows the titles and not the files: "Q&A check" comes from b and stands before
    // "Tools" from a. "Only text" is absent because its pattern doesn't fit Report.pdf. The
    // separator after the extensions is an added one, while the one further down belongs to the
    // built-in items.
    ASSERT_EQ(shape(&menu), QStringList({"Q&&A check", "Tools>", "-", "Open in New Tab", "-", "Rename"}));
    QMenu* tools = menu.actions().at(1)->menu();
    ASSERT_EQ(shape(tools), QStringList({"Convert>"}));
    EXPECT_EQ(shape(tools->actions().at(0)->menu()), QStringList({"To PDF"}));

    // Another menu binds the extensions to its own controller meanwhile: the item still runs on its own.
    RecordingController other;
    // This rebinds the same extension objects to a controller for which nothing was selected. The
    // item must therefore bind its own controller again when triggered, or the propset on
    // Report.pdf would not be recorded.
    factory.visibleFor(&other);
    menu.actions().at(0)->trigger();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !transfers.calls.isEmpty(); }));
    EXPECT_EQ(transfers.calls.front(), "propset Report.pdf vl:Kind");
}

// Checks the whole path of a shell chain: one run of the script for each object, the object's
// local path as a single argument, and the script's printed lines turned into an upload.
TEST_F(ClientExtensionTest, ShellActionsGetOneSafePathPerObjectAndPutTheirOutput)
{
    // The script talks back through its standard output. A "> " line names the result, of which
    // the last path part is used, and each ">> " line names a file to upload. One file lies in the
    // work folder and one outside it, which lets the test check that the clean-up removes no more
    // than the work folder.
    writeRecorder("convert.sh", "printf '> /out/Report\\n>> %s/made.pdf\\n>> %s\\n' \"$VELLOX_WORK_DIR\" '" +
                                    (dir.path() / "keep.pdf").string() +
                                    "'\ntouch \"$VELLOX_WORK_DIR/made.pdf\"\n");
    dir.write("keep.pdf", "kept");
    // Makes the first candidate for "Report" taken. The name tried first is "Report_", then
    // "Report_1", so the first upload has to land on the latter.
    upload(base + "Report_", "taken name");
    ASSERT_TRUE(object(base + "Report_"));
    const auto extension =
        load("<title>Convert</title><relevence patterns=\"*\" maxAny=\"9\" maxFiles=\"9\"/>"
             "<actions><a type=\"internal\" value=\"propset\"><property tag=\"vl:Kind\"/></a>"
             "<a type=\"shell\" value=\"~/convert.sh\" prompt=\"Converting\"/>"
             "<a type=\"internal\" value=\"put\"/><a type=\"other\"/></actions>");
    select({"report one.odt", "it's \"q\".odt", "a;b.odt", "$(touch pwned).odt", "x&&y.odt"});
    extension->invoke();
    waitUntilIdle(extension);
    // Five objects with three recorded calls each, propset, mkdir and put, make 15. The action of
    // type "other" adds none.
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return transfers.calls.count() >= 15; }));
    const QStringList lines = recorded().split('\n', Qt::SkipEmptyParts);
    // One line for each object means one argument for each run. A path split at its space would
    // have made two lines out of "report one.odt" alone.
    ASSERT_EQ(lines.size(), 5) << recorded().toStdString();
    const QString root = QDir::cleanPath(QString::fromStdString(gui->client()->getLocalPath().str()));
    // The local copy mirrors the server path below the client's local root, with the escaped
    // spaces turned back into plain ones. The quotes in the name arrive unchanged.
    EXPECT_EQ(lines[1],
              "[" + root + QString::fromStdString(target(base)).replace("%20", " ") + "it's \"q\".odt]");
    EXPECT_TRUE(lines[3].endsWith("/$(touch pwned).odt]"));
    EXPECT_TRUE(controller.calls.contains("showProgress Converting (1 of 5)..."));
    EXPECT_TRUE(controller.calls.contains("showProgress Converting (5 of 5)..."));
    ASSERT_GE(transfers.calls.size(), 3);
    EXPECT_EQ(transfers.calls[0], "propset report one.odt vl:Kind");
    // Index 2 is the first object's upload, after its propset and its mkdir.
    EXPECT_TRUE(transfers.calls[2].startsWith("put Report_1 ")) << transfers.calls[2].toStdString();
    // The ending is the property set by the tag dialog, which shows that it travelled through the
    // shell action to the upload.
    EXPECT_TRUE(transfers.calls[2].endsWith(" Converted"));
    EXPECT_FALSE(pwned());
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString((dir.path() / "keep.pdf").string())))
        << "a file outside the work folder survives the clean-up";
}

// A marker typed in a prompt or in the name a script gives its output stays as typed: neither is filled
// with the count of the run nor with the number that makes the upload's name free.
TEST_F(ClientExtensionTest, MarkersInPromptsAndOutputNamesStayAsTyped)
{
    // The doubled percent sign is for the shell's printf, which prints "Plan %1". A "%1" is also
    // what QString::arg() replaces, so a name passed through it as a pattern would lose the
    // marker.
    writeRecorder("convert.sh", "printf '> /out/Plan %%1\\n>> %s/made.pdf\\n' \"$VELLOX_WORK_DIR\"\n"
                                "touch \"$VELLOX_WORK_DIR/made.pdf\"\n");
    // The path as a URL path: "%25" is the name's "%".
    upload(base + "Plan %251_", "taken name");
    ASSERT_TRUE(object(base + "Plan %251_"));
    const auto extension =
        load("<title>Convert</title><relevence patterns=\"*\" maxAny=\"9\" maxFiles=\"9\"/>"
             "<actions><a type=\"shell\" value=\"~/convert.sh\" prompt=\"Step %1\"/>"
             "<a type=\"internal\" value=\"put\"/></actions>");
    select({"a;b.odt", "x&&y.odt"});
    extension->invoke();
    waitUntilIdle(extension);
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !transfers.calls.isEmpty(); }))
        << controller.calls.join('\n').toStdString();
    EXPECT_TRUE(controller.calls.contains("showProgress Step %1 (1 of 2)..."))
        << controller.calls.join('\n').toStdString();
    // "Plan %1_" is taken, so the next candidate appends 1. Had the number been filled into the
    // marker, the result would read "Plan 1_" or similar.
    EXPECT_EQ(transfers.calls.front(), "mkdir Plan %1_1");
}

// Two kinds of failure: a transfer that fails ends the chain of its own object and the next object
// still gets its turn, while a faulty definition is told in an alert when it is invoked.
TEST_F(ClientExtensionTest, FailuresEndTheChainOrTheInvocation)
{
    writeRecorder("rec.sh");
    const auto extension =
        load("<title>Get</title><relevence patterns=\"*\" maxAny=\"2\" maxFiles=\"2\"/>"
             "<actions><a type=\"internal\" value=\"get\"/><a type=\"shell\" value=\"~/rec.sh\"/>"
             "</actions>");
    select({"a;b.odt", "x&&y.odt"});
    // Both downloads fail, so the shell action after them must not start for either document. The
    // two recorded downloads show that the first failure didn't end the invocation.
    transfers.succeed = false;
    extension->invoke();
    waitUntilIdle(extension);
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return transfers.calls.size() == 2; }));
    EXPECT_EQ(transfers.calls,
              (QStringList{"get a;b.odt Download Files (1 of 2)", "get x&&y.odt Download Files (2 of 2)"}));
    EXPECT_TRUE(recorded().isEmpty()) << "a failed download ends that object's chain";

    // The message repeats the action's value as it is written in the definition, "~/" included,
    // and not the resolved path. The alert's title is built from the extension's own title.
    const struct
    {
        std::string body;
        QString message;
    } cases[] = {
        {"<title>E</title>", "Missing Action Element"},
        {"<title>E</title><actions><a/></actions>", "Actions element with missing action type"},
        {"<title>E</title><actions><a type=\"shell\" value=\"~/none.sh\"/></actions>",
         "Missing shell:~/none.sh"},
        {"<title>E</title><actions><a type=\"shell\" value=\"~/../x.sh\"/></actions>",
         "Missing shell:~/../x.sh"},
        // There but not trusted: named as refused, not as missing.
        {"<title>E</title><actions><a type=\"run\" application=\"/bin/touch\" "
         "parameters=\"pwned\"/></actions>",
         ""},
    };
    for (const auto& c : cases) {
        // The answer is queued before invoke(), because the alert is raised and answered inside
        // that call.
        services.alerts().answer({0});
        load(c.body)->invoke();
        ASSERT_FALSE(services.alerts().requests().empty());
        if (QString(c.message).isEmpty()) {
            EXPECT_EQ(services.alerts().requests().back().title, "VelLox did not run /bin/touch");
            continue;
        }
        EXPECT_EQ(services.alerts().requests().back().title, "VelLox::E");
        EXPECT_EQ(services.alerts().requests().back().message, c.message);
    }
    EXPECT_FALSE(pwned());
}

// The parameter text is split into words the way a shell does it, with quotes grouping, but no
// shell runs it. Placeholder values go into the words without being split themselves.
TEST_F(ClientExtensionTest, RunActionsSplitLikeAShellAndKeepValuesWhole)
{
    writeRecorder("tool", "", "#!/bin/sh\n");
    // A run action starts the file itself, so it needs the execute permission as well as the "#!"
    // line.
    QFile::setPermissions(extensions + "/tool", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    select({"a;b.odt"});
    const auto extension =
        load("<title>Run</title><relevence patterns=\"*\"/><actions><a type=\"run\" application=\"~/tool\" "
             "parameters=\"-s '{server} x' &quot;{fullpath}&quot; {location} {nonce}$(touch pwned) ; "
             "{connection}\"/>"
             "</actions>");
    // The definition is told once that "{nonce}" now reaches its program as empty text, and where it is.
    services.alerts().answer({0});
    extension->invoke();
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_TRUE(services.alerts().requests()[0].message.contains("VELLOX_NONCE"))
        << services.alerts().requests()[0].message.toStdString();
    // The recorder appends, so the record is removed to leave just the arguments of the second run
    // for the checks below.
    QFile::remove(record);
    extension->invoke();
    EXPECT_EQ(services.alerts().requests().size(), 1u) << "told again";
    const QStringList lines = recorded().split('\n', Qt::SkipEmptyParts);
    // The eight words are -s, the quoted "{server} x", the document's path, its folder, "$(touch",
    // "pwned)", ";" and the connection's name. The path holds a ";" and is still one word.
    // "{nonce}" turns into nothing, so the word it stands in begins directly with "$(touch".
    ASSERT_EQ(lines.size(), 8) << recorded().toStdString();
    EXPECT_EQ(lines[0], "[-s]");
    EXPECT_EQ(lines[1], "[127.0.0.1 x]");
    EXPECT_EQ(lines[2], "[" + object(base + "a;b.odt")->path() + "]");
    EXPECT_EQ(lines[3], "[" + object(base)->path() + "]");
    // Split as words, never run: "$(touch" and "pwned)" are two plain arguments.
    EXPECT_EQ(lines[4], "[$(touch]");
    EXPECT_EQ(lines[5], "[pwned)]");
    EXPECT_EQ(lines[6], "[;]");
    EXPECT_EQ(lines[7], "[Emulator]");
    EXPECT_FALSE(pwned());
}

// A selection kept across a reconnect holds documents whose folder the new connection has not read: the
// location is still the folder the document is in, never the document itself.
TEST_F(ClientExtensionTest, RunActionLocationIsTheDocumentsFolderAfterAReconnect)
{
    writeRecorder("tool", "", "#!/bin/sh\n");
    QFile::setPermissions(extensions + "/tool", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Taken before the reconnect, because afterwards the new connection hasn't read this folder.
    const QString folder = object(base)->path();
    // Selected before setHost() on purpose: the selection has to hold objects from the earlier
    // connection for this test to mean anything.
    select({"a;b.odt"});
    gui->setHost("127.0.0.1", "Emulator", s_emulator->port(), 0, "alice", "alice", false, false, false);
    load("<title>Run</title><relevence patterns=\"*\"/><actions><a type=\"run\" application=\"~/tool\" "
         "parameters=\"{location} {fullpath}\"/></actions>")
        ->invoke();
    EXPECT_EQ(recorded().toStdString(),
              ("[" + folder + "]\n[" + controller.selection.front()->path() + "]\n").toStdString());
}

// Every placeholder is filled in one pass: a value holding a placeholder's text, or one that makes one with
// the text after it, goes in as it is.
TEST_F(ClientExtensionTest, RunActionValuesAreNeverFilledAgain)
{
    writeRecorder("tool", "", "#!/bin/sh\n");
    QFile::setPermissions(extensions + "/tool", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // "{proto" followed by "col}" yields the text "{protocol}", which must not be filled in a
    // second pass. A brace that opens no known placeholder is plain text: "{serv{connection}" with
    // the name "n" gives "{servn". Splitting still applies to the parameters themselves, so "{
    // x{connection}" gives the two words "{" and "xn".
    const struct
    {
        // The first is the connection's name, the value that "{connection}" stands for; the last
        // lists the expected arguments, one a line.
        QString connection, parameters, expected;
    } cases[] = {
        {"My {server}", "{server}:{connection}", "127.0.0.1:My {server}"},
        {"{fullpath}", "{connection}", "{fullpath}"},
        {"{location}", "{connection}", "{location}"},
        {"{protocol}", "{connection}={protocol}", "{protocol}=http"},
        {"{nonce}", "{connection}", "{nonce}"},
        {"{connection}", "{connection}", "{connection}"},
        {"{proto", "{connection}col}", "{protocol}"},
        {"{", "{{connection}", "{{"},
        {"n", "{ x{connection}", "{\nxn"},
        {"n", "{server}{connection}", "127.0.0.1n"},
        {"n", "{connection}{", "n{"},
        {"n", "{serv{connection}", "{servn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connection.toStdString() + " in " + c.parameters.toStdString());
        QFile::remove(record);
        gui->setHost("127.0.0.1", c.connection, s_emulator->port(), 0, "alice", "alice", false, false, false);
        // Selected after setHost(), so that each row works on objects of the connection whose name
        // it tests.
        select({"a;b.odt"});
        load("<title>Run</title><relevence patterns=\"*\"/><actions><a type=\"run\" application=\"~/tool\" "
             "parameters=\"" +
             c.parameters.toStdString() + "\"/></actions>")
            ->invoke();
        QStringList lines;
        for (const QString& word : c.expected.split('\n'))
            lines << "[" + word + "]";
        EXPECT_EQ(recorded().toStdString(), (lines.join('\n') + '\n').toStdString());
    }
}

// The client's own transfers behind the actions: each of two documents is downloaded, converted by a shell
// action into the invocation's work folder, and uploaded into a new folder beside it (Report_ is taken, so
// Report_1, then Report_2). A failed download ends only that document's chain.
TEST_F(ClientExtensionTest, ProcessorTransfersDownloadConvertAndUploadBesideTheDocument)
{
    // The last argument is the document's local path. The result lines are printed only if the
    // copy succeeded, so a failed conversion names no output. For "a;b.odt" the output file is
    // "a;b.pdf" in the work folder.
    writeRecorder("convert.sh", "for a in \"$@\"; do last=$a; done\n"
                                "out=\"$VELLOX_WORK_DIR/$(basename \"$last\" .odt).pdf\"\n"
                                "cp \"$last\" \"$out\" && printf '> /out/Report\\n>> %s\\n' \"$out\"\n");
    upload(base + "Report_", "taken name");
    ASSERT_TRUE(object(base + "Report_"));
    ClientExtensionProcessorTransfers real;
    const auto extension =
        load("<title>Convert</title><relevence patterns=\"*\" maxAny=\"9\" maxFiles=\"9\"/>"
             "<actions><a type=\"internal\" value=\"get\"/><a type=\"shell\" value=\"~/convert.sh\"/>"
             "<a type=\"internal\" value=\"put\"/></actions>");
    extension->setTransfers(&real);
    select({"report one.odt", "a;b.odt"});
    // Drops the requests of the uploads and lookups above, so that the list below begins with the
    // chain's own.
    s_emulator->clearRequests();
    extension->invoke();
    waitUntilIdle(extension);
    // Idle is a statement about the extension; the transfers keep their own count of what is still
    // running, and the server's state is final only when that has reached zero too.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return real.runningCount() == 0; }));
    std::vector<std::string> sent;
    for (const auto& request : s_emulator->requests())
        if (request.method == "GET" || request.method == "MKCOL" || request.method == "PUT")
            sent.push_back(request.method + " " + request.target);
    // The order shows that the chains don't overlap: the first document is downloaded, converted
    // and uploaded before the second is fetched. It also shows that the second name is chosen with
    // the first new folder in view, as Report_2 follows Report_1.
    EXPECT_EQ(sent, (std::vector<std::string>{
                        "GET " + target(base + "report one.odt"), "MKCOL " + target(base + "Report_1/"),
                        "PUT " + target(base + "Report_1/report one.pdf"), "GET " + target(base + "a;b.odt"),
                        "MKCOL " + target(base + "Report_2/"), "PUT " + target(base + "Report_2/a;b.pdf")}));
    EXPECT_EQ(recorded().count('\n'), 2) << recorded().toStdString();
    // The leading slash of base is cut off because joining an absolute path to a
    // std::filesystem::path would discard the repository part. The content is the text uploaded in
    // SetUp(), since the conversion is a plain copy.
    EXPECT_EQ(VelLox::Test::readFile(
                  (s_emulator->repository() / "tree" / base.substr(1) / "Report_1/report one.pdf").string()),
              "text");

    QFile::remove(record);
    s_emulator->clearRequests();
    VelLox::Test::Emulator::Fault refused;
    refused.method = "GET";
    // The emulator matches a fault against the decoded path.
    refused.path = base + "x&&y.odt";
    refused.times = 0;
    s_emulator->addFault(refused);
    // The refused document comes first, so that the second one's run proves the invocation went on
    // after the failure.
    select({"x&&y.odt", "$(touch pwned).odt"});
    // The refused download is told; the other document goes on to the tool.
    services.alerts().answer({0, false, {}});
    const auto alertsBefore = services.alerts().requests().size();
    extension->invoke();
    waitUntilIdle(extension);
    ASSERT_EQ(services.alerts().requests().size(), alertsBefore + 1);
    EXPECT_TRUE(services.alerts().requests().back().message.contains("x&&y.odt"))
        << services.alerts().requests().back().message.toStdString();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return real.runningCount() == 0; }));
    s_emulator->clearFaults();
    const QStringList lines = recorded().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << recorded().toStdString();
    EXPECT_TRUE(lines.front().endsWith("/$(touch pwned).odt]"));
    EXPECT_FALSE(pwned());
}

// The client's own transfers, with the tag dialog answered Cancel.
class CancellingTagTransfers : public ClientExtensionProcessorTransfers
{
public:
    // Overrides the dialog alone; check-out, check-in and the give-back are inherited and reach
    // the emulator.
    bool showMetaTagDialog(GuiActionController&, const GuiDavObjectPtr& object, const QString&,
                           const QStringList&, const QStringList&, int,
                           Properties::PropPatchProperties&) override
    {
        asked << object->baseName();
        return false;
    }
    QStringList asked;
};

TEST_F(ClientExtensionTest, CancelledTagsGiveBackOnlyTheCheckOutTheirChainMade)
{
    // The user's own check-out, made before the extension ran, stays.
    checkout(base + "x&&y.odt");
    markCheckedOut(object(base + "x&&y.odt")->davObject(), "alice");
    CancellingTagTransfers real;
    const auto extension =
        load("<title>Set status</title><relevence patterns=\"*\" maxAny=\"9\" maxFiles=\"9\"/>"
             "<actions><a type=\"internal\" value=\"checkout\"/>"
             "<a type=\"internal\" value=\"propset\"><property tag=\"vl:Kind\"/></a>"
             "<a type=\"internal\" value=\"checkin\"/></actions>");
    extension->setTransfers(&real);
    select({"a;b.odt", "x&&y.odt"});
    s_emulator->clearRequests();
    extension->invoke();
    waitUntilIdle(extension);
    // Two questions mean that both documents got as far as their tags, so the empty place of
    // x&&y.odt in the request list isn't due to a chain that never ran.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return real.runningCount() == 0 && real.asked.size() == 2; }));
    std::vector<std::string> sent;
    // Reads are left out because the client may refresh its view at any moment; what counts here
    // is the requests that change something.
    for (const auto& request : s_emulator->requests())
        if (request.method != "PROPFIND" && request.method != "GET")
            sent.push_back(request.method + " " + request.target);
    // x&&y.odt appears in neither line: it was already checked out, so its chain made no check-out
    // and has none to give back. No check-in follows for either document, because the cancel ends
    // the chain before that action.
    EXPECT_EQ(sent, (std::vector<std::string>{"CHECKOUT " + target(base + "a;b.odt"),
                                              "UNCHECKOUT " + target(base + "a;b.odt")}));
    EXPECT_EQ(checkedOutOnServer(base + "a;b.odt"), "");
    EXPECT_EQ(checkedOutOnServer(base + "x&&y.odt"), "alice");

    // Each object's chain gives back its own check-out, and the next object's chain still runs.
    transfers.confirmTags = false;
    const auto recorded = load("<title>Set status</title><relevence patterns=\"*\" maxAny=\"9\" "
                               "maxFiles=\"9\"/><actions><a type=\"internal\" value=\"checkout\"/>"
                               "<a type=\"internal\" value=\"propset\"><property tag=\"vl:Kind\"/></a>"
                               "</actions>");
    select({"a;b.odt", "report one.odt"});
    recorded->invoke();
    waitUntilIdle(recorded);
    // Two documents with three calls each. The list below also fixes their order: each undo comes
    // directly after its own cancelled dialog and before the next check-out.
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return transfers.calls.size() == 6; }));
    EXPECT_EQ(transfers.calls,
              (QStringList{"checkout a;b.odt", "propset a;b.odt vl:Kind", "undo checkout a;b.odt",
                           "checkout report one.odt", "propset report one.odt vl:Kind",
                           "undo checkout report one.odt"}));
}

// "checkout, shell (the tool edits the copy), propset, checkin" on one document, Cancel on the tags, Return on
// the changed-copy question: the give-back is skipped and answers before its call returns; the chain ends
// there and never checks in. Then the same with transfers that always answer at once, on two documents.
TEST_F(ClientExtensionTest, ACancelledChainWhoseGiveBackAnswersAtOnceEndsWithoutCheckingIn)
{
    // Appends to the local copy, which makes it differ from what was checked out. That difference
    // is what brings up the question when the check-out is to be given back.
    write("edit.sh", "for a in \"$@\"; do last=$a; done\nprintf 'edited' >> \"$last\"\n");
    const std::string chain =
        "<title>Set status</title><relevence patterns=\"*\" maxAny=\"9\" maxFiles=\"9\"/>"
        "<actions><a type=\"internal\" value=\"checkout\"/><a type=\"shell\" value=\"~/edit.sh\"/>"
        "<a type=\"internal\" value=\"propset\"><property tag=\"vl:Kind\"/></a>"
        "<a type=\"internal\" value=\"checkin\"/></actions>";
    CancellingTagTransfers real;
    const auto extension = load(chain);
    extension->setTransfers(&real);
    select({"a;b.odt"});
    s_emulator->clearRequests();
    // "Skip Document", the question's Return.
    services.alerts().answer({1, false, {}});
    extension->invoke();
    waitUntilIdle(extension);
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return real.runningCount() == 0 && real.asked.size() == 1; }));
    // Runs whatever is still queued on the main thread, so that a check-in started late would show
    // up in the requests below.
    QApplication::processEvents();
    ASSERT_FALSE(services.alerts().requests().empty());
    // Ties the queued answer to its meaning: button 1 was pressed, and this is its text.
    EXPECT_EQ(services.alerts().requests().back().buttons.value(1), "Skip Document");
    std::vector<std::string> sent;
    for (const auto& request : s_emulator->requests())
        if (request.method != "PROPFIND" && request.method != "GET")
            sent.push_back(request.method + " " + request.target);
    // Neither an undo nor a check-in follows. The edited copy and the server's lock stay together,
    // so the user's change isn't lost.
    EXPECT_EQ(sent, (std::vector<std::string>{"CHECKOUT " + target(base + "a;b.odt")}));
    EXPECT_EQ(checkedOutOnServer(base + "a;b.odt"), "alice") << "the skipped give-back keeps the check-out";

    transfers.confirmTags = false;
    // Completions now arrive inside the calls that start the transfers. An extension that moved on
    // both in the completion and after the call returned would run an action twice or skip one.
    transfers.answerAtOnce = true;
    const auto atOnce = load(chain);
    select({"report one.odt", "x&&y.odt"});
    atOnce->invoke();
    waitUntilIdle(atOnce);
    // The shell action between check-out and propset is not a transfer and so leaves no entry. The
    // check-in is missing for both documents, as the cancelled tags end each chain.
    EXPECT_EQ(transfers.calls,
              (QStringList{"checkout report one.odt", "propset report one.odt vl:Kind",
                           "undo checkout report one.odt", "checkout x&&y.odt", "propset x&&y.odt vl:Kind",
                           "undo checkout x&&y.odt"}));
    // Every internal action, each answering at once, runs once per object and in order.
    transfers.calls.clear();
    transfers.confirmTags = true;
    const auto all = load("<title>All</title><relevence patterns=\"*\" maxAny=\"9\" maxFiles=\"9\"/>"
                          "<actions><a type=\"internal\" value=\"get\"/>"
                          "<a type=\"internal\" value=\"checkout\"/>"
                          "<a type=\"internal\" value=\"propset\"><property tag=\"vl:Kind\"/></a>"
                          "<a type=\"internal\" value=\"checkin\"/></actions>");
    select({"report one.odt", "x&&y.odt"});
    all->invoke();
    waitUntilIdle(all);
    // Four actions on two documents give eight entries, and the exact comparison catches a
    // repeated, missing or reordered one.
    EXPECT_EQ(transfers.calls,
              (QStringList{"get report one.odt Download Files (1 of 2)", "checkout report one.odt",
                           "propset report one.odt vl:Kind", "checkin report one.odt",
                           "get x&&y.odt Download Files (2 of 2)", "checkout x&&y.odt",
                           "propset x&&y.odt vl:Kind", "checkin x&&y.odt"}));
}

// A refused check-in is told in the user's words: which add-in, which document, what the server refused;
// never the protocol's own text.
TEST_F(ClientExtensionTest, ARefusedCheckinNamesTheAddInTheDocumentAndTheRefusal)
{
    ClientExtensionProcessorTransfers real;
    const auto extension =
        load("<title>Set status</title><relevence patterns=\"*\" maxAny=\"1\" maxFiles=\"1\"/>"
             "<actions><a type=\"internal\" value=\"checkout\"/><a type=\"internal\" value=\"checkin\"/>"
             "</actions>");
    extension->setTransfers(&real);
    select({"report one.odt"});
    VelLox::Test::Emulator::Fault refused;
    // The refusal is placed on the property change that belongs to the check-in, so the check-out
    // before it still succeeds and the chain fails at its second action.
    refused.method = "PROPPATCH";
    refused.path = base + "report one.odt";
    refused.status = 403;
    refused.times = 0;
    s_emulator->addFault(refused);
    // More answers are queued than the test insists on; it requires at least one alert and looks
    // closely at the last.
    for (int i = 0; i < 4; ++i)
        services.alerts().answer({0, false, {}});
    const auto alertsBefore = services.alerts().requests().size();
    extension->invoke();
    waitUntilIdle(extension);
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return real.runningCount() == 0; }));
    s_emulator->clearFaults();
    ASSERT_GT(services.alerts().requests().size(), alertsBefore);
    const auto& told = services.alerts().requests().back();
    // Title and message are joined, so the test fixes the wording and its order but not which of
    // the two carries which part.
    const QString said = told.title + QLatin1Char('\n') + told.message;
    const qsizetype who = said.indexOf(QString::fromUtf8("The add-in \u201cSet status\u201d could not check in "
                                                         "\u201creport one.odt\u201d."));
    const qsizetype why = said.indexOf("The server refused to change the tags: you do not have permission.");
    EXPECT_GE(who, 0) << said.toStdString();
    // A text that isn't found has index -1, so together with the check before it this proves that
    // the reason is there and that it stands after the add-in and the document.
    EXPECT_GT(why, who) << said.toStdString();
    // Goes over every alert raised since the invocation and not just the last, because the
    // protocol's text must not appear in an earlier one either.
    for (std::size_t i = alertsBefore; i < services.alerts().requests().size(); ++i)
        EXPECT_FALSE((services.alerts().requests()[i].title + services.alerts().requests()[i].message)
                         .contains("MULTI_STATUS"));
}

// Zips made by Python's zipfile: a tool, and three hostile archives.
void makeZip(const QString& zip, const QString& script)
{
    QProcess python;
    // With "-c" the program text takes the place of argv[0], so the archive's path is argv[1].
    // Passing it as an argument avoids quoting it inside the Python text.
    python.start("python3",
                 {"-c", "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n" + script, zip});
    ASSERT_TRUE(python.waitForFinished());
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

TEST_F(ClientExtensionTest, ZippedToolsUnpackPrivatelyAndHostileEntriesAreRefused)
{
    // The upper 16 bits of external_attr hold the Unix mode. 0o104755 is a regular file with the
    // set-user-id bit and permissions 755, so the archive asks for a bit that unpacking has to
    // drop while it keeps the execute permission.
    makeZip(extensions + "/Tool.zip",
            "i = zipfile.ZipInfo('Tool.app/Contents/MacOS/Tool'); i.external_attr = (0o104755 << 16)\n"
            "z.writestr(i, 'echo ran >> \"" +
                record + "\"\\n')\n");
    const auto folder = ToolArchive::unpack(extensions + "/Tool.zip");
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->startsWith(ToolArchive::toolsFolder() + "/"));
    // In Qt's permission flags 0x0070 covers the group and 0x0007 everyone else, so the mask tests
    // that neither has any access to the folder.
    EXPECT_EQ(QFileInfo(*folder).permissions() & 0x0077, 0) << "private";
    const QFileInfo tool(*folder + "/Tool.app/Contents/MacOS/Tool");
    EXPECT_TRUE(tool.isExecutable());
    EXPECT_EQ(std::filesystem::status(tool.filePath().toStdString()).permissions() &
                  (std::filesystem::perms::set_uid | std::filesystem::perms::set_gid),
              std::filesystem::perms::none);

    // One entry climbs out with "..", one has an absolute path and one is a symbolic link: mode
    // 0o120777 marks the link, and the entry's content, "/etc", is its target.
    const struct
    {
        const char* name;
        QString script;
    } hostile[] = {
        {"slip", "z.writestr('../../evil', 'x')\n"},
        {"absolute", "z.writestr('/tmp/evil', 'x')\n"},
        {"link",
         "i = zipfile.ZipInfo('Tool.app/l'); i.external_attr = (0o120777 << 16)\nz.writestr(i, '/etc')\n"},
    };
    for (const auto& c : hostile) {
        const QString zip = extensions + "/" + c.name + ".zip";
        makeZip(zip, c.script);
        EXPECT_FALSE(ToolArchive::unpack(zip)) << c.name;
    }
    // An archive unpacks into a folder of its own below the tools folder, so "../../evil" taken
    // literally would end up right beside the tools folder, where this looks.
    EXPECT_FALSE(QFileInfo::exists(ToolArchive::toolsFolder() + "/../evil"));

    services.alerts().answer({0});
    // The application is named without ".app" if its archive is to be found: "~/Big" in the test
    // further down leads to Big.zip, while "~/Tool.app" doesn't lead to Tool.zip and is told as
    // missing.
    load("<title>Z</title><actions><a type=\"run\" application=\"~/Tool.app\"/></actions>")->invoke();
    EXPECT_EQ(services.alerts().requests().back().message, "Missing shell:~/Tool.app");
}

// Watches for the busy dialog as it is shown and acts at its bar's first step: the unpacking is then under
// way on its own thread while the main thread serves the step.
class BusyDialogWatch : public QObject
{
public:
    // Called once for each count that starts at zero, from inside the invocation that shows the
    // dialog. It may press buttons of the dialog or invoke the extension again.
    std::function<void(QWidget* dialog)> onFirstStep;
    // Counts the bar's changes to a value above zero. Setting it back to zero arms onFirstStep for
    // another run.
    int steps = 0;

protected:
    // Installed on the application, so it sees the events of every object and picks out the dialog
    // by its object name. It returns false to let each event go on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && dialog && dialog->objectName() == "serverProgramBusyDialog") {
            auto* bar = dialog->findChild<QProgressBar*>("busyProgress");
            QObject::connect(bar, &QProgressBar::valueChanged, this, [this, dialog](int value) {
                // The order of the conditions matters: a reset of the bar to zero is not counted,
                // and the counter rises even if no handler is set.
                if (value > 0 && steps++ == 0 && onFirstStep)
                    onFirstStep(dialog);
            });
        }
        return false;
    }
};

TEST_F(ClientExtensionTest, LargeToolArchiveUnpacksUnderTheBusyDialogAndCancelLeavesNothing)
{
    // A tool beside 32 entries of 2 MB each, deflated.
    makeZip(extensions + "/Big.zip",
            "z.compression = zipfile.ZIP_DEFLATED\n"
            "i = zipfile.ZipInfo('Big.app/Contents/MacOS/Big'); i.external_attr = (0o100755 << 16)\n"
            "i.compress_type = zipfile.ZIP_DEFLATED\n"
            "z.writestr(i, '#!/bin/sh\\necho ran >> \"" +
                record +
                "\"\\n')\n"
                "for n in range(32): z.writestr('Big.app/Contents/Resources/blob%d' % n, bytes(2 << 20))\n");
    const QDir tools(ToolArchive::toolsFolder());
    const auto toolFolders = [&] { return tools.entryList(QDir::Dirs | QDir::NoDotAndDotDot); };
    // The tools folder can already hold tools unpacked earlier, so the checks compare with this
    // list instead of expecting an empty folder.
    const QStringList before = toolFolders();
    QWidget window;
    window.resize(500, 300);
    window.show();
    controller.window = &window;
    auto extension = load("<title>Big</title><actions><a type=\"run\" application=\"~/Big\"/></actions>");
    const auto alertsBefore = services.alerts().requests().size();

    BusyDialogWatch watch;
    qApp->installEventFilter(&watch);
    bool halfUnpacked = false;
    // Runs while invoke() is still on the stack. A new folder must already exist at this point, or
    // the later check that nothing stays behind would prove nothing.
    watch.onFirstStep = [&](QWidget* dialog) {
        halfUnpacked = toolFolders().size() > before.size();
        VelLox::Test::grabToPng(dialog, "toolArchiveBusyDialog");
        dialog->findChild<QPushButton*>("cancelButton")->click();
    };
    extension->invoke();
    EXPECT_EQ(watch.steps, 1) << "stopped at the step Cancel was pressed in";
    EXPECT_TRUE(halfUnpacked);
    EXPECT_EQ(toolFolders(), before) << "nothing half-unpacked stays";
    EXPECT_EQ(services.alerts().requests().size(), alertsBefore) << "a cancel is no error";
    // The cancel also ends the action: the tool is not started from whatever had been unpacked so
    // far.
    EXPECT_FALSE(QFileInfo::exists(record));

    // Unpacked whole the next time; a second invocation while the first waits is refused.
    watch.steps = 0;
    // A second invocation from within the first. It must change nothing: the steps stay at 33, the
    // tool records one run, one folder is added and no alert is raised.
    watch.onFirstStep = [&](QWidget*) { extension->invoke(); };
    extension->invoke();
    qApp->removeEventFilter(&watch);
    EXPECT_EQ(watch.steps, 33);
    EXPECT_EQ(recorded(), "ran\n");
    const QStringList after = toolFolders();
    ASSERT_EQ(after.size(), before.size() + 1);
    QStringList made;
    for (const QString& name : after)
        if (!before.contains(name))
            made << name;
    ASSERT_EQ(made.size(), 1);
    // QDir::count() includes "." and "..", so two are taken off to leave the 32 blobs.
    EXPECT_EQ(QDir(tools.filePath(made.front()) + "/Big.app/Contents/Resources").count() - 2, 32u);
    EXPECT_EQ(services.alerts().requests().size(), alertsBefore);
    // The window is local to this test and is destroyed before the fixture's controller, which
    // must not be left pointing at it.
    controller.window = nullptr;
}

} // namespace
} // namespace VelLox::Gui
