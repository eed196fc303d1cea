#pragma once

#include <QtCore/QString>

namespace VelLox::Gui {

// Who is told, on the main thread, that a search of a result set has ended.
class SearchResultOwner
{
public:
    virtual ~SearchResultOwner() = default;
    virtual void onSearchStatus(const QString& message) = 0;
    virtual void onSearchFinish() = 0;
};

} // namespace VelLox::Gui
