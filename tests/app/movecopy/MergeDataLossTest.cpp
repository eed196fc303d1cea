#include "../commands/CommandSession.h"
#include "MergeVariants.h"

#include "app/commands/CommandSupport.h"
#include "app/movecopy/MergeProcessors.h"
#include "app/movecopy/MoveCopyInvoker.h"
#include "davclient/client/ClientCHECKIN.h"
#include "davclient/client/ClientCOPY.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/CompositeMonitoredTask.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <filesystem>
#include <set>

namespace VelLox::Gui {
namespace {

using Test::CommandSession;

using MergeTesting::Variant;

const char* titleOf(Variant variant)
{
    switch (variant) {
    case Variant::Move:
        return "Move files";
    case Variant::DeepCopy:
        return "Copy files with history";
    default:
        return "Copy latest version of files";
    }
}

// Merges where something could be lost: names that differ only in letter case, a cancelled large copy, a
// server without COMBINE, the user's own edited check-out as the target. Each checks the server's tree and
// version lists afterwards, not only what the client says.
class MergeDataLossTest : public CommandSession
{
protected:
    // Starts the merge of the sources into the destination and waits, serving events, until the run ended.
    std::shared_ptr<MergeProcessorBase> merge(Variant variant, const std::vector<std::string>& sources,
                                              const std::string& destination)
    {
        auto processor = MergeTesting::makeMergeProcessor(variant, *gui);
        processor->setProgressWindow(CommandSupport::progressSheet(&controller), false);
        completions = 0;
        processor->setOnCompleteBlock([this](TaskProcessor&) { ++completions; });
        QList<GuiDavObjectPtr> objects;
        for (const auto& path : sources)
            objects << read(path);
        processor->startWithObjects(objects, read(destination)->asCollection());
        EXPECT_TRUE(VelLox::Test::waitUntil([this] { return completions > 0; }, std::chrono::seconds(60)));
        settle();
        return processor;
    }
    // Drops the source on the destination with a fixed method, as a paste does, and waits for the run.
    std::shared_ptr<MoveCopyInvoker> drop(MoveCopyMethod method, const std::string& source,
                                          const std::string& destination)
    {
        auto invoker = MoveCopyInvoker::runWithController(&controller, {read(source)},
                                                          read(destination)->asCollection(), method);
        EXPECT_TRUE(VelLox::Test::waitUntil(
            [&invoker] {
                const auto& processor = invoker->processor();
                return processor && (processor->isComplete() || processor->wasCancelled());
            },
            std::chrono::seconds(60)));
        settle();
        VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
        settle();
        return invoker;
    }

    // The server's record of an object.
    static QJsonObject stateOf(const std::string& path)
    {
        QFile file(QString::fromStdString((s_emulator->repository() / "state.json").string()));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll())
            .object()
            .value("objects")
            .toObject()
            .value(QString::fromStdString(path.substr(1)))
            .toObject();
    }
    // The version list on the server: each version's size and date, in order.
    static std::vector<std::string> versionsOf(const std::string& path)
    {
        std::vector<std::string> list;
        for (const auto& version : stateOf(path).value("versions").toArray()) {
            const auto entry = version.toObject();
            list.push_back(QString::number(entry.value("size").toInteger()).toStdString() + "@" +
                           QString::number(entry.value("modified").toDouble(), 'f', 6).toStdString());
        }
        return list;
    }
    static std::string content(const std::string& path)
    {
        return VelLox::Test::readFile((s_emulator->repository() / "tree" / path.substr(1)).string());
    }
    // The names in a server folder.
    static std::set<std::string> namesOnServer(const std::string& path)
    {
        std::set<std::string> names;
        for (const auto& entry :
             std::filesystem::directory_iterator(s_emulator->repository() / "tree" / path.substr(1)))
            names.insert(entry.path().filename().string());
        return names;
    }
    // A new version of a document on the server, with this content.
    void addVersion(const std::string& path, const std::string& text)
    {
        checkout(path);
        upload(path, text, false);
        DavClient::ClientCHECKIN::send(connection, url(path));
    }
    // A copy with history made on the server, outside the client's cache.
    void copyWithHistory(const std::string& from, const std::string& to)
    {
        DavClient::ClientCOPY::sendDeepCopy(connection, url(from), url(to));
    }
    static std::vector<VelLox::Test::Emulator::Request> requestsOf(const std::string& method)
    {
        std::vector<VelLox::Test::Emulator::Request> list;
        for (const auto& request : s_emulator->requests())
            if (request.method == method)
                list.push_back(request);
        return list;
    }
    // Position of the request in the log, or the log's size.
    static std::size_t indexOf(const std::string& method, const std::string& target)
    {
        const auto requests = s_emulator->requests();
        for (std::size_t i = 0; i < requests.size(); ++i)
            if (requests[i].method == method && requests[i].target == target)
                return i;
        return requests.size();
    }
    static std::size_t lastIndexOf(const std::string& method, const std::string& target)
    {
        const auto requests = s_emulator->requests();
        std::size_t found = requests.size();
        for (std::size_t i = 0; i < requests.size(); ++i)
            if (requests[i].method == method && requests[i].target == target)
                found = i;
        return found;
    }
    std::vector<Platform::AlertRequest> askedSince(std::size_t before)
    {
        return {alerts().requests().begin() + std::ptrdiff_t(before), alerts().requests().end()};
    }
    void nextCase()
    {
        base += "n/";
        mkcol(base);
        s_emulator->clearRequests();
    }

