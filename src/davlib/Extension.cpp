/*
 * Supplies the server's fixed folder paths. Four root paths are literals; the configuration
 * folders are joined below one of them and the per-user folders below the home root, through the
 * operator+ defined first. Fixed paths are function-local statics returned by reference, while
 * per-user paths are built anew on each call and returned by value.
 */
#include "davlib/Extension.h"

namespace VelLox {

UrlName operator+(const UrlName& url, const std::string& component)
{
    // Works on a copy, because addPath changes its object and the left operand may be one of the
    // shared constants.
    UrlName result(url);
    result.addPath(component);
    return result;
}

} // namespace VelLox

namespace VelLox::Extension {

// Unlike the paths below, this is a namespace-scope string, so another file's static initialiser
// may run before it is built.
const std::string metaTagExtension = ".xml";

const UrlName& getContentsFolderUrl()
{
    static const UrlName url("/Contents/");
    return url;
}

const UrlName& getTrashFolderUrl()
{
    static const UrlName url("/Trash/");
    return url;
}

const UrlName& getHomeFolderUrl()
{
    static const UrlName url("/Home/");
    return url;
}

const UrlName& getConfigFolderUrl()
{
    static const UrlName url("/VelLoxConfig/");
    return url;
}

// Function-local statics give thread-safe construction on first use.
#define VELLOX_CONFIG_FOLDER(function, component)                                                            \
    const UrlName& function()                                                                                \
    {                                                                                                        \
        static const UrlName url = getConfigFolderUrl() + component;                                         \
        return url;                                                                                          \
    }

// Each line defines one getter. Its first call also builds the configuration root if that has not
// happened yet, so the getters can be called in any order.
VELLOX_CONFIG_FOLDER(getMetaTagDefinitionFolderUrl, "MetaTags/")
VELLOX_CONFIG_FOLDER(getImageFolderUrl, "Images/")
VELLOX_CONFIG_FOLDER(getImportProfileFolderUrl, "ImportProfiles/")
VELLOX_CONFIG_FOLDER(getDocumentTemplatesFolderUrl, "MasterDocuments/")
VELLOX_CONFIG_FOLDER(getDocumentTemplateScriptsFolderUrl, "MasterDocuments Scripts/")
VELLOX_CONFIG_FOLDER(getReportsFolderUrl, "Reports/")
VELLOX_CONFIG_FOLDER(getClientExtensionsFolderUrl, "Client Extensions/")
VELLOX_CONFIG_FOLDER(getSyncFolderUrl, "Sync/")
VELLOX_CONFIG_FOLDER(QuickSearchConfigFileUrl, "search.cfg")
VELLOX_CONFIG_FOLDER(getGlobalViewsFolderUrl, "Views/")

#undef VELLOX_CONFIG_FOLDER

UrlName getUserViewsFolderUrl(const std::string& login)
{
    // The operators group from the left: login and ".views/" are added by two separate addPath
    // calls, not joined into one component first.
    return getHomeFolderUrl() + login + ".views/";
}

UrlName getUserSettingsFolderUrl(const std::string& login)
{
    return getHomeFolderUrl() + login + ".settings/";
}

namespace Template {

const std::string definitionExtension = ".template.xml";
const std::string propertyUseTemplate = "Template_Name";

const UrlName& getDefinitionFolderUrl()
{
    static const UrlName url = getConfigFolderUrl() + "Templates";
    return url;
}

} // namespace Template

} // namespace VelLox::Extension
