/*
 * Finds a free name beside an object and asks the server for a copy under it. getNewName works on
 * the parent's cached children, refreshed first when they are too old, and tries names until one
 * is not among them. run puts that name into a URL, sends the request and asks for the parent's
 * re-read only if the request did not throw.
 */
#include "davclient/tasks/DuplicateTask.h"

#include "davclient/client/ClientCOPY.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/TaskRefreshes.h"
#include "netlib/URL.h"

#include <locale>
#include <regex>
#include <set>

namespace VelLox::DavClient {

namespace {

constexpr std::int64_t s_siblingAgeSeconds = 30;

// Taken names and candidates both pass through this, so two names that differ only in the case of
// letters the global locale can fold count as the same.
std::string lowerCase(std::string text)
{
    const std::locale locale;
    for (auto& c : text)
        c = std::tolower(c, locale);
    return text;
}

// Where the extension of a document's name begins, as a file-system path splits its last component;
// the name's length when it has none.
std::size_t extensionStart(const std::string& name)
{
    // The last dot counts: "a.tar.gz" gives 5. A leading dot starts no extension, so ".profile"
    // gives its length, 8.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name == "..")
        return name.size();
    return dot;
}

} // namespace

std::shared_ptr<MonitoredTask> DuplicateTask::create(const std::shared_ptr<WebDavClient>& client,
                                                     const std::shared_ptr<DavObject>& object)
{
    return std::shared_ptr<DuplicateTask>(new DuplicateTask(client, object));
}

DuplicateTask::DuplicateTask(const std::shared_ptr<WebDavClient>& client,
                             const std::shared_ptr<DavObject>& object)
    : MonitoredSocketTask(client->getConnection()), m_client(client), m_object(object)
{
    setDescription("Duplicating... " + object->getBaseFilename());
}

DuplicateTask::~DuplicateTask() = default;

std::string DuplicateTask::getNewName() const
{
    const auto parent = requireParent(m_object);
    m_client->getRefreshManager()->runChildUpdate(parent, s_siblingAgeSeconds);

    std::set<std::string> taken;
    for (const auto& child : parent->getChildren())
        taken.insert(lowerCase(child->getBaseFilename()));

    // A folder's name has no extension: "Release 2.0" gives "Release 2.0 copy".
    const std::string name = m_object->getBaseFilename();
    const auto split = m_object->isCollection() ? name.size() : extensionStart(name);
    const std::string extension = name.substr(split);
    std::string stem = name.substr(0, split);

    // Removes one earlier suffix, so that copies of copies do not pile up words: "Plan copy 2.txt"
    // has the stem "Plan copy 2", which is cut to "Plan". A blank before "copy" is required, so
    // "Photocopy" stays whole.
    static const std::regex s_copySuffix(R"(\s+copy(\s+\d+)?$)", std::regex::ECMAScript | std::regex::icase);
    std::smatch match;
    if (std::regex_search(stem, match, s_copySuffix))
        stem.erase(static_cast<std::size_t>(match.position(0)));

    // Ends because the taken names are finite and each number gives a new candidate: with "Plan
    // copy.txt" taken, "Plan copy 1.txt" is tried next.
    for (unsigned i = 0;; ++i) {
        const std::string candidate = stem + " copy" + (i > 0 ? " " + std::to_string(i) : "") + extension;
        if (taken.count(lowerCase(candidate)) == 0)
            return candidate;
    }
}

void DuplicateTask::run()
{
    const std::string newName = getNewName();
    const auto parent = requireParent(m_object);
    const Net::URL source = m_client->getUrl(m_object);
    // The new name is plain text, so it has to be encoded here; a "?" or "#" left as it is would
    // end the path.
    Net::URL destination = m_client->getUrl(parent) + Net::urlPathComponentEncode(newName);
    if (m_object->isCollection())
        destination.addSlash();
    ClientCOPY::sendDeepCopy(getConnection(), source, destination);
    m_client->forceChildUpdate(parent);
}

} // namespace VelLox::DavClient