    int completions = 0;
};

// Report.pdf dropped on a folder holding report.pdf: the client does not tell names apart by letter case, so
// report.pdf is its namesake and the drop is a merge. Equal, the move removes the source only after both
// version lists were read and compared, the copy with history does nothing. Different, the server keeps
// names as written, so the combine sent to the source's spelling is refused (409): the question, and both
// documents keep every version. The latest-version merge addresses the target by its own name and adds
// one version to it. What will be done is asked before anything is sent, naming report.pdf.
TEST_F(MergeDataLossTest, DocumentNamesDifferingInLetterCase)
{
    struct Case
    {
        MoveCopyMethod method;
        Variant variant;
        bool equal;
    };
    const Case cases[] = {
        {MoveCopyMethod::Move, Variant::Move, true},
        {MoveCopyMethod::DeepCopy, Variant::DeepCopy, true},
        {MoveCopyMethod::Move, Variant::Move, false},
        {MoveCopyMethod::DeepCopy, Variant::DeepCopy, false},
        {MoveCopyMethod::ShallowCopy, Variant::ShallowCopy, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(titleOf(c.variant)) + (c.equal ? " equal" : " different"));
        mkcol(base + "to/");
        upload(base + "Report.pdf", "mine");
        addVersion(base + "Report.pdf", "mine, second");
        if (c.equal) {
            copyWithHistory(base + "Report.pdf", base + "to/report.pdf");
        } else {
            upload(base + "to/report.pdf", "theirs");
            addVersion(base + "to/report.pdf", "theirs, second");
        }
        const auto sourceVersions = versionsOf(base + "Report.pdf");
        const auto targetVersions = versionsOf(base + "to/report.pdf");
        ASSERT_EQ(sourceVersions.size(), 2u);
        s_emulator->clearRequests();
        const std::size_t before = alerts().requests().size();
        const bool refused = !c.equal && c.variant != Variant::ShallowCopy;
        alerts().answer(press(0)); // "Merge", after what will become of Report.pdf
        if (refused) {
            alerts().answer(press(1)); // "Continue and ignore this file"
            alerts().answer(press(0)); // the log summary
        }
        auto invoker = drop(c.method, base + "Report.pdf", base + "to/");
        EXPECT_TRUE(invoker->needsMerge());
        EXPECT_TRUE(sheet.titles.contains(titleOf(c.variant))) << sheet.titles.join(",").toStdString();
        const auto asked = askedSince(before);
        const auto sent = changes();
        // The target keeps its name and its history; no second document of the other spelling appears.
        EXPECT_EQ(namesOnServer(base + "to/"), std::set<std::string>({"report.pdf"}));
        // Asked before anything is sent, naming report.pdf.
        QString outcome = "\"Report.pdf\" is already in \"to\" as \"report.pdf\": its versions will be added "
                          "to the history of the document there.";
        if (c.equal && c.variant == Variant::Move)
            outcome = "\"Report.pdf\" is the same as \"report.pdf\" in \"to\": it will be removed from where "
                      "it is.";
        else if (c.equal)
            outcome = "\"Report.pdf\" is the same as \"report.pdf\" in \"to\": nothing will be copied.";
        else if (c.variant == Variant::Move)
            outcome = "\"Report.pdf\" is already in \"to\" as \"report.pdf\": its versions will be added to "
                      "the history of the document there, and it will be removed from where it is.";
        else if (c.variant == Variant::ShallowCopy)
            outcome = "\"Report.pdf\" is already in \"to\" as \"report.pdf\": its latest version will be "
                      "added to the document there as a new version.";
        ASSERT_EQ(asked.size(), refused ? 3u : 1u);
        MergeTesting::expectMergeQuestion(asked[0], c.variant == Variant::Move);
        EXPECT_EQ(asked[0].title, titleOf(c.variant));
        EXPECT_EQ(asked[0].message, outcome);
        if (c.equal) {
            EXPECT_EQ(versionsOf(base + "to/report.pdf"), targetVersions);
            if (c.variant == Variant::Move) {
                EXPECT_EQ(sent, std::vector<std::string>({"DELETE " + served("Report.pdf")}));
                const auto removed = indexOf("DELETE", served("Report.pdf"));
                EXPECT_LT(lastIndexOf("REPORT", served("Report.pdf")), removed);
                EXPECT_LT(lastIndexOf("REPORT", served("to/report.pdf")), removed);
                EXPECT_FALSE(exists(base + "Report.pdf"));
            } else {
                EXPECT_TRUE(sent.empty());
                EXPECT_EQ(versionsOf(base + "Report.pdf"), sourceVersions);
            }
        } else if (refused) {
            const auto combines = requestsOf("COMBINE");
            ASSERT_EQ(combines.size(), 1u);
            EXPECT_EQ(combines[0].target, served("Report.pdf"));
            EXPECT_TRUE(combines[0].header("Destination").ends_with(served("to/Report.pdf")))
                << combines[0].header("Destination");
            EXPECT_EQ(combines[0].status, 409);
            EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                                    [](const std::string& line) { return line.starts_with("DELETE"); }),
                      0);
            EXPECT_EQ(asked[1].title, QStringLiteral("Warning: %1").arg(titleOf(c.variant)));
            EXPECT_EQ(asked[2].title, QStringLiteral("Finished %1").arg(titleOf(c.variant)));
            EXPECT_EQ(versionsOf(base + "Report.pdf"), sourceVersions);
            EXPECT_EQ(versionsOf(base + "to/report.pdf"), targetVersions);
            EXPECT_EQ(content(base + "Report.pdf"), "mine, second");
            EXPECT_EQ(content(base + "to/report.pdf"), "theirs, second");
        } else {
            EXPECT_EQ(sent, std::vector<std::string>({"CHECKOUT " + served("to/report.pdf"),
                                                      "COPY " + served("Report.pdf"),
                                                      "CHECKIN " + served("to/report.pdf")}));
            EXPECT_TRUE(requestsOf("COPY").front().header("Destination").ends_with(served("to/report.pdf")));
            const auto after = versionsOf(base + "to/report.pdf");
            ASSERT_EQ(after.size(), targetVersions.size() + 1);
            EXPECT_TRUE(std::equal(targetVersions.begin(), targetVersions.end(), after.begin()));
            EXPECT_EQ(content(base + "to/report.pdf"), "mine, second");
            EXPECT_EQ(versionsOf(base + "Report.pdf"), sourceVersions);
            EXPECT_EQ(checkedOutOnServer(base + "to/report.pdf"), "");
        }
        if (c.variant != Variant::Move || !c.equal) {
            EXPECT_EQ(content(base + "Report.pdf"), "mine, second");
        }
        nextCase();
    }
}

