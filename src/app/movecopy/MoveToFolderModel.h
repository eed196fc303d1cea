#pragma once

#include "guilib/model/GuiDavObject.h"

#include <QAbstractItemModel>

#include <memory>
#include <vector>

namespace VelLox::Gui {

class GuiDavClient;

// The folders of one server as a tree, from the cache: the top level is the root folder's sub-folders. A
// node lists its sub-folders the first time it is asked, asking the connection to re-read the folder when
// stale; `refresh` takes in what a re-read brought. Main thread.
class MoveToFolderModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit MoveToFolderModel(GuiDavClient* client, QObject* parent = nullptr);
    ~MoveToFolderModel() override;

    GuiDavFolderPtr folderForIndex(const QModelIndex& index) const;
    // The row showing the folder, invalid when no listed node shows it.
    QModelIndex indexForFolder(const GuiDavObjectPtr& folder) const;
    // Lists the folder's sub-folders again from the cache, when a node shows it (the root included).
    void refresh(const GuiDavObjectPtr& folder);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Node;
    Node* nodeFor(const QModelIndex& index) const;
    Node* findNode(Node* from, const GuiDavObjectPtr& folder) const;
    void list(Node* node) const;

    GuiDavClient* m_client;
    std::unique_ptr<Node> m_root;
};

} // namespace VelLox::Gui
