/*
 * Sends the versioning, folder, copy, move, rename and property requests over one signed-in
 * connection to an emulated server. Most tests check two things: the headers or body of the last
 * recorded request, and the effect on the server, read back with HEAD or PROPFIND. Refusals arrive
 * as HttpResponseException and are compared by status or by message text, while a lost answer
 * arrives as SocketException. Faults are added to the emulator just before the call they are meant
 * for, after the documents have been uploaded.
 */
#include "netlib/HttpClientConnection.h"
#include "support/client/ServerSession.h"

#include "davclient/client/ClientCHECKIN.h"
#include "davclient/client/ClientCHECKOUT.h"
#include "davclient/client/ClientCOMBINE.h"
#include "davclient/client/ClientCOPY.h"
#include "davclient/client/ClientDELETE.h"
#include "davclient/client/ClientHEAD.h"
#include "davclient/client/ClientLISTNOTIFICATIONS.h"
#include "davclient/client/ClientMKCOL.h"
#include "davclient/client/ClientMOVE.h"
#include "davclient/client/ClientPROPPATCH.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/ClientRENAME.h"
#include "davclient/client/ClientUNCHECKOUT.h"
#include "davclient/client/ClientVERSIONCONTROL.h"
#include "davclient/client/LogoutRequest.h"
#include "davclient/client/PropFinder.h"
#include "davclient/client/PropertyNameList.h"

#include "common/IStructuredReader.h"
#include "common/XML_Reader.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpResponseException.h"
#include "netlib/SocketException.h"

#include <cryptopp/filters.h>
#include <gtest/gtest.h>

using namespace VelLox;
using namespace VelLox::DavClient;
namespace PropertyNames = VelLox::WebDAV::PropertyNames;
namespace http = boost::beast::http;

namespace {

class VersioningRequestTest : public VelLox::Test::ServerSession
{
protected:
    VersioningRequestTest() : ServerSession({.signIn = SignIn::Connection}) {}
    // Works without a catch because HEAD returns error statuses as plain numbers instead of
    // raising them.
    bool exists(const std::string& path) { return ClientHEAD::send(connection, url(path)) == 200; }
    // Depth 0 asks for the resource itself and none of its members, so its properties are in the
    // first result. With an empty result list, at() throws and the test fails instead of reading
    // past the end.
    PropResults::Item read(const std::string& path, const std::vector<std::string>& names)
    {
        ClientPROPFIND find(connection, url(path), WebDAV::DEPTH_0);
        for (const auto& name : names)
            find.addWantedProperty(name);
        find.send();
        return find.getResults().at(0);
    }
    // A call that returns normally is reported as ok, whatever success status the server sent, so
    // ok means only that nothing was raised. Network errors are not caught and pass through to the
    // test.
    static http::status statusOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const Net::HttpResponseException& e) {
            return e.getResponseCode();
        }
        return http::status::ok;
    }
};

} // namespace

TEST_F(VersioningRequestTest, CheckoutUncheckoutAndCheckinChangeTheDocumentsState)
{
    upload("Contents/vc.txt", "one", false);
    // Puts the document under version control first; the check-outs and the check-in below build
    // on that.
    ClientVERSIONCONTROL::send(connection, url("Contents/vc.txt"));
    ClientCHECKOUT::send(connection, url("Contents/vc.txt"));
    // The presence of the property marks the check-out; its value does not matter here.
    EXPECT_TRUE(
        read("Contents/vc.txt", {PropertyNames::CheckedOut}).properties.count(PropertyNames::CheckedOut));
    ClientUNCHECKOUT::send(connection, url("Contents/vc.txt"));
    EXPECT_FALSE(
        read("Contents/vc.txt", {PropertyNames::CheckedOut}).properties.count(PropertyNames::CheckedOut));
    // The first check-out was cancelled above, so a second one is needed before the new content is
    // stored and checked in.
    ClientCHECKOUT::send(connection, url("Contents/vc.txt"));
    upload("Contents/vc.txt", "two", false);
    ClientCHECKIN::send(connection, url("Contents/vc.txt"));
    const auto request = last("CHECKIN");
    EXPECT_EQ(request.target, "/Contents/vc.txt");
    EXPECT_TRUE(request.body.empty());
    // The document is already checked in at this point, so a repeated check-in has to be refused.
    EXPECT_NE(statusOf([&] { ClientCHECKIN::send(connection, url("Contents/vc.txt")); }), http::status::ok);
}