// Letter case beyond ASCII: Äpfel.pdf finds äpfel.pdf as its namesake, as the drop's own check does, and
// the latest version goes into the document there instead of beside it.
TEST_F(MergeDataLossTest, NamesDifferingInTheCaseOfANonAsciiLetterAreNamesakes)
{
    // Server paths are written encoded; the repository holds the names as they are.
    const std::string source = "%C3%84pfel.pdf";
    const std::string namesake = "%C3%A4pfel.pdf";
    const std::string stored = "to/\u00e4pfel.pdf";
    mkcol(base + "to/");
    upload(base + source, "mine");
    upload(base + "to/" + namesake, "theirs");
    const auto targetVersions = versionsOf(base + stored);
    ASSERT_FALSE(targetVersions.empty());
    s_emulator->clearRequests();
    alerts().answer(press(0)); // "Merge"
    auto invoker = drop(MoveCopyMethod::ShallowCopy, base + source, base + "to/");
    EXPECT_TRUE(invoker->needsMerge());
    EXPECT_EQ(namesOnServer(base + "to/"), std::set<std::string>({"\u00e4pfel.pdf"}));
    EXPECT_EQ(versionsOf(base + stored).size(), targetVersions.size() + 1);
    EXPECT_EQ(content(base + stored), "mine");
}

