#pragma once

#include "davclient/client/WebDavClient.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace VelLox::DavClient {
class DavObject;
}

namespace VelLox::Test {

// One object of a cached tree.
struct CachedNode
{
    // A folder ends with "/" ("/Contents/Projects/"), anything else is a document; "/" is the root.
    // Percent-encoded or plain, as a client lookup takes it. Folders on the way that are not described
    // are made as plain folders.
    std::string path;
    // Values by property name. A value that starts with "<" is an XML element (its name does not matter)
    // whose content is the value; any other is plain text.
    std::vector<std::pair<std::string, std::string>> properties = {};
    // A document's version names, oldest first; each is at "<document URL>?version=<name>", and the
    // document itself carries the last name.
    std::vector<std::string> versions = {};
    // The user the object is checked out to; empty: a document is checked in, a folder not checked out.
    std::string checkedOutTo = {};
    // The current user's privileges as letters of "rwda" (read, write, delete, admin); without them the
    // object has its folder's (the root: all four). A version keeps the "r" and "d" of its document's.
    std::optional<std::string> rights = {};
};

// What a login reply would have given a CachedTreeBuilder's client.
struct CachedLogin
{
    std::string user = "alice";
    std::string capabilities = "ALL";
    bool admin = false;
    std::uint32_t protocol = 8;
    std::set<std::string> allowedMethods = {};
    DavClient::WebDavClient::LocalFilesFlag localFiles = DavClient::WebDavClient::NoLocalFiles;
};

// Fills a client's cached tree from a literal description, as reads of a server would have left it, with
// no server: the client's connection points at a loopback port nothing listens on and is never signed
// in. Every object is marked read just now, so lookups through the client and its refresh manager answer
// from the cache within the refresh age. For tests of what the client answers about a tree (rights, paths,
// models and commands of the interface).
//
//     auto client = CachedTreeBuilder({.user = "alice", .capabilities = "VIEW,REND"})
//                       .add({{.path = "/Contents/Projects/", .rights = "rw"},
//                             {.path = "/Contents/Projects/plan.txt", .versions = {"1", "2"},
//                              .checkedOutTo = "bob"}})
//                       .build();
class CachedTreeBuilder
{
public:
    using Login = CachedLogin;

    explicit CachedTreeBuilder(Login login = {});

    // Objects are made in the order given, so folders list their children in that order.
    CachedTreeBuilder& add(const CachedNode& node);
    CachedTreeBuilder& add(std::initializer_list<CachedNode> nodes);

    std::shared_ptr<DavClient::WebDavClient> build() const;

    // The check-out state a read of the server leaves on an object: checked out to `user`; when `user` is
    // empty, not checked out (and a document checked in).
    static void setCheckedOut(const std::shared_ptr<DavClient::DavObject>& object, const std::string& user);
    // A property value as CachedNode::properties describes it.
    static void setValue(const std::shared_ptr<DavClient::DavObject>& object, const std::string& name,
                         const std::string& value);

private:
    Login m_login;
    std::vector<CachedNode> m_nodes;
};

} // namespace VelLox::Test
