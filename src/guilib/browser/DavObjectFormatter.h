#pragma once

#include <QString>

namespace VelLox::Gui {

class ContentPaneDataSource;

// Shows an object by its title; text never turns back into an object.
class DavObjectFormatter
{
public:
    static QString stringForObjectValue(const ContentPaneDataSource* value);
};

} // namespace VelLox::Gui