// A merge cancelled while it is still planned sends nothing, and the run and its invoker let go of each
// other.
TEST_F(MergeDataLossTest, AMergeCancelledWhilePlannedLetsGoOfItsInvoker)
{
    mkcol(base + "to/");
    upload(base + "Report.pdf", "mine");
    upload(base + "to/report.pdf", "theirs");
    const GuiDavObjectPtr source = read(base + "Report.pdf");
    const GuiDavFolderPtr destination = read(base + "to/")->asCollection();
    s_emulator->clearRequests();
    std::weak_ptr<MoveCopyInvoker> invoker;
    std::weak_ptr<TaskProcessor> run;
    {
        auto started =
            MoveCopyInvoker::runWithController(&controller, {source}, destination, MoveCopyMethod::Move);
        ASSERT_TRUE(started->needsMerge());
        ASSERT_TRUE(started->processor());
        // Before the planning's end reaches the main thread.
        started->processor()->cancelTask();
        invoker = started;
        run = started->processor();
    }
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return invoker.expired() && run.expired(); }));
    settle();
    EXPECT_TRUE(changes().empty());
}

// Folder Docs dropped on a folder holding docs: merged into docs, never beside it as a second folder. Equal
// throughout, the move removes Docs in one task; otherwise the differing document is combined into (or,
// latest version only, checked in to) docs' namesake and the new one lands in docs.
TEST_F(MergeDataLossTest, FolderNamesDifferingInLetterCase)
{
    struct Case
    {
        Variant variant;
        bool equal;
    };
    const Case cases[] = {
        {Variant::Move, true},      {Variant::DeepCopy, true},     {Variant::Move, false},
        {Variant::DeepCopy, false}, {Variant::ShallowCopy, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(titleOf(c.variant)) + (c.equal ? " equal" : " different"));
        mkcol(base + "to/");
        mkcol(base + "Docs/");
        upload(base + "Docs/same.txt", "same");
        if (!c.equal)
            upload(base + "Docs/diff.txt", "mine");
        copyWithHistory(base + "Docs/", base + "to/docs/");
        if (!c.equal) {
            addVersion(base + "to/docs/diff.txt", "theirs");
            upload(base + "Docs/new.txt", "new");
        }
        const auto diffSource = c.equal ? std::vector<std::string>() : versionsOf(base + "Docs/diff.txt");
        const auto diffTarget = c.equal ? std::vector<std::string>() : versionsOf(base + "to/docs/diff.txt");
        s_emulator->clearRequests();
        const std::size_t before = alerts().requests().size();
        alerts().answer(press(0)); // "Merge"
        auto processor = merge(c.variant, {base + "Docs/"}, base + "to/");
        EXPECT_TRUE(processor->isComplete());
        EXPECT_EQ(completions, 1);
        // Asked once, before the run, naming the namesake as it is spelt.
        const auto asked = askedSince(before);
        ASSERT_EQ(asked.size(), 1u);
        QString note = c.equal ? "\"Docs\" is already in \"to\" as \"docs\": the two folders will be merged. Of "
                                 "what it holds, 1 document is the same as its namesake."
                               : "\"Docs\" is already in \"to\" as \"docs\": the two folders will be merged. Of "
                                 "what it holds, 1 item is new there, 1 document differs from its namesake there "
                                 "and 1 document is the same as its namesake.";
        if (c.variant == Variant::Move)
            note += " Everything moved or merged, and every document the same as its namesake, is removed from "
                    "\"Docs\", and \"Docs\" itself once nothing is left in it.";
        // The latest-version rule compares dates to the second: same.txt and its copy may differ there.
        if (c.variant == Variant::ShallowCopy)
            EXPECT_TRUE(asked[0].message == note ||
                        asked[0].message == "\"Docs\" is already in \"to\" as \"docs\": the two folders will be "
                                            "merged. Of what it holds, 1 item is new there and 2 documents differ "
                                            "from their namesakes there.")
                << asked[0].message.toStdString();
        else
            EXPECT_EQ(asked[0].message, note);
        EXPECT_EQ(namesOnServer(base + "to/"), std::set<std::string>({"docs"}));
        const auto sent = changes();
        if (c.equal) {
            if (c.variant == Variant::Move) {
                EXPECT_EQ(sent, std::vector<std::string>({"DELETE " + served("Docs/")}));
                EXPECT_FALSE(exists(base + "Docs/"));
            } else {
                EXPECT_TRUE(sent.empty());
            }
            EXPECT_EQ(namesOnServer(base + "to/docs/"), std::set<std::string>({"same.txt"}));
        } else {
            EXPECT_EQ(namesOnServer(base + "to/docs/"),
                      std::set<std::string>({"diff.txt", "new.txt", "same.txt"}));
            const auto merged = versionsOf(base + "to/docs/diff.txt");
            ASSERT_GT(merged.size(), diffTarget.size());
            EXPECT_TRUE(std::equal(diffTarget.begin(), diffTarget.end(), merged.begin()));
            EXPECT_EQ(merged.size(),
                      diffTarget.size() + (c.variant == Variant::ShallowCopy ? 1 : diffSource.size()));
            EXPECT_EQ(content(base + "to/docs/diff.txt"), "mine");
            if (c.variant == Variant::Move) {
                ASSERT_EQ(requestsOf("COMBINE").size(), 1u);
                EXPECT_EQ(requestsOf("COMBINE").front().target, served("Docs/diff.txt"));
                EXPECT_TRUE(requestsOf("COMBINE")
                                .front()
                                .header("Destination")
                                .ends_with(served("to/docs/diff.txt")));
                EXPECT_FALSE(exists(base + "Docs/"));
            } else {
                EXPECT_EQ(namesOnServer(base + "Docs/"),
                          std::set<std::string>({"diff.txt", "new.txt", "same.txt"}));
                EXPECT_EQ(versionsOf(base + "Docs/diff.txt"), diffSource);
            }
        }
        nextCase();
    }
}

