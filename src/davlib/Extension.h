#pragma once

#include "common/FileName.h"

#include <string>

// The server's fixed folders. Fixed locations are built once, on first use, and shared read-only.
namespace VelLox::Extension {

const UrlName& getContentsFolderUrl();
const UrlName& getTrashFolderUrl();
const UrlName& getHomeFolderUrl();
const UrlName& getConfigFolderUrl();
const UrlName& getMetaTagDefinitionFolderUrl();
const UrlName& getImageFolderUrl();
const UrlName& getImportProfileFolderUrl();
const UrlName& getDocumentTemplatesFolderUrl();
const UrlName& getDocumentTemplateScriptsFolderUrl();
const UrlName& getReportsFolderUrl();
const UrlName& getClientExtensionsFolderUrl();
const UrlName& getSyncFolderUrl();
// A document, not a folder.
const UrlName& QuickSearchConfigFileUrl();
const UrlName& getGlobalViewsFolderUrl();

UrlName getUserViewsFolderUrl(const std::string& login);
UrlName getUserSettingsFolderUrl(const std::string& login);

extern const std::string metaTagExtension;

namespace Template {
// No trailing separator.
const UrlName& getDefinitionFolderUrl();
extern const std::string definitionExtension;
extern const std::string propertyUseTemplate;
} // namespace Template

} // namespace VelLox::Extension

namespace VelLox {
// A copy of `url` with `component` joined by addPath.
UrlName operator+(const UrlName& url, const std::string& component);
} // namespace VelLox
