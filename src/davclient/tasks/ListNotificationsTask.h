#pragma once

#include "davclient/tasks/MonitoredTask.h"
#include "netlib/URL.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VelLox::DavClient {

class WebDavClient;

// The objects the signed-in user is told about by e-mail, as the server lists them with LISTNOTIFICATIONS.
class ListNotificationsTask : public MonitoredSocketTask
{
public:
    struct Item
    {
        Item(const Net::URL& url, const std::string& name, std::int32_t notification)
            : m_url(url), m_name(name), m_notification(notification)
        {
        }

        Net::URL m_url;
        // The object's display name; empty when the reply has none.
        std::string m_name;
        // The "EmailNotification" choice; 0 when absent or not a whole number.
        std::int32_t m_notification;
    };

    static std::shared_ptr<ListNotificationsTask> create(const std::shared_ptr<WebDavClient>& client);

    void run() override;
    std::string toString() const override;
    // Read after completion; in the reply's order.
    const std::vector<Item>& getResults() const { return m_results; }

private:
    explicit ListNotificationsTask(const std::shared_ptr<WebDavClient>& client);

    std::shared_ptr<WebDavClient> m_client;
    std::vector<Item> m_results;
};

} // namespace VelLox::DavClient