// A copy with history of a large folder as a merge, cancelled after ten copies while the eleventh is held up
// by the server, which makes that copy all the same: the run ends once, as cancelled, with no error alert
// and no summary; the source keeps everything; the destination read again shows what the server made,
// each copy whole.
TEST_F(MergeDataLossTest, CancelledLargeMergeCopy)
{
    constexpr int count = 200;
    mkcol(base + "src/");
    mkcol(base + "src/A/");
    mkcol(base + "dst/");
    mkcol(base + "dst/A/");
    for (int i = 0; i < count; ++i)
        upload(base + "src/A/d" + std::to_string(1000 + i) + ".txt", "document " + std::to_string(i));
    const std::string held = base + "dst/A/d1010.txt";
    s_emulator->addFault(fault("stall", "VERSION-CONTROL", target(held), 0, 3));
    s_emulator->clearRequests();
    sheet.errors.clear();
    const std::size_t before = alerts().requests().size();
    alerts().answer(press(0)); // "Merge"

    auto processor = MergeTesting::makeMergeProcessor(Variant::DeepCopy, *gui);
    processor->setProgressWindow(CommandSupport::progressSheet(&controller), false);
    completions = 0;
    processor->setOnCompleteBlock([this](TaskProcessor&) { ++completions; });
    processor->startWithObjects({read(base + "src/A/")}, read(base + "dst/")->asCollection());
    const auto copied = [this](const std::string& path) {
        for (const auto& request : requestsOf("VERSION-CONTROL"))
            if (request.target == target(path) && request.status / 100 == 2)
                return true;
        return false;
    };
    ASSERT_TRUE(
        VelLox::Test::waitUntil([&] { return copied(base + "dst/A/d1009.txt"); }, std::chrono::seconds(120)));
    processor->cancelTask();
    ASSERT_TRUE(VelLox::Test::waitUntil([this] { return completions > 0; }, std::chrono::seconds(60)));
    settle();
    // The held copy, if its task had begun, is finished by the server after the hold.
    bool heldBegun = false;
    for (const auto& task :
         std::dynamic_pointer_cast<DavClient::CompositeMonitoredTask>(processor->taskList())->getTasks())
        if (task->getDescription() == "Copying d1010.txt")
            heldBegun = task->isStarted();
    if (heldBegun)
        VelLox::Test::waitUntil([&] { return copied(held); }, std::chrono::seconds(60));
    settle();
    s_emulator->clearFaults();

    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(processor->isComplete());
    EXPECT_TRUE(processor->wasCancelled());
    EXPECT_TRUE(sheet.errors.isEmpty()) << sheet.errors.join("|").toStdString();
    // Only the question before the run.
    EXPECT_EQ(askedSince(before).size(), 1u);
    // The source untouched.
    EXPECT_EQ(namesOnServer(base + "src/A/").size(), std::size_t(count));
    for (const auto& line : changes())
        EXPECT_FALSE(line.starts_with("DELETE") || line.starts_with("MOVE") || line.starts_with("COMBINE"))
            << line;
    // What the server made, each whole with its history.
    const auto made = namesOnServer(base + "dst/A/");
    EXPECT_GE(made.size(), 10u);
    EXPECT_LT(made.size(), std::size_t(count));
    for (const auto& name : made) {
        EXPECT_EQ(content(base + "dst/A/" + name), content(base + "src/A/" + name)) << name;
        EXPECT_EQ(versionsOf(base + "dst/A/" + name).size(), 1u) << name;
    }
    // The destination read again shows exactly that: no copy left half-known in the cache.
    const auto destination = read(base + "dst/A/");
    gui->forceChildUpdate(destination);
    settle();
    std::set<std::string> listed;
    for (const auto& child : destination->asCollection()->davFolder()->getChildren())
        listed.insert(child->getBaseFilename());
    EXPECT_EQ(listed, made);
}

