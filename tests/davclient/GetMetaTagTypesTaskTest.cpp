// Tag-definition loading from the emulator's MetaTags folder, and the download check it relies on.
#include "davclient/tasks/GetMetaTagTypesTask.h"

#include "common/DateTime.h"
#include "common/System.h"
#include "common/XML_Reader.h"
#include "davclient/client/ClientDELETE.h"
#include "davclient/client/ClientHEAD.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/NeedsDownload.h"
#include "davlib/WebDavNames.h"
#include "netlib/URL.h"
#include "support/Emulator.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace VelLox::DavClient {
namespace {

namespace fs = std::filesystem;
using VelLox::Test::Emulator;

// Tags and display names are pasted in unescaped, so callers must pass text without XML special
// characters. Every tag gets the type builtin:string, and the elements keep the order of the given
// pairs.
std::string definitionFile(const std::vector<std::pair<std::string, std::string>>& tags)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<definitions xmlns=\"VELLOX:MetaTags\">\n";
    for (const auto& [tag, display] : tags)
        xml += "  <metatag tag=\"" + tag + "\" displayname=\"" + display + "\" type=\"builtin:string\"/>\n";
    return xml + "</definitions>\n";
}

// A copy of the sample repository with the given files added to (or, for an empty text, removed
// from) the tag-definition folder.
fs::path repositoryWith(const VelLox::Test::TempDir& dir,
                        const std::vector<std::pair<std::string, std::optional<std::string>>>& files)
{
    // The copy lives under the caller's TempDir, which must outlast the emulator that serves it.
    // Tests change this copy and delete folders from it through the server, so the sample itself
    // stays as it is for the others.
    auto copy = dir.path() / "repository";
    fs::copy(fs::path(VelLox::Test::emulatorScript()).parent_path() / "sample" / "repository", copy,
             fs::copy_options::recursive);
    auto folder = copy / "tree" / "VelLoxConfig" / "MetaTags";
    // Added files join the sample's own definition files, so a list loaded from here also holds
    // the sample's tags unless those files are removed by name.
    for (const auto& [name, text] : files) {
        // The check is on the optional, not on the text: std::nullopt removes the file, while a
        // present but empty string would write a file of zero bytes. fs::remove only returns false
        // for a name that does not exist, so names must match the sample's exactly.
        if (text)
            std::ofstream(folder / name) << *text;
        else
            fs::remove(folder / name);
    }
    return copy;
}

// What is left after one run of the task, kept together so that a test can still look at the
// emulator's request record and use the client. Members are destroyed in reverse order, so the
// client goes before the emulator it is connected to.
struct Run
{
    std::unique_ptr<Emulator> emulator;
    std::shared_ptr<WebDavClient> client;
    // Stays without a value until the callback runs, which tells "called with an empty list" apart
    // from "not called".
    std::optional<Properties::PropertyDefList> result;
};

// Deletes the folder through the server, over the client's own connection, so setConnection() must
// have been called before.
void removeTagFolder(WebDavClient& client)
{
    Net::URL url = client.getURL();
    url.setPath("/VelLoxConfig/MetaTags/");
    ClientDELETE::send(client.getConnection(), url);
}

// The steps have a fixed order: start the emulator, connect, send the HEAD, delete the folder if
// asked, call `before`, run the task. Because `before` comes last, a fault it adds can hit only
// the task's requests and not the preparation.
Run load(const fs::path& repository, const std::function<void(Emulator&)>& before = {},
         bool withoutFolder = false)
{
    Run run;
    Emulator::Options options;
    options.repository = repository;
    std::string why;
    run.emulator = Emulator::start(options, why);
    EXPECT_TRUE(run.emulator) << why;
    // The ASSERT macros need a function returning void, so the failure is recorded with EXPECT and
    // the function leaves by hand, with no client and no result.
    if (!run.emulator)
        return run;
    run.client = WebDavClient::create(WebDavClient::KeepLocalFiles);
    run.client->setConnection(Net::URL(run.emulator->baseUrl()), "admin", "admin", false);
    // The task needs an open connection, as after the login's first request.
    ClientHEAD::send(run.client->getConnection(), run.client->getURL());
    if (withoutFolder)
        removeTagFolder(*run.client);
    if (before)
        before(*run.emulator);
    // The lambda refers to the local `run`, so the callback has to come before this function
    // returns. Calling run() here, instead of queueing the task on the client, is what the helper
    // relies on for that.
    GetMetaTagTypesTask::create(run.client, [&run](const Properties::PropertyDefList& list) {
        EXPECT_FALSE(run.result) << "called once";
        run.result = list;
    })->run();
    return run;
}

