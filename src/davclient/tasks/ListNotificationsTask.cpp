/*
 * Requests the user's notification list and turns each entry of the reply into an Item. run()
 * sends the request for the root path, picks the display name and the notification choice from
 * each entry with firstValue(), and converts the latter with wholeNumber(). An absent property
 * leaves its default in place, so the entry is still listed.
 */
#include "davclient/tasks/ListNotificationsTask.h"

#include "common/IStructuredReader.h"
#include "davclient/client/ClientLISTNOTIFICATIONS.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpClientConnection.h"

#include <charconv>

namespace VelLox::DavClient {

namespace {

const std::string s_description = "List Notifications";

// Null when the entry lacks the property, which the callers test before reading the text.
std::shared_ptr<const IStructuredReader> firstValue(const PropResults::Item& entry, const std::string& name)
{
    auto found = entry.properties.find(name);
    return found == entry.properties.end() ? nullptr : found->second;
}

// 0 unless the whole text (blanks around it aside) is a number that fits.
std::int32_t wholeNumber(const std::string& text)
{
    // std::from_chars does not skip leading blanks, so they are cut off here; a text of blanks
    // only gives 0.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return 0;
    const auto last = text.find_last_not_of(" \t\r\n");
    std::int32_t value = 0;
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // std::from_chars is content with a leading number, so the stop position is checked too. " 12
    // " gives 12 and "-3" gives -3, but "12a" stops at the letter and gives 0, as does
    // 99999999999, which does not fit in 32 bits.
    return error == std::errc() && stop == end ? value : 0;
}

} // namespace

std::shared_ptr<ListNotificationsTask>
ListNotificationsTask::create(const std::shared_ptr<WebDavClient>& client)
{
    return std::shared_ptr<ListNotificationsTask>(new ListNotificationsTask(client));
}

ListNotificationsTask::ListNotificationsTask(const std::shared_ptr<WebDavClient>& client)
    : MonitoredSocketTask(client->getConnection()), m_client(client)
{
    setDescription(s_description);
}

std::string ListNotificationsTask::toString() const
{
    return s_description;
}

void ListNotificationsTask::run()
{
    ClientLISTNOTIFICATIONS request(Net::URL("/"));
    getConnection()->doRequest(&request);
    for (const auto& entry : request.getResults()) {
        std::string name;
        if (auto value = firstValue(entry, WebDAV::PropertyNames::DisplayName))
            name = value->getUtf8();
        std::int32_t notification = 0;
        if (auto value = firstValue(entry, Extension::Smtp::EmailPropName))
            notification = wholeNumber(value->getUtf8());
        m_results.emplace_back(entry.url, name, notification);
    }
}

} // namespace VelLox::DavClient