// The user's own check-out with an edited working copy as the merge target: the working copy stays byte for
// byte, the document stays checked out to the user, the merged versions join its history.
TEST_F(MergeDataLossTest, OwnEditedCheckoutKeepsItsWorkingCopy)
{
    for (Variant variant : {Variant::Move, Variant::DeepCopy, Variant::ShallowCopy}) {
        SCOPED_TRACE(titleOf(variant));
        mkcol(base + "src/");
        mkcol(base + "src/A/");
        mkcol(base + "dst/");
        upload(base + "src/A/diff.txt", "one");
        copyWithHistory(base + "src/A/", base + "dst/A/");
        addVersion(base + "dst/A/diff.txt", "two, longer");
        checkout(base + "dst/A/diff.txt");
        const auto target = read(base + "dst/A/diff.txt");
        gui->forceChildUpdate(read(base + "dst/A/"));
        settle();
        ASSERT_TRUE(target->davObject()->isCheckedOut());
        const QString workingCopy = gui->localPathOfDavObject(target);
        QDir().mkpath(QFileInfo(workingCopy).path());
        const QByteArray edited("edited locally\n\0binary\xff", 24);
        {
            QFile file(workingCopy);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(edited);
        }
        const auto sourceVersions = versionsOf(base + "src/A/diff.txt");
        const auto targetVersions = versionsOf(base + "dst/A/diff.txt");
        const std::size_t before = alerts().requests().size();
        const bool latest = variant == Variant::ShallowCopy;
        alerts().answer(press(0)); // "Merge"
        if (latest)
            alerts().answer(press(0)); // the summary of the note that the target stays checked out
        auto processor = merge(variant, {base + "src/A/"}, base + "dst/");
        EXPECT_TRUE(processor->isComplete());
        const auto asked = askedSince(before + 1);
        if (latest) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].title, "Finished Copy latest version of files");
            ASSERT_EQ(processor->processorLog().logMessages().size(), 1u);
            EXPECT_EQ(processor->processorLog().logMessages().front().errorMessage(),
                      "diff.txt is already checked out by you");
        } else {
            EXPECT_TRUE(asked.empty());
        }

        QFile file(workingCopy);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), edited);
        EXPECT_EQ(checkedOutOnServer(base + "dst/A/diff.txt"), "alice");
        const auto after = versionsOf(base + "dst/A/diff.txt");
        EXPECT_EQ(after.size(),
                  targetVersions.size() + (variant == Variant::ShallowCopy ? 1 : sourceVersions.size()));
        EXPECT_TRUE(std::equal(targetVersions.begin(), targetVersions.end(), after.begin()));
        const auto cached = read(base + "dst/A/diff.txt");
        ASSERT_TRUE(cached);
        EXPECT_TRUE(cached->davObject()->isCheckedOut());
        EXPECT_EQ(exists(base + "src/A/diff.txt"), variant != Variant::Move);
        nextCase();
    }
}