// Narrows the list to a test's own tags and keeps the list's order. With the prefix "VELLOX:/t",
// "VELLOX:/t1" is taken and the sample's "VELLOX:/Customer" is not.
std::vector<std::string> tagsStartingWith(const Properties::PropertyDefList& list, const std::string& prefix)
{
    std::vector<std::string> names;
    for (const auto& definition : list)
        if (definition->getTagName().starts_with(prefix))
            names.push_back(definition->getTagName());
    return names;
}

// Compares the target exactly as it was sent, so a name with a space would have to be given in its
// escaped form, such as "Project%20tags.xml".
bool requested(const Emulator& emulator, const std::string& method, const std::string& target)
{
    for (const auto& request : emulator.requests())
        if (request.method == method && request.target == target)
            return true;
    return false;
}

// t2 is defined in A and again in B: it appears once, with B's display name. C breaks off inside
// an element and D answers 404, so t4 and t5 are absent, yet neither stops the load. The last
// three files are not even fetched: the suffix must be ".xml" in lower case with a name before it.
TEST(GetMetaTagTypesTaskTest, LaterDocumentsReplaceEarlierDefinitionsAndBadDocumentsAreSkipped)
{
    VelLox::Test::TempDir dir;
    auto repository = repositoryWith(
        dir, {
                 {"A.xml", definitionFile({{"VELLOX:/t1", "One"}, {"VELLOX:/t2", "Two from A"}})},
                 {"B.xml", definitionFile({{"VELLOX:/t2", "Two from B"}, {"VELLOX:/t3", "Three"}})},
                 {"C.xml", "<definitions xmlns=\"VELLOX:MetaTags\"><metatag tag=\"VELLOX:/t4\""},
                 {"D.xml", definitionFile({{"VELLOX:/t5", "Five"}})},
                 {"notes.txt", "not a definition"},
                 {"Tags.XML", definitionFile({{"VELLOX:/t6", "Six"}})},
                 {".xml", definitionFile({{"VELLOX:/t7", "Seven"}})},
             });
    // D.xml is really in the folder and only its GET fails, so this covers a document that cannot
    // be fetched, as opposed to C.xml, which arrives but cannot be parsed.
    auto run = load(repository, [](Emulator& emulator) {
        Emulator::Fault missing;
        missing.method = "GET";
        missing.path = "/VelLoxConfig/MetaTags/D.xml";
        missing.status = 404;
        emulator.addFault(missing);
    });
    ASSERT_TRUE(run.result);
    EXPECT_EQ(tagsStartingWith(*run.result, "VELLOX:/t"),
              (std::vector<std::string>{"VELLOX:/t1", "VELLOX:/t2", "VELLOX:/t3"}));
    EXPECT_EQ(run.result->find("VELLOX:/t2")->getDisplayName(), "Two from B");
    // The sample's own file is read as well.
    EXPECT_TRUE(run.result->find("VELLOX:/Customer"));
    for (const char* name : {"notes.txt", "Tags.XML", ".xml"})
        EXPECT_FALSE(requested(*run.emulator, "GET", std::string("/VelLoxConfig/MetaTags/") + name)) << name;
    // Shows that t4 is absent because the document was read and rejected, not because its name was
    // passed over.
    EXPECT_TRUE(requested(*run.emulator, "GET", "/VelLoxConfig/MetaTags/C.xml"));
}

