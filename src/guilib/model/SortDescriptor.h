#pragma once

#include <QString>

namespace VelLox::Gui {

// A sort order on one key: a tag definition's key name, whose values ComparableProperty compares.
struct SortDescriptor
{
    QString key;
    bool ascending = true;
    bool operator==(const SortDescriptor& other) const = default;
};

} // namespace VelLox::Gui