// A server that does not offer COMBINE (left out of its Allow list).
class MergeWithoutCombineTest : public MergeDataLossTest
{
protected:
    static void SetUpTestSuite() { startEmulatorWithout("COMBINE"); }
};

// Without COMBINE the move and the copy with history cannot merge a differing document: nothing is sent for
// it, the question names the server's lack, and both documents stay whole; the rest of the folder is merged.
// The latest-version merge needs no COMBINE and adds the version.
TEST_F(MergeWithoutCombineTest, EachVariant)
{
    ASSERT_FALSE(gui->client()->isVerbAllowed("COMBINE"));
    for (Variant variant : {Variant::Move, Variant::DeepCopy, Variant::ShallowCopy}) {
        SCOPED_TRACE(titleOf(variant));
        mkcol(base + "src/");
        mkcol(base + "src/A/");
        mkcol(base + "dst/");
        upload(base + "src/A/same.txt", "same");
        upload(base + "src/A/diff.txt", "one");
        copyWithHistory(base + "src/A/", base + "dst/A/");
        addVersion(base + "dst/A/diff.txt", "two, longer");
        upload(base + "src/A/new.txt", "new");
        const auto sourceVersions = versionsOf(base + "src/A/diff.txt");
        const auto targetVersions = versionsOf(base + "dst/A/diff.txt");
        s_emulator->clearRequests();
        const std::size_t before = alerts().requests().size();
        const bool asks = variant != Variant::ShallowCopy;
        alerts().answer(press(0)); // "Merge"
        if (asks) {
            alerts().answer(press(0)); // "Continue and log any further issues"
            alerts().answer(press(0)); // the log summary
        }
        auto processor = merge(variant, {base + "src/A/"}, base + "dst/");
        EXPECT_TRUE(processor->isComplete());
        EXPECT_TRUE(requestsOf("COMBINE").empty());
        const auto asked = askedSince(before + 1);
        EXPECT_TRUE(exists(base + "dst/A/new.txt"));
        EXPECT_EQ(exists(base + "src/A/new.txt"), variant != Variant::Move);
        EXPECT_EQ(exists(base + "src/A/same.txt"), variant != Variant::Move);
        EXPECT_EQ(versionsOf(base + "src/A/diff.txt"), sourceVersions);
        EXPECT_EQ(content(base + "src/A/diff.txt"), "one");
        if (asks) {
            ASSERT_EQ(asked.size(), 2u);
            EXPECT_EQ(asked[0].title, QStringLiteral("Warning: %1").arg(titleOf(variant)));
            EXPECT_TRUE(asked[0].message.startsWith(
                "The VelLox server you are connected to does not support combining versions. You may want to "
                "upgrade the VelLox server"))
                << asked[0].message.toStdString();
            EXPECT_EQ(asked[1].title, QStringLiteral("Finished %1").arg(titleOf(variant)));
            EXPECT_EQ(asked[1].message, "There was 1 warning or error");
            EXPECT_EQ(versionsOf(base + "dst/A/diff.txt"), targetVersions);
            EXPECT_EQ(content(base + "dst/A/diff.txt"), "two, longer");
            // The source folder still holds the unmerged document, so it stays.
            EXPECT_TRUE(exists(base + "src/A/"));
        } else {
            EXPECT_TRUE(asked.empty());
            EXPECT_EQ(versionsOf(base + "dst/A/diff.txt").size(), targetVersions.size() + 1);
            EXPECT_EQ(content(base + "dst/A/diff.txt"), "one");
        }
        nextCase();
    }
}

} // namespace
} // namespace VelLox::Gui