TEST_F(VersioningRequestTest, FolderCreationAndDeletion)
{
    ClientMKCOL::send(connection, url("Contents/made/"));
    // No property is asked for by name, and the resource type still has to be among those
    // returned.
    EXPECT_TRUE(read("Contents/made/", {}).properties.count(PropertyNames::ResourceType));
    // The folder exists now, and WebDAV answers MKCOL on an existing resource with 405.
    EXPECT_EQ(statusOf([&] { ClientMKCOL::send(connection, url("Contents/made/")); }),
              http::status::method_not_allowed);
    ClientDELETE::send(connection, url("Contents/made/"));
    EXPECT_FALSE(exists("Contents/made/"));
}

TEST_F(VersioningRequestTest, CopyAndMoveSendFullDestinationWithoutOverwrite)
{
    upload("Contents/cm.txt", "x", false);
    ClientCOPY::sendShallowCopy(connection, url("Contents/cm.txt"), url("Contents/cm copy.txt"));
    auto request = last("COPY");
    EXPECT_EQ(request.header("Destination"), url("Contents/cm copy.txt").toString());
    // Checks the server part separately: the destination has to be a full address with host and
    // port, not a bare path.
    EXPECT_NE(request.header("Destination").find("http://127.0.0.1:" + std::to_string(s_emulator->port())),
              std::string::npos);
    EXPECT_EQ(request.header("Overwrite"), "F");
    // The request was given the name with a blank, and the lookup uses the escaped form of the
    // same name.
    EXPECT_TRUE(exists("Contents/cm%20copy.txt"));

    ClientMOVE::send(connection, url("Contents/cm copy.txt"), url("Contents/cm moved.txt"));
    request = last("MOVE");
    EXPECT_EQ(request.header("Destination"), url("Contents/cm moved.txt").toString());
    EXPECT_EQ(request.header("Overwrite"), "F");
    EXPECT_FALSE(exists("Contents/cm%20copy.txt"));
    EXPECT_TRUE(exists("Contents/cm%20moved.txt"));
    // The shallow copy left cm.txt in place, so it can be moved again. Its destination is now
    // taken, and with Overwrite "F" the server must refuse instead of replacing the document.
    EXPECT_NE(
        statusOf([&] { ClientMOVE::send(connection, url("Contents/cm.txt"), url("Contents/cm moved.txt")); }),
        http::status::ok);
}

TEST_F(VersioningRequestTest, CombineCarriesOnlyDestination)
{
    upload("Contents/comb-a.txt", "a", false);
    upload("Contents/comb-b.txt", "b", false);
    ClientCOMBINE::send(connection, url("Contents/comb-a.txt"), url("Contents/comb-b.txt"));
    const auto request = last("COMBINE");
    EXPECT_EQ(request.header("Destination"), url("Contents/comb-b.txt").toString());
    // COPY and MOVE send "F" here; COMBINE must not send a value.
    EXPECT_EQ(request.header("Overwrite"), "");
}

TEST_F(VersioningRequestTest, RenameSendsTheNewNameUnchanged)
{
    upload("Contents/rn.txt", "r", false);
    ClientRENAME::send(connection, url("Contents/rn.txt"), "new name with blanks.txt");
    // The new name travels as plain text in a header, not as part of an address, so its blanks
    // must not be escaped. They become %20 only in the path of the renamed document.
    EXPECT_EQ(last("VelloxRename").header("x-vellox-rename_NewName"), "new name with blanks.txt");
    EXPECT_TRUE(exists("Contents/new%20name%20with%20blanks.txt"));
}

