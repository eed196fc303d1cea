/*
 * Transfers folder settings to a collection task and checks new folder names. Nothing is sent from
 * here: setupTask only fills the task, and starting it is left to the caller.
 */
#include "app/folders/GuiAction_BaseEditFolder.h"

#include "davclient/tasks/MakeCollectionTask.h"
#include "davlib/PropertyDef.h"
#include "guilib/bridge/NorvikLog.h"

namespace VelLox::App {

namespace {

constexpr qsizetype s_longestFolderName = 1024;

} // namespace

void GuiAction_BaseEditFolder::setupTask(DavClient::BaseEditCollectionTask& task,
                                         const std::optional<Gui::MetaTagArray>& docMetaTags,
                                         const Properties::PropPatchProperties& metaTagProperties,
                                         const DavClient::OrderedPropertyNameList& metaTagOrder,
                                         const Gui::PropertyDefArray& columns,
                                         const std::optional<QString>& templateName)
{
    // A template excludes the rest: tags, properties, order and columns passed along with it are
    // dropped.
    if (templateName) {
        task.setTemplate(templateName->toStdString());
        return;
    }
    if (docMetaTags)
        task.setFileMetaTags(docMetaTags->makeMetaTagList());
    task.setProperties(metaTagProperties);
    if (!metaTagOrder.empty())
        task.setPropertyOrder(metaTagOrder);
    if (columns.count() > 0) {
        const auto definitions = columns.toPropertyDefList();
        Properties::PropertyDefList list;
        list.assign(definitions.begin(), definitions.end());
        task.setViewColumns(list);
    }
}

// Only the plain space is refused at the ends, and inner ones pass: "a b" is valid, " a" and "a/b"
// are not. The caller looks up the child, as this function has no access to the parent.
bool isValidFolderName(const QString& name, bool parentHasChild)
{
    NorvikLog(3, "isValidName");
    return !name.isEmpty() && !name.startsWith(QLatin1Char(' ')) && !name.endsWith(QLatin1Char(' ')) &&
           name.size() <= s_longestFolderName && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !parentHasChild;
}

} // namespace VelLox::App
