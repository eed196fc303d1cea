/*
 * Shows an object's tags as a tree of group headings and title-value rows in an outline that does
 * not scroll, so its height has to be computed from its rows. setupView builds the TagTreeItem
 * tree from the sorted definitions and one snapshot of the values, then puts TagTreeModel and
 * TagRowDelegate on top of it. Width changes and folding both lead to updateViewConstraints, which
 * adds up rowHeight over the visible rows. The delegate takes its sizes from the same rowHeight
 * and spacing, and the two must agree or rows are cut off. The controller owns the tree, while the
 * model and its indexes hold plain pointers into it.
 */
#include "app/details/DetailGroupedTagView.h"

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/VelLoxStyle.h"
#include "guilib/widgets/FlippedView.h"
#include "platform/Pasteboard.h"
#include "platform/Services.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>
#include <unordered_map>

namespace VelLox::App {

using namespace Gui;

namespace {

// The size the body has until it is laid out; the width also stands in for the text width in
// rowHeight while there is no outline.
constexpr int GroupedInitialWidth = 320;
constexpr int GroupedInitialHeight = 200;

// Reports width changes only. The controller answers them by setting heights, so reacting to
// height as well would feed its own changes back to it.
class GroupedView : public FlippedView
{
public:
    explicit GroupedView(std::function<void()> resized) : m_resized(std::move(resized)) {}

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        FlippedView::resizeEvent(event);
        if (m_resized && event->size().width() != event->oldSize().width())
            m_resized();
    }

private:
    std::function<void()> m_resized;
};

// The gap above every row but the first: rows do not touch, and no blank strip follows the last one.
int spacingAbove(const QModelIndex& index)
{
    // Only the first top-level row goes without a gap; the first child of a group has one.
    // outlineHeight counts the same way: four visible rows have three gaps.
    return index.row() == 0 && !index.parent().isValid()
               ? 0
               : int(std::ceil(VelLoxStyle::detailTagLineSpacing()));
}

// Paints each row's text document below its gap; a row is as tall as its text at the outline's width. The
// selected row, whose value Copy takes, is tinted.
class TagRowDelegate : public QStyledItemDelegate
{
public:
    TagRowDelegate(DetailGroupedTagView* owner, QObject* parent) : QStyledItemDelegate(parent), m_owner(owner) {}
    ~TagRowDelegate() override = default;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        TagTreeItem* item = TagTreeModel::itemOf(index);
        if (!item)
            return;
        const QRect text = option.rect.adjusted(0, spacingAbove(index), 0, 0);
        if (option.state & QStyle::State_Selected) {
            QColor tint = option.palette.color(QPalette::Highlight);
            tint.setAlphaF(0.2f);
            painter->fillRect(text, tint);
        }
        // The document is shared with rowHeight, which may have skipped it or laid it out for
        // another width, so the width is set again before drawing.
        QTextDocument* document = item->formattedValue();
        document->setTextWidth(text.width());
        painter->save();
        painter->translate(text.topLeft());
        QAbstractTextDocumentLayout::PaintContext context;
        // The clip is in the document's coordinates, which start at the text's corner after the
        // translate.
        context.clip = QRectF(0, 0, text.width(), text.height());
        painter->setClipRect(context.clip);
        document->documentLayout()->draw(painter, context);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        TagTreeItem* item = TagTreeModel::itemOf(index);
        if (!item || !m_owner || !m_owner->outlineView())
            return {};
        return QSize(m_owner->outlineView()->textWidthForLevel(item->level()),
                     m_owner->rowHeight(item) + spacingAbove(index));
    }

private:
    // The delegate is a child of the outline, which can outlive the controller; sizeHint then
    // finds null and answers an empty size.
    QPointer<DetailGroupedTagView> m_owner;
};

// The line height of a font in the row text.
double lineHeight(const QFont& font)
{
    return QFontMetricsF(font).lineSpacing();
}

} // namespace

DetailTagViewOutlineView::DetailTagViewOutlineView(QWidget* parent) : QTreeView(parent)
{
    setObjectName(QStringLiteral("DetailTagViewOutlineView"));
    setHeaderHidden(true);
    // A row can be chosen and its value copied, as the values of the common view above can.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFocusPolicy(Qt::ClickFocus);
    setIndentation(IndentationPerLevel);
    // Values wrap to different heights, so each row has to be measured by itself.
    setUniformRowHeights(false);
    // The controller fixes the outline's height to the sum of its rows, which leaves nothing to
    // scroll.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
}

bool DetailTagViewOutlineView::event(QEvent* event)
{
    // The main window holds Ctrl+C as its Copy, which copies the selected document: here it copies the row.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy) && currentIndex().isValid() && m_copy) {
        // Accepting the override makes Qt deliver the key as an ordinary key press, and
        // keyPressEvent then does the copying. With no current row or no handler the window's
        // shortcut keeps the key.
        event->accept();
        return true;
    }
    return QTreeView::event(event);
}

void DetailTagViewOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid() || !m_copy)
        return;
    // The menu action copies whatever row is current when it is triggered, so the row under the
    // mouse must become current first. The menu is built once and reused, which is why the action
    // captures no index.
    setCurrentIndex(index);
    if (!m_rowMenu) {
        m_rowMenu = new QMenu(this);
        m_rowMenu->setObjectName(QStringLiteral("DetailTagRowMenu"));
        QAction* copy = m_rowMenu->addAction(tr("Copy"));
        copy->setObjectName(QStringLiteral("copyRowItem"));
        connect(copy, &QAction::triggered, this, [this] {
            if (currentIndex().isValid() && m_copy)
                m_copy(currentIndex());
        });
    }
    m_rowMenu->popup(event->globalPos());
    event->accept();
}

void DetailTagViewOutlineView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy) && currentIndex().isValid() && m_copy) {
        m_copy(currentIndex());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// Takes one indentation step per level, plus one when top-level rows carry a fold arrow. If a step
// were 16, a frameless outline 300 wide with arrows would leave 268 for level 1. The floor of 1
// matters because QTextDocument reads a width of -1 as no wrapping.
int DetailTagViewOutlineView::textWidthForLevel(int level) const
{
    const int decorated = rootIsDecorated() ? 1 : 0;
    // The widget's own width: a view not shown yet has its geometry but not its viewport's.
    return std::max(1, width() - 2 * frameWidth() - indentation() * (level + decorated));
}

// The root is borrowed, not owned. The model sends no change signals, so the tree must be complete
// before a view uses it and stay unchanged while it does.
TagTreeModel::TagTreeModel(TagTreeItem* root, QObject* parent) : QAbstractItemModel(parent), m_root(root) {}

TagTreeItem* TagTreeModel::itemOf(const QModelIndex& index)
{
    return static_cast<TagTreeItem*>(index.internalPointer());
}

QModelIndex TagTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const TagTreeItem* node = parent.isValid() ? itemOf(parent) : m_root;
    if (!node || column != 0 || row < 0 || row >= int(node->children.size()))
        return {};
    // The item pointer travels in the index, and itemOf reads it back; an index is therefore good
    // only as long as its item lives.
    return createIndex(row, 0, node->children[std::size_t(row)].get());
}

// The root has no index of its own: items directly below it answer an invalid parent. For deeper
// items the row and pointer must equal those index() gives, or Qt would see two different indexes
// for one item.
QModelIndex TagTreeModel::parent(const QModelIndex& child) const
{
    const TagTreeItem* item = child.isValid() ? itemOf(child) : nullptr;
    TagTreeItem* node = item ? item->parent : nullptr;
    if (!node || node == m_root)
        return {};
    return createIndex(node->row(), 0, node);
}

int TagTreeModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only column 0 has children.
    if (parent.column() > 0)
        return 0;
    const TagTreeItem* node = parent.isValid() ? itemOf(parent) : m_root;
    return node ? int(node->children.size()) : 0;
}

int TagTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool TagTreeModel::hasChildren(const QModelIndex& parent) const
{
    const TagTreeItem* node = parent.isValid() ? itemOf(parent) : m_root;
    return node && node->isGroup && !node->children.empty();
}

QVariant TagTreeModel::data(const QModelIndex& index, int role) const
{
    TagTreeItem* item = index.isValid() ? itemOf(index) : nullptr;
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // The delegate paints from the item's document, not from this text, which serves
        // accessibility and the tree's keyboard search.
        return item->isGroup ? item->name : item->name + QLatin1Char('\t') + item->value;
    case Qt::ToolTipRole:
        return item->isGroup ? QVariant() : QVariant(item->value);
    default:
        return {};
    }
}

Qt::ItemFlags TagTreeModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

DetailGroupedTagView::DetailGroupedTagView(GuiDavClient* davClient, const GuiDavObjectPtr& davObject,
                                           QObject* parent)
    : PaletteBodyController(parent), m_davClient(davClient), m_davObject(davObject)
{
}

DetailGroupedTagView::~DetailGroupedTagView()
{
    // The rows go with this controller; the outline may outlive it a moment inside the palette.
    if (m_outlineView)
        m_outlineView->setModel(nullptr);
    // As a QObject child the model would otherwise be deleted in the base destructor, after
    // m_rootItem and its rows are gone. Null if the view was never made, which delete accepts.
    delete m_model;
}