TEST_F(VersioningRequestTest, VersionControlAndDeepCopyWithHistory)
{
    upload("Contents/deep-src.txt", "v1", false);
    ClientVERSIONCONTROL::send(connection, url("Contents/deep-src.txt"));
    // A deep copy goes out as VERSION-CONTROL to the destination, with the source named in the
    // body. COPY is the other way round: it is sent to the source and names the destination in a
    // header.
    ClientCOPY::sendDeepCopy(connection, url("Contents/deep-src.txt"), url("Contents/deep-dst.txt"));
    const auto request = last("VERSION-CONTROL");
    EXPECT_EQ(request.target, "/Contents/deep-dst.txt");
    XML_Reader body;
    body.fromStringUtf8(request.body);
    EXPECT_EQ(body.getReader()->getName(), "DAV:/version-control");
    // The href is the full address of the source document, nested in the version element.
    EXPECT_EQ(body.getReader()->openTag("DAV:/version")->getUtf8String("DAV:/href"),
              url("Contents/deep-src.txt").toString());
    EXPECT_TRUE(exists("Contents/deep-dst.txt"));

    ClientCHECKOUT::send(connection, url("Contents/deep-src.txt"));
    // The same source could be copied a moment ago; now that it is checked out, the deep copy is
    // refused with 403.
    EXPECT_EQ(statusOf([&] {
                  ClientCOPY::sendDeepCopy(connection, url("Contents/deep-src.txt"),
                                           url("Contents/deep-x.txt"));
              }),
              http::status::forbidden);
}

// A deep copy without an answer is done only when the copy is there; otherwise the network error stands.
TEST_F(VersioningRequestTest, UnansweredDeepCopyChecksTheDestination)
{
    upload("Contents/slow-src.txt", "s", false);
    s_emulator->addFault(fault("stall", "VERSION-CONTROL", "/Contents/slow-dst.txt", 500, 4));
    // Nothing exists at the destination after the failed wait, so the network error reaches the
    // caller.
    EXPECT_THROW(
        ClientCOPY::sendDeepCopy(connection, url("Contents/slow-src.txt"), url("Contents/slow-dst.txt"), 1),
        Net::SocketException);

    // This copy is answered normally and puts copied.txt in place. The next one loses its answer,
    // finds the destination there and therefore counts as done.
    ClientCOPY::sendDeepCopy(connection, url("Contents/slow-src.txt"), url("Contents/copied.txt"));
    s_emulator->addFault(fault("close", "VERSION-CONTROL", "/Contents/copied.txt"));
    EXPECT_NO_THROW(
        ClientCOPY::sendDeepCopy(connection, url("Contents/slow-src.txt"), url("Contents/copied.txt")));
    s_emulator->addFault(fault("close", "VERSION-CONTROL", "/Contents/never.txt"));
    EXPECT_THROW(
        ClientCOPY::sendDeepCopy(connection, url("Contents/slow-src.txt"), url("Contents/never.txt")),
        Net::SocketException);
}

TEST_F(VersioningRequestTest, PropPatchSendsRemovalsBeforeSettings)
{
    upload("Contents/pp.txt", "p", false);
    ClientPROPPATCH patch(connection, url("Contents/pp.txt"));
    EXPECT_TRUE(patch.isEmpty());
    patch.setString("VELLOX:/colour", "red");
    Properties::PropPatchProperties changes;
    // The colour is set directly and once more through this list, yet the body below must hold a
    // single set element.
    changes.setString("VELLOX:/colour", "red");
    // Added after the setting on purpose: the body must still list the removal first, whatever the
    // order of the calls. The server works through a PROPPATCH body from top to bottom.
    changes.removeProp("VELLOX:/old");
    auto order = std::make_shared<OrderedPropertyNameList>();
    order->push_back("VELLOX:/colour", 2);
    // The value is nested XML and not text, so it is handed over as a serializer. The 2 given
    // above has to come back as the order attribute.
    changes.setXml(WebDAV::PropertyNames::FolderMetaTagOrder, order->getSerializer());
    patch.setProperties(changes);
    EXPECT_FALSE(patch.isEmpty());
    patch.send();

    XML_Reader body;
    body.fromStringUtf8(last("PROPPATCH").body);
    std::vector<std::string> operations;
    for (auto list = body.getReader()->getTagList(); list->hasItems(); list->next())
        operations.push_back(list->get()->getName());
    EXPECT_EQ(operations, (std::vector<std::string>{"DAV:/remove", "DAV:/set"}));
    const auto set = body.getReader()->openTag("DAV:/set")->openTag("DAV:/prop");
    EXPECT_EQ(set->getUtf8String("VELLOX:/colour"), "red");
    EXPECT_EQ(set->openTag(WebDAV::PropertyNames::FolderMetaTagOrder)
                  ->openTag("VELLOX:/property")
                  ->getAttribute("order"),
              "2");

    // Reads the colour back from the server, which shows that the body was understood and not
    // merely well formed.
    const auto item = read("Contents/pp.txt", {"VELLOX:/colour"});
    EXPECT_EQ(item.properties.find("VELLOX:/colour")->second->getUtf8(), "red");
}

