#pragma once

#include <QString>

namespace VelLox::App {

class AdvancedSearchController;

// The owner of an advanced-search panel: runs its searches and follows its changes.
class SearchControlsDelegate
{
public:
    virtual ~SearchControlsDelegate() = default;
    virtual void searchControlsStart(AdvancedSearchController* panel) = 0;
    virtual void searchControlsMore(AdvancedSearchController* panel) = 0;
    virtual void setQuickSearchText(const QString& text) = 0;
    virtual void searchControlsSizeChanged(AdvancedSearchController* panel) = 0;
    virtual void searchControlsClosed(AdvancedSearchController* panel) = 0;
    virtual void searchControlsChangedName(AdvancedSearchController* panel, const QString& name) = 0;
    virtual bool isAdminUser() const = 0;
    virtual bool hasMore() const = 0;
    // The server path of the folder the search runs in: a view saved from here runs there when opened.
    virtual QString searchScope() const { return {}; }
    // The rows were stored as a saved view: a new one, or the one shown rewritten.
    virtual void searchControlsSaved(AdvancedSearchController*) {}
    // The columns were chosen anew.
    virtual void searchControlsColumnsChanged(AdvancedSearchController*) {}
};

} // namespace VelLox::App
