#pragma once

#include "guilib/browser/TreeViewItem.h"

#include <QPointer>

namespace VelLox::Gui {

class GuiDavClient;

// A document's leaf row; it asks for a refresh of its document as soon as it exists.
class DocumentTreeViewItem : public TreeViewItem
{
public:
    DocumentTreeViewItem(GuiDavClient* client, GuiDavDocumentPtr document);

    GuiDavClient* davClient() const;
    void setDavClient(GuiDavClient* client);
    const GuiDavDocumentPtr& davDocument() const { return m_davDocument; }
    void setDavDocument(const GuiDavDocumentPtr& document) { m_davDocument = document; }

    GuiDavObjectPtr rootDavObject() const override;
    int childCount() const override { return 0; }
    TreeViewItemPtr childAtIndex(int) const override { return nullptr; }
    bool expandable() const override { return false; }
    bool isRefreshing() const override { return false; }
    void requestClientUpdate() override;
    void populateChildrenWithSortDescriptors(const QList<SortDescriptor>&) override {}
    void sortUsingDescriptors(const QList<SortDescriptor>&) override {}
    TreeViewItemPtr findDavObject(const GuiDavObjectPtr& object) override;
    std::optional<ComparableProperty> valueForKey(const QString& key) const override;

private:
    QPointer<GuiDavClient> m_davClient;
    GuiDavDocumentPtr m_davDocument;
};

} // namespace VelLox::Gui