TEST_F(VersioningRequestTest, PropPatchReportsAPropertyTheServerRefused)
{
    upload("Contents/pp-live.txt", "p", false);
    ClientPROPPATCH patch(connection, url("Contents/pp-live.txt"));
    // The etag is kept by the server and cannot be set by a client, so this one property makes the
    // request fail.
    patch.setString(PropertyNames::GetEtag, "forced");
    patch.setString("VELLOX:/fine", "ok");
    try {
        patch.send();
        FAIL() << "no error";
    } catch (const Net::HttpResponseException& e) {
        EXPECT_EQ(e.getResponseCode(), http::status::forbidden);
        EXPECT_NE(std::string(e.what()).find(PropertyNames::GetEtag), std::string::npos) << e.what();
        // The second property went out in the same request but was not the cause, so the message
        // must not name it.
        EXPECT_EQ(std::string(e.what()).find("VELLOX:/fine"), std::string::npos) << e.what();
    }
}

// The text is the first line of the alert the user sees: no protocol words in it.
TEST_F(VersioningRequestTest, PropPatchAnsweredWithoutMultistatusFailsInTheUsersWords)
{
    // 403 and 423 have wording of their own. 405 stands for the statuses without one, where the
    // server's phrase and number are quoted. 200 fails too, because without a Multi-Status answer
    // nothing is known about the single properties.
    const struct
    {
        int status;
        std::string text;
    } cases[] = {
        {200, "The server did not say whether it could change the tags: it answered \"OK\" (200)."},
        {403, "The server refused to change the tags: you do not have permission."},
        {423, "The server refused to change the tags: it is locked."},
        {405, "The server refused to change the tags: it answered \"Method Not Allowed\" (405)."},
    };
    for (const auto& c : cases) {
        // Removes the fault of the previous row, which would otherwise still be there to answer
        // this PROPPATCH.
        s_emulator->clearFaults();
        s_emulator->addFault(fault("status", "PROPPATCH", "", c.status));
        ClientPROPPATCH patch(connection, url("Contents/Projects/plan.txt"));
        patch.setString("VELLOX:/x", "y");
        try {
            patch.send();
            // Records the failure and goes on with the next row, where FAIL would leave the test
            // at once.
            ADD_FAILURE() << "no error for " << c.status;
        } catch (const Net::HttpResponseException& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
    // Takes away the fault of the last row, so that it does not outlast this test.
    s_emulator->clearFaults();
}

TEST_F(VersioningRequestTest, NotificationListErrorLeavesResultsEmpty)
{
    s_emulator->addFault(fault("status", "LISTNOTIFICATIONS", "", 404));
    ClientLISTNOTIFICATIONS list(url(""));
    EXPECT_THROW(connection->doRequest(&list), Net::HttpResponseException);
    // The request object keeps the status although the call raised, so a caller can still ask for
    // it after the exception.
    EXPECT_EQ(list.getStatus(), 404);
    EXPECT_TRUE(list.getResults().empty());
}

TEST_F(VersioningRequestTest, LogoutGoesToTheGivenUrl)
{
    LogoutRequest logout(connection->getURL());
    connection->doRequest(&logout);
    EXPECT_EQ(last("LOGOUT").target, "/");
}
