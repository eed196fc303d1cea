#pragma once

#include "app/search/SearchControlsDelegate.h"
#include "guilib/browser/StoredFieldsDataSource.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/search/SearchResultOwner.h"
#include "platform/Services.h"

#include <QPointer>

#include <memory>
#include <vector>

class QTimer;

namespace VelLox::DavClient {
class SavedSearch;
}

namespace VelLox::Gui {
class GuiDavClient;
class SearchResults;
} // namespace VelLox::Gui

namespace VelLox::App {

class AdvancedSearchController;
class SearchDataSource;

// The results node of a search tab: the run's results as ordinary folder, document and version rows, made
// when the run finishes (or when the pane asks). Starts its search by itself once, 0.1 s after the pane
// first asks for an update. Main thread.
class SearchTreeViewItem : public Gui::TreeViewItem
{
public:
    static constexpr int StartDelayMs = 100;

    SearchTreeViewItem(Gui::GuiDavClient* client, Gui::GuiDavFolderPtr root,
                       Gui::ContentPaneDataSourceDelegate* delegate,
                       std::shared_ptr<Gui::SearchResults> results,
                       std::weak_ptr<SearchDataSource> dataSource);
    ~SearchTreeViewItem() override;

    Gui::GuiDavObjectPtr rootDavObject() const override { return m_rootDavObject; }
    int childCount() const override { return int(m_davTreeItems.size()); }
    Gui::TreeViewItemPtr childAtIndex(int index) const override { return m_davTreeItems.at(size_t(index)); }
    bool expandable() const override { return true; }
    bool isRefreshing() const override;
    void requestClientUpdate() override;
    void populateChildrenWithSortDescriptors(const QList<Gui::SortDescriptor>& descriptors) override;
    void sortUsingDescriptors(const QList<Gui::SortDescriptor>& descriptors) override;
    Gui::TreeViewItemPtr findDavObject(const Gui::GuiDavObjectPtr& object) override;
    std::optional<Gui::ComparableProperty> valueForKey(const QString&) const override { return std::nullopt; }

