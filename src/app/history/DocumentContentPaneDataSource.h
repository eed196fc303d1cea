#pragma once

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/browser/StoredFieldsDataSource.h"
#include "guilib/model/GuiDavDocument.h"

#include <QPointer>

#include <mutex>
#include <optional>
#include <vector>

namespace VelLox::Gui {
class GuiDavClient;
} // namespace VelLox::Gui

namespace VelLox::App {

// The version list of one document: a flat list of its cached versions with a graph column, the version
// name and the view columns of the document's folder. It is its own root row. Rows are rebuilt from the
// cache without server reads and keep their identity for versions still there. Main thread.
class DocumentContentPaneDataSource : public Gui::StoredFieldsDataSource, public Gui::TreeViewItem
{
public:
    DocumentContentPaneDataSource(Gui::GuiDavClient* client, Gui::GuiDavDocumentPtr document,
                                  Gui::ContentPaneDataSourceDelegate* delegate);

    Gui::GuiDavClient* davClient() const { return m_davClient.data(); }
    const Gui::GuiDavDocumentPtr& davDocument() const { return m_davDocument; }
    // Null before the first population.
    const std::optional<std::vector<Gui::TreeViewItemPtr>>& davTreeItems() const { return m_davTreeItems; }

    QString title() const override;
    QString tooltip() const override;
    Gui::GuiDavObjectPtr rootDavObject() const override { return m_davDocument; }
    Gui::TreeViewItemPtr treeViewItem() override { return shared_from_this(); }
    // A version is matched against the stored selection, anything else against the document.
    bool isDavObject(const Gui::GuiDavObjectPtr& object) const override;
    QList<std::shared_ptr<Gui::ContentViewColumn>> columnData() const override;
    void sortUsingDescriptors(const QList<Gui::SortDescriptor>& descriptors) override;
    Gui::ContentPaneDataSourcePtr parentDataSource() override { return nullptr; }
    Gui::ContentPaneDataSourcePtr dataSourceForFolder(const Gui::GuiDavFolderPtr&) override { return nullptr; }
    void updateContextMenu(QMenu*, Gui::GuiActionController*) override {}
    void forceRefresh() override;
    void didBecomeActive() override {}
    void didBecomeDeactive() override {}
    // A version list is no place in the navigation history: always throws.
    std::shared_ptr<Gui::Location> asLocation() override;
    bool isSearch() const override { return false; }

    int childCount() const override { return m_davTreeItems ? int(m_davTreeItems->size()) : 0; }
    Gui::TreeViewItemPtr childAtIndex(int index) const override;
    bool expandable() const override { return false; }
    bool isRefreshing() const override { return false; }
    void requestClientUpdate() override;
    void populateChildrenWithSortDescriptors(const QList<Gui::SortDescriptor>& descriptors) override;
    Gui::TreeViewItemPtr findDavObject(const Gui::GuiDavObjectPtr& object) override;
    std::optional<Gui::ComparableProperty> valueForKey(const QString& key) const override;

private:
    std::recursive_mutex m_mutex;
    QPointer<Gui::GuiDavClient> m_davClient;
    Gui::GuiDavDocumentPtr m_davDocument;
    // Version rows (VersionTreeViewItem) in display order.
    std::optional<std::vector<Gui::TreeViewItemPtr>> m_davTreeItems;
};

} // namespace VelLox::App
