#pragma once

#include <QAbstractItemModel>
#include <QString>

#include <memory>
#include <vector>

namespace VelLox::App {

class TemplateFile;
class TemplateObject;

// One row of the template editor's outline: the top "Templates" row (no file, no object), a template file,
// or a folder or document of a template. The id names the row in drag data.
struct TemplateNode
{
    quint64 id = 0;
    QString name;
    std::shared_ptr<TemplateFile> file;
    std::shared_ptr<TemplateObject> object;
    TemplateNode* parent = nullptr;
    std::vector<std::unique_ptr<TemplateNode>> children;

    bool isTop() const { return !file && !object; }
    bool isFile() const { return file && !object; }
    // Whether this node is `other` or lies below it.
    bool isWithin(const TemplateNode* other) const;
};

// What the outline asks of the editor for drags and drops; the editor decides.
class TemplateDragDropHandler
{
public:
    virtual ~TemplateDragDropHandler() = default;
    // False: the drag does not start. Null data: the drag starts but carries nothing (a template file).
    virtual bool writeItems(const std::vector<TemplateNode*>& nodes, QMimeData*& data) = 0;
    virtual Qt::DropAction validateDrop(const QMimeData* data, TemplateNode* target, int childIndex,
                                        Qt::DropAction action) = 0;
    virtual bool acceptDrop(const QMimeData* data, TemplateNode* target, int childIndex, Qt::DropAction action) = 0;
};

// The outline of templates as a tree model. Row icons are the editor's artwork by row kind, the selected
// row shown in its second form.
class TemplateOutlineModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // The private drag type: the id of the dragged row.
    static const QString& mimeType();

    explicit TemplateOutlineModel(QObject* parent = nullptr);
    ~TemplateOutlineModel() override;

    void setHandler(TemplateDragDropHandler* handler) { m_handler = handler; }
    // A new tree under a new top row named "Templates".
    TemplateNode* resetTop();
    TemplateNode* top() const { return m_top.get(); }
    // A row not yet in the tree, with the next id.
    std::unique_ptr<TemplateNode> makeNode(const QString& name);
    TemplateNode* appendChild(TemplateNode* parent, std::unique_ptr<TemplateNode> child);
    void removeNode(TemplateNode* node);
    void renameNode(TemplateNode* node, const QString& name);
    void setSelectedNode(TemplateNode* node);
    TemplateNode* nodeById(quint64 id) const;
    TemplateNode* nodeFor(const QModelIndex& index) const;
    QModelIndex indexFor(const TemplateNode* node) const;
    // The image name of the row as the Part's artwork names it.
    QString imageName(const TemplateNode* node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

private:
    std::unique_ptr<TemplateNode> m_top;
    TemplateNode* m_selected = nullptr;
    TemplateDragDropHandler* m_handler = nullptr;
    quint64 m_lastId = 0;
};

} // namespace VelLox::App
