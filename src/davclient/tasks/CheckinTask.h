#pragma once

#include "common/FileName.h"
#include "davclient/client/DavClientException.h"
#include "davclient/tasks/MonitoredTask.h"
#include "davlib/PropPatchProperties.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VelLox::Net {
class URL;
}

namespace VelLox::DavClient {

class DavDocument;
class WebDavClient;

// Check-in failures found before any request; the property-update task raises them too.
class Checkin_IllegalObjectException : public DavClientException
{
public:
    Checkin_IllegalObjectException();
};

class Checkin_CanNotCheckoutException : public DavClientException
{
public:
    Checkin_CanNotCheckoutException();
};

class Checkin_NotCheckedOutException : public DavClientException
{
public:
    Checkin_NotCheckedOutException();
};

class Checkin_PermissionDeniedException : public DavClientException
{
public:
    Checkin_PermissionDeniedException();
};

class Checkin_GeneralException : public DavClientException
{
public:
    Checkin_GeneralException();
};

// Makes the local working copy (a file, or a folder kept as a package) and the given properties the new
// version of a checked-out document and ends the check-out. In append mode the task checks the document
// out itself and, when it was checked out before, out again afterwards; a refused step undoes the task's
// own check-out. A failed step leaves the local copy and the cached document as they were.
class CheckinTask : public MonitoredTransferTask
{
public:
    static std::shared_ptr<CheckinTask> create(const std::shared_ptr<WebDavClient>& client,
                                               const std::shared_ptr<DavDocument>& ob,
                                               const FileName& localFile,
                                               const Properties::PropPatchProperties& properties, bool clean);
    // Sends no content: the properties, and the local file's dates, only.
    static std::shared_ptr<CheckinTask>
    createProppatchCheckin(const std::shared_ptr<WebDavClient>& client,
                           const std::shared_ptr<DavDocument>& ob, const FileName& localFile,
                           const Properties::PropPatchProperties& properties, bool clean);
    ~CheckinTask() override;

    // Called before the task is queued.
    void enableAppend();
    void setPutProperties(const FileName& localFile, const Properties::PropPatchProperties& properties,
                          const Net::URL& url, bool withCreated);

    void run() override;
    std::string toString() const override;
    std::int64_t getTotalBytes() const override;

private:
    CheckinTask(const std::shared_ptr<WebDavClient>& client, const std::shared_ptr<DavDocument>& document,
                const FileName& localFile, const Properties::PropPatchProperties& properties,
                bool sendContent, bool clean);

    void setDefaultDescriptions();
    void checkPreconditions(bool checkedOut);
    // PUTs the content; returns the checksum of what was sent.
    std::string sendContent(const Net::URL& url);
    void updateCachedDocument();
    void settleWorkingCopy();
    // The removals every new version needs whatever the caller gave: the comment and a stale package type.
    void addNewVersionRemovals();
    // Undoes the append's own check-out after a refused step; its failure is not reported.
    void releaseCheckout(const Net::URL& url);

    std::shared_ptr<WebDavClient> m_client;
    std::shared_ptr<DavDocument> m_document;
    FileName m_localFile;
    Properties::PropPatchProperties m_properties;
    bool m_sendContent;
    bool m_clean;
    bool m_append = false;
    std::string m_checksum;
};

} // namespace VelLox::DavClient
