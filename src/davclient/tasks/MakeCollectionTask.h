#pragma once

#include "common/FileName.h"
#include "davclient/client/DavClientException.h"
#include "davclient/client/PropertyNameList.h"
#include "davclient/tasks/MonitoredTask.h"
#include "davlib/PropPatchProperties.h"
#include "davlib/PropertyDef.h"

#include <memory>
#include <optional>
#include <string>

namespace VelLox::DavClient {

class DavCollection;
class WebDavClient;

// Folder-creation failures found before or instead of the server's answer.
class Mkcol_IllegalObjectException : public DavClientException
{
public:
    Mkcol_IllegalObjectException();
};

class Mkcol_PermissionDeniedException : public DavClientException
{
public:
    Mkcol_PermissionDeniedException();
};

class Mkcol_AlreadyExistsException : public DavClientException
{
public:
    Mkcol_AlreadyExistsException();
};

class Mkcol_GeneralException : public DavClientException
{
public:
    Mkcol_GeneralException();
};

// The settings a folder can carry, written with one PROPPATCH, or none when nothing was set. Setters are
// called before the task runs.
class BaseEditCollectionTask : public MonitoredSocketTask
{
public:
    // The name is a template of the server's "Templates" configuration folder.
    void setTemplate(const std::string& name);
    // Given (also empty), the list replaces the folder's document tags; never given, they are left alone.
    void setFileMetaTags(const Properties::MetaTagList& tags) { m_fileTags = tags; }
    void setViewColumns(const Properties::PropertyDefList& columns) { m_viewColumns = columns; }
    void setProperties(const Properties::PropPatchProperties& properties) { m_properties = properties; }
    void setPropertyOrder(const OrderedPropertyNameList& order) { m_propertyOrder = order; }
    // Values the user gave for the template's tags that it leaves to be given: sent after the template
    // has been applied, so that its empty values do not replace them.
    void setTemplateAnswers(const Properties::PropPatchProperties& answers) { m_templateAnswers = answers; }
    // The same for the sub-folders the template makes, each by its path below the folder ("Plans/Drafts").
    using SubFolderAnswers = std::vector<std::pair<std::string, Properties::PropPatchProperties>>;
    void setSubFolderAnswers(const SubFolderAnswers& answers) { m_subFolderAnswers = answers; }

protected:
    explicit BaseEditCollectionTask(const std::shared_ptr<WebDavClient>& client);

    // Sends one PROPPATCH when any setting is there to write, and a second one with the template's answers;
    // raises HttpResponseException unless it is answered 207.
    void sendProperties(const std::shared_ptr<DavCollection>& folder);

    std::shared_ptr<WebDavClient> m_client;
    std::string m_template;
    std::optional<Properties::MetaTagList> m_fileTags;
    Properties::PropertyDefList m_viewColumns;
    Properties::PropPatchProperties m_properties;
    OrderedPropertyNameList m_propertyOrder;
    Properties::PropPatchProperties m_templateAnswers;
    SubFolderAnswers m_subFolderAnswers;
};

// Creates one folder (MKCOL) below the parent, or below a cached sub-folder reached from it by a relative
// path, and writes its settings.
class MakeCollectionTask : public BaseEditCollectionTask
{
public:
    static std::shared_ptr<MakeCollectionTask> create(const std::shared_ptr<WebDavClient>& client,
                                                      const std::shared_ptr<DavCollection>& parent,
                                                      const std::string& name);
    static std::shared_ptr<MakeCollectionTask> create(const std::shared_ptr<WebDavClient>& client,
                                                      const std::shared_ptr<DavCollection>& parent,
                                                      const FileName& relativePath, const std::string& name);
    ~MakeCollectionTask() override;

    // Runs on the caller's thread without monitors; every failure reaches the caller.
    void runEx() { run(); }
    void run() override;
    std::string toString() const override;

private:
    MakeCollectionTask(const std::shared_ptr<WebDavClient>& client,
                       const std::shared_ptr<DavCollection>& parent, const FileName& relativePath,
                       const std::string& name);

    std::shared_ptr<DavCollection> m_parent;
    std::string m_name;
    FileName m_relativePath;
};

// Writes the settings of an existing folder.
class EditCollectionTask : public BaseEditCollectionTask
{
public:
    static std::shared_ptr<EditCollectionTask> create(const std::shared_ptr<WebDavClient>& client,
                                                      const std::shared_ptr<DavCollection>& folder);
    ~EditCollectionTask() override;

    void run() override;
    std::string toString() const override;

private:
    EditCollectionTask(const std::shared_ptr<WebDavClient>& client,
                       const std::shared_ptr<DavCollection>& folder);

    std::shared_ptr<DavCollection> m_folder;
};

// Makes every missing folder of a server path (components percent-encoded), from the root down. The first
// folder that cannot be made ends the walk and fails the task with the reason: the folders below it cannot
// exist either.
class EnsureCollectionExistsTask : public MonitoredSocketTask
{
public:
    EnsureCollectionExistsTask(const std::shared_ptr<WebDavClient>& client, const std::string& path);
    ~EnsureCollectionExistsTask() override;

    void setProperties(const Properties::PropPatchProperties& properties) { m_properties = properties; }
    void run() override;

private:
    std::shared_ptr<WebDavClient> m_client;
    std::string m_path;
    Properties::PropPatchProperties m_properties;
};

} // namespace VelLox::DavClient