QWidget* DetailGroupedTagView::makeView()
{
    // The widget can outlive the controller, so a late resize must find a null pointer rather than
    // a dead one.
    QPointer<DetailGroupedTagView> self(this);
    auto* view = new GroupedView([self] {
        if (self)
            self->onFrameSizeChanged();
    });
    view->setObjectName(QStringLiteral("DetailGroupedTagView"));
    view->resize(GroupedInitialWidth, GroupedInitialHeight);
    setupView(view);
    return view;
}

// The order matters: the tree is complete before the model sees it, and the decoration is decided
// before any row is measured because textWidthForLevel depends on it. Without groups there are no
// arrows and no indentation is lost.
void DetailGroupedTagView::setupView(QWidget* view)
{
    m_rootItem = setupTags();
    m_outlineView = new DetailTagViewOutlineView(view);
    m_model = new TagTreeModel(m_rootItem.get(), this);
    bool anyGroup = false;
    for (const auto& child : m_rootItem->children)
        anyGroup = anyGroup || child->isGroup;
    m_outlineView->setRootIsDecorated(anyGroup);
    m_outlineView->setItemDelegate(new TagRowDelegate(this, m_outlineView));
    m_outlineView->setModel(m_model);
    m_outlineView->setCopyHandler([self = QPointer<DetailGroupedTagView>(this)](const QModelIndex& index) {
        if (self)
            self->copyRow(index);
    });
    m_outlineView->expandAll();
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(Margin, Margin, Margin, Margin);
    layout->addWidget(m_outlineView);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Connected after expandAll, so folding recomputes the height only once the outline is set up.
    // The first height comes from viewDidLoad.
    connect(m_outlineView, &QTreeView::expanded, this, &DetailGroupedTagView::adjustSize);
    connect(m_outlineView, &QTreeView::collapsed, this, &DetailGroupedTagView::adjustSize);
    // Gives the outline its real width now, which rowHeight needs before the view is first shown.
    // Recording the body's width next makes a first resize event with the same width do nothing.
    layout->activate();
    m_lastWidth = view->width();
}

void DetailGroupedTagView::viewDidLoad()
{
    updateViewConstraints();
}

std::unique_ptr<TagTreeItem> DetailGroupedTagView::setupTags()
{
    // A copy: the connection's list is shared by every view and keeps its own order.
    PropertyDefArray tags = m_davClient ? m_davClient->allMetaTags() : PropertyDefArray();
    tags.sortBySequence();
    auto root = TagTreeItem::itemWithGroup(QString());
    // The values are copied under the object's lock once; formatting happens after it is released.
    m_snapshot = PropertySnapshot(m_davObject);
    // Needs m_snapshot filled, since shouldShowTag and the leaves read their values from it.
    addTagsToNode(root.get(), QString(), tags);
    return root;
}

// The cheap checks come before formatting. A tag passes with a single non-empty value, and
// addTagsToNode then makes a row for each of its values: "" and "a" give two rows, one of them
// blank.
bool DetailGroupedTagView::shouldShowTag(const OCPropertyDef& definition) const
{
    if (!definition.isViewable() || !m_snapshot.has(definition.tagName()))
        return false;
    if (m_filter && !m_filter(definition))
        return false;
    const auto values = m_snapshot.formatted(definition, m_davClient);
    return values && std::any_of(values->begin(), values->end(), [](const QString& v) { return !v.isEmpty(); });
}

// Puts the leaves of one group first and its subgroups after them, each in the sequence order of
// tags. When m_isGrouped is off, group membership is ignored and the leaves form one flat list.
void DetailGroupedTagView::addTagsToNode(TagTreeItem* node, const QString& group, const PropertyDefArray& tags,
                                         int depth)
{
    std::vector<std::unique_ptr<TagTreeItem>> leaves;
    std::vector<std::unique_ptr<TagTreeItem>> groups;
    double widest = 0;
    for (const OCPropertyDefPtr& definition : tags.items()) {
        if (m_isGrouped && !definition->isInGroup(group))
            continue;
        if (definition->isGroup()) {
            // Nesting deeper than this is a definition loop.
            if (!m_isGrouped || !definition->isViewable() || depth >= DepthLimit)
                continue;
            // Built before it is known whether any member has a value; a heading left without
            // children is dropped here and never reaches the tree.
            auto heading = TagTreeItem::itemWithGroup(definition->displayName());
            addTagsToNode(heading.get(), definition->tagName(), tags, depth + 1);
            if (!heading->children.empty())
                groups.push_back(std::move(heading));
            continue;
        }
        if (!shouldShowTag(*definition))
            continue;
        for (const QString& value : m_snapshot.formatted(*definition, m_davClient).value_or(QStringList())) {
            auto leaf = TagTreeItem::itemWithTag(*definition, value);
            widest = std::max(widest, leaf->titleWidth());
            leaves.push_back(std::move(leaf));
        }
    }
    for (auto& leaf : leaves) {
        // The widest title is known only after all leaves of this node exist, hence the second
        // loop. Titles 40, 75 and 60 wide all get 75, so their values line up; each group has its
        // own column.
        leaf->rightTabStop = widest;
        node->append(std::move(leaf));
    }
    for (auto& heading : groups)
        node->append(std::move(heading));
}