    void populateChildren() { populateChildrenWithSortDescriptors(m_sortDescriptors); }
    // The next populate in the same order keeps the rows made last instead of making and sorting them
    // again: the pane's refresh right after a finish asks for the rows the finish has just made.
    void setKeepRows(bool keep) { m_keepRows = keep; }
    void performClientUpdate();
    bool isStartPending() const;

private:
    QPointer<Gui::GuiDavClient> m_davClient;
    Gui::GuiDavFolderPtr m_rootDavObject;
    Gui::WeakDataSourceDelegate m_delegate;
    std::shared_ptr<Gui::SearchResults> m_searchResults;
    std::weak_ptr<SearchDataSource> m_searchDataSource;
    QList<Gui::SortDescriptor> m_sortDescriptors;
    std::vector<Gui::TreeViewItemPtr> m_davTreeItems;
    bool m_keepRows = false;
    std::unique_ptr<QTimer> m_startTimer;
};

// The content of a search tab: the advanced-search panel above the results, the run of its search and the
// tab's title. Main thread.
class SearchDataSource : public Gui::StoredFieldsDataSource,
                         public Gui::SearchResultOwner,
                         public SearchControlsDelegate,
                         public std::enable_shared_from_this<SearchDataSource>
{
public:
    static std::shared_ptr<SearchDataSource> create(const Platform::Services& services,
                                                    Gui::GuiDavClient* client,
                                                    const Gui::GuiDavFolderPtr& folder,
                                                    Gui::ContentPaneDataSourceDelegate* delegate);
    // Makes the tabs offer searches with this data source.
    static void registerWithTabs();
    ~SearchDataSource() override;

    void setSearch(const std::shared_ptr<DavClient::SavedSearch>& search);
    std::shared_ptr<DavClient::SavedSearch> search() const { return m_search; }
    void startSearch();
    void setStatus(const QString& status, const QString& tooltip);
    void onOpenEnclosingFolder(Gui::GuiActionController* controller);

    QString title() const override { return m_title; }
    QString tooltip() const override { return m_tooltip; }
    Gui::GuiDavObjectPtr rootDavObject() const override { return m_davFolder; }
    Gui::TreeViewItemPtr treeViewItem() override { return m_searchTreeViewItem; }
    bool isDavObject(const Gui::GuiDavObjectPtr&) const override { return false; }
    QList<std::shared_ptr<Gui::ContentViewColumn>> columnData() const override;
    void sortUsingDescriptors(const QList<Gui::SortDescriptor>& descriptors) override;
    Gui::ContentPaneDataSourcePtr parentDataSource() override;
    Gui::ContentPaneDataSourcePtr dataSourceForFolder(const Gui::GuiDavFolderPtr& folder) override;
    void updateContextMenu(QMenu* menu, Gui::GuiActionController* controller) override;
    void forceRefresh() override { startSearch(); }
    void didBecomeActive() override;
    void didBecomeDeactive() override;
    std::shared_ptr<Gui::Location> asLocation() override;
    bool isSearch() const override { return true; }
    QWidget* panelView() override;
    std::optional<double> panelViewHeight() const override;
    std::optional<double> panelViewMinHeight() const override;
    std::optional<QString> statusMessage() const override { return m_statusMessage; }
    std::optional<QString> statusTooltip() const override { return m_statusTooltip; }

    // SearchResultOwner.
    void onSearchStatus(const QString& message) override;
    void onSearchFinish() override;

    // SearchControlsDelegate.
    void searchControlsStart(AdvancedSearchController* panel) override;
    void searchControlsMore(AdvancedSearchController* panel) override;
    void setQuickSearchText(const QString& text) override;
    void searchControlsSizeChanged(AdvancedSearchController* panel) override;
    void searchControlsClosed(AdvancedSearchController*) override {}
    void searchControlsChangedName(AdvancedSearchController* panel, const QString& name) override;
    void searchControlsSaved(AdvancedSearchController* panel) override;
    bool isAdminUser() const override;
    bool hasMore() const override;
    QString searchScope() const override;
    void searchControlsColumnsChanged(AdvancedSearchController* panel) override;

    AdvancedSearchController* searchControls() const { return m_searchControls.get(); }
    Gui::SearchResults* searchResults() const { return m_searchResults.get(); }
    const std::shared_ptr<SearchTreeViewItem>& searchTreeViewItem() const { return m_searchTreeViewItem; }
    Gui::GuiDavClient* davClient() const { return m_davClient; }
    const Gui::GuiDavFolderPtr& davFolder() const { return m_davFolder; }
    QString quickSearchName() const { return m_quickSearchName; }

private:
    SearchDataSource(const Platform::Services& services, Gui::GuiDavClient* client,
                     Gui::GuiDavFolderPtr folder);
    void updateTitle();
    void setTitle(const QString& title);
    void showFailure(const QString& message);
    void takeTheFoldersColumns();
    // The views list's own object for a saved view it holds (matched by ID), else `search` itself.
    std::shared_ptr<DavClient::SavedSearch>
    storedViewFor(const std::shared_ptr<DavClient::SavedSearch>& search) const;

    Platform::Services m_services;
    QString m_title;
    QString m_tooltip;
    QPointer<Gui::GuiDavClient> m_davClient;
    Gui::GuiDavFolderPtr m_davFolder;
    std::unique_ptr<AdvancedSearchController> m_searchControls;
    QString m_statusMessage;
    QString m_statusTooltip;
    std::shared_ptr<SearchTreeViewItem> m_searchTreeViewItem;
    std::shared_ptr<Gui::SearchResults> m_searchResults;
    QString m_quickSearchName;
    std::shared_ptr<DavClient::SavedSearch> m_search;
};

// Bounds a query pane above a results pane in a splitter. Nothing in the client installs it: the content
// pane bounds the search panel by the panel's own heights.
class ClientQueryDelegate
{
public:
    double topMinimum = 120;
    double topMaximum = 315;
    double bottomMinimum = 200;

    bool canCollapseSubview(int index) const { return index == 0; }
    double constrainMinCoordinate(double proposed) const { return float(proposed + topMinimum); }
    double constrainMaxCoordinate(double proposed) const
    {
        return float(std::min(proposed - bottomMinimum, topMaximum));
    }
    // The heights of the two panes after the splitter became `height` high.
    struct Heights
    {
        double top;
        double bottom;
    };
    Heights resizeSubviews(double oldTop, double height, double divider) const;
};

} // namespace VelLox::App