TEST(GetMetaTagTypesTaskTest, EmptyFolderGivesAnEmptyListAndNoFolderNoCall)
{
    VelLox::Test::TempDir dir;
    // The result can be empty only if these three are all the definition files in the sample; a
    // new one there has to be added to this list.
    auto empty = load(repositoryWith(dir, {{"Project tags.xml", std::nullopt},
                                           {"Client tags.xml", std::nullopt},
                                           {"Detail tags.xml", std::nullopt}}));
    ASSERT_TRUE(empty.result);
    EXPECT_TRUE(empty.result->empty());

    VelLox::Test::TempDir other;
    auto none = load(repositoryWith(other, {}), {}, true);
    EXPECT_FALSE(none.result);
    // This task is created for its label only and never run, so it can do with an empty callback.
    EXPECT_EQ(GetMetaTagTypesTask::create(none.client, {})->toString(), "Get Meta Tags");
}

TEST(GetMetaTagTypesTaskTest, ClientKeepsItsDefinitionsWhenTheFolderIsMissing)
{
    VelLox::Test::TempDir dir;
    Emulator::Options options;
    options.repository = repositoryWith(dir, {});
    std::string why;
    auto emulator = Emulator::start(options, why);
    ASSERT_TRUE(emulator) << why;
    auto client = WebDavClient::create(WebDavClient::NoLocalFiles);
    client->setServices(ClientServices::create());
    client->setConnection(Net::URL(emulator->baseUrl()), "admin", "admin", false);
    ClientHEAD::send(client->getConnection(), client->getURL());
    removeTagFolder(*client);
    // If a missing folder were treated like an empty one, the reload would replace this list with
    // an empty one and the tag would be gone.
    Properties::PropertyDefList earlier;
    earlier.add("VELLOX:/kept", "Kept", Properties::QuickSearchPropertyType::create(), true, true, true, true,
                false, "", "", "", 0, 0, 0);
    client->setMetaTagDefList(earlier);
    client->retrieveMetaTags();
    EXPECT_TRUE(client->getAllPropertyDefList().find("VELLOX:/kept"));
}

// The download check on a cached document whose folder is fresh, so that no request is made.
TEST(NeedsDownloadTest, LocalCopyIsCurrentWhenSizeAndSecondsMatch)
{
    VelLox::Test::TempDir dir;
    auto client = WebDavClient::create(WebDavClient::NoLocalFiles);
    client->setConnection(Net::URL("http://127.0.0.1:9/"), "alice", "alice", false);
    // Five bytes, to match the length "5" in the cases below. The modification time is then set to
    // `stamp`, so that a case differs from the file only where it means to.
    const auto local = dir.write("d.txt", "12345");
    const FileName file(local.string());
    const DateTime stamp = DateTime::fromRfc1123("Tue, 01 Dec 2026 10:00:00 GMT");
    ASSERT_TRUE(System::setFileModifyTime(file, stamp));

    struct Case
    {
        const char* name;
        const char* length;
        // A null pointer means that the server gave no date, and the property is then not set at
        // all.
        const char* modified;
        bool fileThere;
        bool expected;
    };
    // Size is decisive when it differs: 6 against 5 bytes needs a download though the dates agree.
    // With equal sizes one second of difference is enough, 10:00:01 against 10:00:00, and without
    // a date the equal size alone makes the copy current.
    const Case cases[] = {
        {"no local file", "5", nullptr, false, true},
        {"other size", "6", "Tue, 01 Dec 2026 10:00:00 GMT", true, true},
        {"same size, no date", "5", nullptr, true, false},
        {"same size and second", "5", "Tue, 01 Dec 2026 10:00:00 GMT", true, false},
        {"same size, other second", "5", "Tue, 01 Dec 2026 10:00:01 GMT", true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own, /f1 to /f5, so properties set on one case's document
        // cannot carry over to the next.
        auto document = client->getDocument("/f" + std::to_string(++n) + "/d.txt");
        document->getParent()->setChildUpdateDone();
        // setProperty() takes its value from an XML reader, so the plain text is wrapped in an
        // element and parsed first.
        auto text = [](const std::string& value) {
            XML_Reader reader;
            reader.fromStringUtf8("<x>" + value + "</x>");
            return reader.getReader();
        };
        document->setProperty(WebDAV::PropertyNames::GetContentLength, text(c.length));
        if (c.modified)
            document->setProperty(WebDAV::PropertyNames::GetLastModified, text(c.modified));
        EXPECT_EQ(
            needsDownload(client, document, c.fileThere ? file : FileName((dir.path() / "gone").string())),
            c.expected);
    }
}

} // namespace
} // namespace VelLox::DavClient
