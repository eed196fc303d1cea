/*
 * Turns a data source into its title, with an empty string for null.
 */
#include "guilib/browser/DavObjectFormatter.h"

#include "guilib/browser/ContentPaneDataSource.h"

namespace VelLox::Gui {

QString DavObjectFormatter::stringForObjectValue(const ContentPaneDataSource* value)
{
    return value ? value->title() : QString();
}

} // namespace VelLox::Gui
