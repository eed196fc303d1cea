#pragma once

#include "app/details/PropertySnapshot.h"
#include "app/details/TagTreeItem.h"
#include "guilib/model/GuiDavObject.h"
#include "guilib/model/PropertyDefArray.h"
#include "guilib/widgets/PaletteBodyController.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QTreeView>

#include <functional>
#include <memory>

class QMenu;

namespace VelLox::Gui {
class GuiDavClient;
}

namespace VelLox::App {

class DetailGroupedTagView;

// The outline of the grouped tag list: one row selectable at a time, whose value Copy takes; no header, no
// scroll bars of its own (the details tab scrolls), rows as tall as their wrapped text.
class DetailTagViewOutlineView : public QTreeView
{
    Q_OBJECT

public:
    static constexpr int IndentationPerLevel = 16;

    explicit DetailTagViewOutlineView(QWidget* parent = nullptr);
    // The width a row of that level has for its text.
    int textWidthForLevel(int level) const;
    // Called with the current row on the Copy key.
    void setCopyHandler(std::function<void(const QModelIndex&)> copy) { m_copy = std::move(copy); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::function<void(const QModelIndex&)> m_copy;
    // The row's context menu, made on first use; a child of the outline.
    QMenu* m_rowMenu = nullptr;
};

// The rows of the grouped tag list as a model over TagTreeItem nodes; the root is not shown.
class TagTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit TagTreeModel(TagTreeItem* root, QObject* parent = nullptr);

    static TagTreeItem* itemOf(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;

private:
    TagTreeItem* m_root;
};

// The palette body that lists every further tag value of an object: one row per value of every viewable
// tag the filter lets through, grouped under the tag groups in grouped mode. Built once, when the view is
// first asked for; keeps its height equal to its outline's. Main thread.
class DetailGroupedTagView : public Gui::PaletteBodyController
{
    Q_OBJECT

public:
    static constexpr int Margin = 12;
    static constexpr int DepthLimit = 20;
    using Filter = std::function<bool(const Gui::OCPropertyDef&)>;

    DetailGroupedTagView(Gui::GuiDavClient* davClient, const Gui::GuiDavObjectPtr& davObject,
                         QObject* parent = nullptr);
    ~DetailGroupedTagView() override;

    bool isGrouped() const { return m_isGrouped; }
    void setIsGrouped(bool grouped) { m_isGrouped = grouped; }
    void setFilter(Filter filter) { m_filter = std::move(filter); }

    std::unique_ptr<TagTreeItem> setupTags();
    bool shouldShowTag(const Gui::OCPropertyDef& definition) const;
    void addTagsToNode(TagTreeItem* node, const QString& group, const Gui::PropertyDefArray& tags, int depth = 0);
    // The height the outline needs for its width: every shown row, each as tall as its text.
    int outlineHeight() const;
    void onFrameSizeChanged();
    void adjustSize();
    void updateViewConstraints();

    bool containsTag(const QString& tagName) const;
    static bool nodeContainsTag(const TagTreeItem* node, const QString& tagName);

    DetailTagViewOutlineView* outlineView() const { return m_outlineView; }
    TagTreeItem* rootItem() const { return m_rootItem.get(); }
    TagTreeModel* model() const { return m_model; }
    Gui::GuiDavClient* davClient() const { return m_davClient; }
    const Gui::GuiDavObjectPtr& davObject() const { return m_davObject; }
    // The height of one row's text at the outline's current width, without the gap above it.
    int rowHeight(TagTreeItem* item) const;
    // Puts the row's value (a group's name) on the pasteboard as text.
    void copyRow(const QModelIndex& index) const;

protected:
    QWidget* makeView() override;
    void viewDidLoad() override;

private:
    void setupView(QWidget* view);

    double m_lastWidth = 0;
    bool m_isGrouped = true;
    Gui::GuiDavClient* m_davClient;
    Gui::GuiDavObjectPtr m_davObject;
    Filter m_filter;
    PropertySnapshot m_snapshot;
    QPointer<DetailTagViewOutlineView> m_outlineView;
    std::unique_ptr<TagTreeItem> m_rootItem;
    TagTreeModel* m_model = nullptr;
};

} // namespace VelLox::App
