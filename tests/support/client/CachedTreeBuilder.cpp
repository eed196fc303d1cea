/*
 * Builds a client whose object tree is filled in by hand, so that it can be queried without a
 * server. The add methods collect descriptions; build sets the login data, fetches an object for
 * each description and gives it properties, versions and check-out state. One walk over the
 * finished tree then hands down rights and marks the objects as read. That walk comes last because
 * a folder may be described after its children, and undescribed folders need rights too.
 */
#include "support/client/CachedTreeBuilder.h"

#include "common/XML_Reader.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/PropertyValues.h"
#include "davlib/WebDavNames.h"
#include "netlib/URL.h"

#include <map>
#include <stdexcept>
#include <string_view>

namespace VelLox::Test {

using DavClient::DavObject;
using DavClient::Permissions;
namespace Names = WebDAV::PropertyNames;

namespace {

// The discard port: nothing listens there, so a request that should not have been sent fails at once.
const std::string s_nowhere = "http://127.0.0.1:9/";

// The letters stand in the order of the permission bits.
Permissions permissionsOf(const std::string& letters)
{
    Permissions permissions;
    for (char letter : letters) {
        // The position in "rwda" is the permission's number: "rd" sets 0 and 2. Empty text gives
        // no permission at all, and an unknown letter throws.
        const auto bit = std::string_view("rwda").find(letter);
        if (bit == std::string_view::npos)
            throw std::invalid_argument("rights are letters of \"rwda\": " + letters);
        permissions.set(static_cast<Permissions::Permission>(bit));
    }
    return permissions;
}

// Gives every object below `object` its described rights or else its owner's, and marks it read now. A
// version is never changed: of its document's rights it keeps reading and deleting.
void finish(const std::shared_ptr<DavObject>& object, const std::map<DavObject*, Permissions>& rights)
{
    for (const auto& child : object->getChildren()) {
        const auto described = rights.find(child.get());
        // The rights of `object` must be set before this point, since undescribed children copy
        // them. With a document described as "rw", its version inherits "rw" and ends up with "r".
        Permissions permissions = described != rights.end() ? described->second : object->getPermissions();
        if (child->isDocumentVersion()) {
            // Copied because `permissions` is emptied and refilled from it.
            const Permissions owner = permissions;
            permissions.clear();
            for (auto kept : {Permissions::Read, Permissions::Delete})
                if (owner.has(kept))
                    permissions.set(kept);
        }
        child->setPermissions(permissions);
        finish(child, rights);
    }
    object->setBasicUpdateDone();
    object->setFullUpdateDone();
    object->setChildUpdateDone();
}

} // namespace

CachedTreeBuilder::CachedTreeBuilder(Login login) : m_login(std::move(login)) {}

CachedTreeBuilder& CachedTreeBuilder::add(const CachedNode& node)
{
    m_nodes.push_back(node);
    return *this;
}

CachedTreeBuilder& CachedTreeBuilder::add(std::initializer_list<CachedNode> nodes)
{
    m_nodes.insert(m_nodes.end(), nodes);
    return *this;
}

std::shared_ptr<DavClient::WebDavClient> CachedTreeBuilder::build() const
{
    auto client = DavClient::WebDavClient::create(m_login.localFiles);
    client->setConnection(Net::URL(s_nowhere), m_login.user, m_login.user, false);
    client->setUser(m_login.user);
    client->setUserIsAdmin(m_login.admin);
    client->setUserCapabilities(m_login.capabilities);
    client->setServerProtocol(m_login.protocol);
    client->setAllowedVerbs(m_login.allowedMethods);

    const auto root = client->getRoot();
    // The root starts with all four rights; a node for "/" that has its own replaces them below.
    std::map<DavObject*, Permissions> rights{{root.get(), permissionsOf("rwda")}};
    for (const CachedNode& node : m_nodes) {
        std::shared_ptr<DavObject> object;
        if (node.path == "/")
            object = root;
        else if (node.path.ends_with("/"))
            object = client->getCollection(node.path);
        else
            object = client->getDocument(node.path);
        if (!object)
            throw std::invalid_argument("not a path of an object: \"" + node.path + "\"");
        for (const auto& [name, value] : node.properties)
            setValue(object, name, value);
        // Rights left out mean inherited, while an empty string is an entry of its own and takes
        // every right away.
        if (node.rights)
            rights[object.get()] = permissionsOf(*node.rights);
        if (const auto document = object->toDocument()) {
            for (const std::string& name : node.versions) {
                // Versions {"1", "2"} get addresses ending in ?version=1 and ?version=2, and the
                // document then takes the last name, "2".
                const auto version = document->addVersion(
                    DavClient::VersionID(name), Net::URL(document->getUrl().toString() + "?version=" + name));
                version->setProperty(Names::VersionName, DavClient::StringPropertyValue::create(name));
            }
            if (!node.versions.empty())
                document->setProperty(Names::VersionName,
                                      DavClient::StringPropertyValue::create(node.versions.back()));
            // A document with neither versions nor a user gets no check-out state here, so it
            // carries just the properties described for it.
            if (!node.versions.empty() || !node.checkedOutTo.empty())
                setCheckedOut(document, node.checkedOutTo);
        } else if (!node.checkedOutTo.empty()) {
            setCheckedOut(object, node.checkedOutTo);
        }
    }
    // The walk sets rights on children but not on the object it starts from, so the root needs its
    // own first.
    root->setPermissions(rights[root.get()]);
    finish(root, rights);
    return client;
}

void CachedTreeBuilder::setCheckedOut(const std::shared_ptr<DavObject>& object, const std::string& user)
{
    // Checked in and checked out exclude each other, so each branch removes the properties of the
    // other state before setting its own. Calling this repeatedly on one object is therefore fine.
    if (user.empty()) {
        object->removeProperty(Names::CheckedOut);
        object->removeProperty(Names::CheckedOutUser);
        if (object->isVersionable())
            object->setProperty(Names::CheckedIn, DavClient::EmptyPropertyValue::create());
        return;
    }
    object->removeProperty(Names::CheckedIn);
    object->setProperty(Names::CheckedOut, DavClient::EmptyPropertyValue::create());
    object->setProperty(Names::CheckedOutUser, DavClient::StringPropertyValue::create(user));
}

void CachedTreeBuilder::setValue(const std::shared_ptr<DavObject>& object, const std::string& name,
                                 const std::string& value)
{
    if (!value.starts_with("<")) {
        object->setProperty(name, DavClient::StringPropertyValue::create(value));
        return;
    }
    // The reader keeps its document alive.
    XML_Reader xml;
    // Markup is parsed and stored through a reader, so the property has structured content rather
    // than the literal text.
    xml.fromStringUtf8(value);
    object->setProperty(name, xml.getReader());
}

} // namespace VelLox::Test