// Gives the height without the gap, rounded up so that no fraction of a line is lost.
int DetailGroupedTagView::rowHeight(TagTreeItem* item) const
{
    const int width = m_outlineView ? m_outlineView->textWidthForLevel(item->level()) : GroupedInitialWidth;
    if (item->isGroup)
        return int(std::ceil(lineHeight(VelLoxStyle::detailTagGroupFont())));
    const QFont& titleFont = VelLoxStyle::detailTagTitleFont();
    const QFont& infoFont = VelLoxStyle::detailTagInfoFont();
    // With the tab at 80 and a width of 268, a value 150 wide ends at 230 and takes one line,
    // while one 200 wide would end at 280 and has to be laid out below. An empty value leaves the
    // title's line height alone to count.
    const double tab = item->rightTabStop + TagTreeItem::TitleGap;
    // One line when the value fits after the tab stop: measured, no layout needed.
    if (!item->value.contains(QLatin1Char('\n')) &&
        tab + QFontMetricsF(infoFont).horizontalAdvance(item->value) <= width && item->titleWidth() <= tab)
        return int(std::ceil(std::max(lineHeight(titleFont), item->value.isEmpty() ? 0 : lineHeight(infoFont))));
    QTextDocument* document = item->formattedValue();
    document->setTextWidth(width);
    return int(std::ceil(document->size().height()));
}

// Copies the value without its title, or the name for a heading. An invalid index has a null item,
// so nothing is copied.
void DetailGroupedTagView::copyRow(const QModelIndex& index) const
{
    const TagTreeItem* item = TagTreeModel::itemOf(index);
    Platform::Pasteboard* pasteboard = m_davClient ? m_davClient->services().pasteboard : nullptr;
    if (!item || !pasteboard)
        return;
    Platform::PasteboardItems items;
    items.text = item->isGroup ? item->name : item->value;
    pasteboard->setItems(items);
}

// Walks into expanded rows only, so collapsed members add nothing. Three visible rows of 18 with a
// spacing of 4 give 54 + 8 = 62; no rows give 0, not a negative gap.
int DetailGroupedTagView::outlineHeight() const
{
    if (!m_outlineView || !m_model)
        return 0;
    const int spacing = int(std::ceil(VelLoxStyle::detailTagLineSpacing()));
    int height = 0;
    int rows = 0;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        const int count = m_model->rowCount(parent);
        for (int row = 0; row < count; ++row) {
            const QModelIndex index = m_model->index(row, 0, parent);
            height += rowHeight(TagTreeModel::itemOf(index));
            ++rows;
            if (m_outlineView->isExpanded(index))
                walk(index);
        }
    };
    walk(QModelIndex());
    return height + std::max(0, rows - 1) * spacing;
}

void DetailGroupedTagView::onFrameSizeChanged()
{
    QWidget* body = isViewLoaded() ? view() : nullptr;
    if (!body || body->width() == m_lastWidth)
        return;
    m_lastWidth = body->width();
    // Wrapping depends on the width, so the tree must drop its cached row heights and ask sizeHint
    // again.
    m_outlineView->doItemsLayout();
    updateViewConstraints();
}

void DetailGroupedTagView::adjustSize()
{
    updateViewConstraints();
}

// Sets the outline to exactly its rows' height and the body to that plus the top and bottom
// margins. Runs after loading, after each width change and after each fold.
void DetailGroupedTagView::updateViewConstraints()
{
    if (!m_outlineView)
        return;
    const int height = outlineHeight();
    m_outlineView->setFixedHeight(height);
    const int total = height + 2 * Margin;
    setExpandedHeight(total);
    // Open or closed is the body's visibility; the height it opens to is this.
    setHeightConstraint(total);
}

// False until the view has been made, because the tree does not exist before that. Afterwards a
// tag counts only if it got a row.
bool DetailGroupedTagView::containsTag(const QString& tagName) const
{
    return m_rootItem && nodeContainsTag(m_rootItem.get(), tagName);
}

bool DetailGroupedTagView::nodeContainsTag(const TagTreeItem* node, const QString& tagName)
{
    // Headings are judged by their members alone, so a group's own tag name is not found.
    if (!node->isGroup)
        return node->tagName == tagName;
    return std::any_of(node->children.begin(), node->children.end(),
                       [&](const auto& child) { return nodeContainsTag(child.get(), tagName); });
}

} // namespace VelLox::App
