#pragma once

#include "app/mailimport/FolderOutlineModel.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/TreeData.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTreeView>

#include <functional>
#include <optional>

class QModelIndex;

class QWidget;

namespace VelLox::Gui {
class GuiDavClient;
}

namespace VelLox::App {

// Chooses a destination folder for imported mail: the fixed choices "(Specific Folder)", "(System Default)"
// and "(Current Default)" and the server's folders under "Contents", each branch read from the server
// when first opened. A new subfolder can be added and named in place; nothing is made on the server.
// Main thread. Opening a branch never waits: the branch fills in once the connection's refresh of it has
// run.
class FolderOutlineController : public QObject
{
    Q_OBJECT

public:
    using Call = std::function<void()>;
    using SubFolders = std::function<void(const QList<Gui::TreeData>&)>;

    static const QString& specificFolder();
    static const QString& systemDefault();
    static const QString& currentDefault();
    // The name a new folder gets; selecting a node whose path ends in it starts naming it.
    static const QString& untitledFolder();

    // The outline is a child of `parent`.
    explicit FolderOutlineController(QWidget* parent = nullptr);
    ~FolderOutlineController() override;

    QTreeView* outlineView() const { return m_outlineView; }
    FolderOutlineModel* model() const { return m_model; }

    // The configured path, shown as "(Specific Folder)"; set before filling.
    void setPath(const QString& path);
    // Sent after every change of the chosen node, while `target` lives.
    void setOnChange(Call onChange, QObject* target);
    // Nodes titled `title` may be named in place; `onEdit` is sent when naming starts and when it ends.
    void allowEditWhen(const QString& title, Call onEdit, QObject* target);
    void setEnabled(bool enabled);
    // Replaces the whole tree; the top node `name` is filled from the connection's cache.
    QList<Gui::TreeData> expandFolder(const QString& name, Gui::GuiDavClient* client);
    QString selectedPath() const;
    // Shared by every chooser of the process: a name is being given to a new folder.
    static bool isEditing() { return mEditing; }
    void addDisabledPath(const QString& name);
    void removeDisabledPath(const QString& name);
    // A new folder node under the selected node, which is then selected and named; false when a child
    // already has the name (compared without regard to case). Under a branch still being read the node is
    // added once the read is in, so that it is held against the server's folders too: `refusedLater` runs
    // when one of them has the name.
    bool addChild(const QString& name, const QString& parentPath, Call refusedLater = {});

    // The folder's cached subfolders as nodes, sorted by name without regard to case.
    static QList<Gui::TreeData> getSortedSubFolders(const Gui::GuiDavFolderPtr& folder);
    // Asks the connection to refresh the folder's children and calls `done` with them once that refresh
    // has run (at once when none was needed). Never waits; `done` is dropped with this controller.
    void getSortedSubFolders(const Gui::GuiDavFolderPtr& folder, Gui::GuiDavClient& client, SubFolders done);
    // Reads a folder's branch on its first opening.
    void expandTreeNode(FolderOutlineModel::Node* node);

    // In-place naming, asked by the editor.
    bool textShouldBeginEditing(const QModelIndex& index);
    bool textShouldEndEditing(const QModelIndex& index, const QString& name);

private:
    void onSelectionChanged();
    void send(const Call& call, const QPointer<QObject>& target) const;
    void fillBranch(std::uint64_t id, const QList<Gui::TreeData>& folders);
    FolderOutlineModel::Node* selectedNode() const;
    bool insertNewFolder(FolderOutlineModel::Node* node, const QString& name, const QString& parentPath);

    // A new folder waiting for its parent's branch to be read.
    struct PendingFolder
    {
        std::uint64_t parent = 0;
        QString name;
        QString parentPath;
        Call refused;
    };

    static inline bool mEditing = false;

    QPointer<QTreeView> m_outlineView;
    FolderOutlineModel* m_model = nullptr;
    QPointer<Gui::GuiDavClient> m_connection;
    QString m_originalPath;
    Call m_onChange;
    QPointer<QObject> m_onChangeObject;
    QString m_editableTitle;
    Call m_onEdit;
    QPointer<QObject> m_onEditObject;
    QHash<QString, QString> m_dict;
    std::optional<PendingFolder> m_pendingFolder;
};

} // namespace VelLox::App
