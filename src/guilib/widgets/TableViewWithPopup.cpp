/*
 * Shows tag-value rows in a table and edits them in place with the editor that each cell asks for.
 * Typed text and picked choices are written to the cell, the row is validated again, and the owner
 * hears whether all rows are valid. The row list is the source and the model is reloaded from it,
 * so code that swaps or trims the rows has to call reloadData() afterwards. The number of the
 * edited row, set when an editor is created and reset when it closes, decides whether a validity
 * change redraws one cell or reloads the table.
 */
#include "guilib/widgets/TableViewWithPopup.h"

#include "guilib/bridge/NorvikLog.h"
#include "guilib/widgets/TableViewWithPopupModel.h"
#include "guilib/widgets/WidgetImages.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>

namespace VelLox::Gui {

// Each row's own editor: the pop-up of its value cell's choices, or a text field with its placeholder
// that hands every keystroke to the table.
class TableViewWithPopupDelegate : public QStyledItemDelegate
{
public:
    explicit TableViewWithPopupDelegate(TableViewWithPopup* table)
        : QStyledItemDelegate(table), m_table(table)
    {
        connect(this, &QAbstractItemDelegate::closeEditor, table, [table](QWidget* editor) {
            // From here on a validity change reloads the whole table again instead of a single
            // cell.
            table->setEditedRow(-1);
            // The keyboard stays in the table after editing, unless the user has just put it elsewhere.
            QWidget* focus = QApplication::focusWidget();
            if (!focus || focus == editor || focus == table || table->isAncestorOf(focus))
                table->setFocus();
        });
    }

    // A choice counts as soon as it is picked: the cell, its status and the owner's buttons follow at once.
    // The list opens with the editor, so one click on the cell shows the choices.
    QComboBox* popupEditor(QWidget* parent) const
    {
        auto* popup = new QComboBox(parent);
        popup->setObjectName(QStringLiteral("tableValuePopup"));
        // Editors are created in a const method, but the delegate's signals are not const.
        auto* self = const_cast<TableViewWithPopupDelegate*>(this);
        connect(popup, &QComboBox::activated, self, [self, popup] {
            // The commit has to come first: closing makes the view let go of the editor, and a
            // later commit would no longer find the index it belongs to.
            Q_EMIT self->commitData(popup);
            Q_EMIT self->closeEditor(popup);
        });
        // Waits for the next pass of the event loop, because the view places and shows the editor
        // only after createEditor() returns. With the pop-up as context, the call is dropped if
        // the editor is deleted before then.
        QTimer::singleShot(0, popup, [popup] {
            if (popup->isVisible())
                popup->showPopup();
        });
        return popup;
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override
    {
        const auto row = m_table->tableData()->getRow(index.row());
        const auto cell = row ? row->getCell(index.column()) : nullptr;
        if (!cell)
            return nullptr;
        // Set before any editor exists, so that validity changes caused by typing or picking
        // already find the row marked as edited. A column without a cell returns earlier and
        // leaves the mark alone.
        m_table->setEditedRow(index.row());
        // Fixed choices win over items made on demand if a cell has both.
        if (cell->choices()) {
            auto* popup = popupEditor(parent);
            popup->addItems(*cell->choices());
            return popup;
        }
        if (cell->popupItems()) {
            auto* popup = popupEditor(parent);
            // Tells setModelData() to commit the title instead of the index, since
            // setObjectValue() can look up an index only in fixed choices.
            popup->setProperty("byTitle", true);
            const QList<TableDataCell::PopupItem> items = cell->popupItems()();
            QStringList titles;
            titles.reserve(items.size());
            for (const auto& item : items)
                titles.append(item.title);
            popup->addItems(titles);
            // The combo box's default model is a standard item model, which lets single entries be
            // greyed out. The pop-up was empty before, so entry i is item i.
            if (auto* model = qobject_cast<QStandardItemModel*>(popup->model())) {
                for (int i = 0; i < items.size(); ++i)
                    if (!items.at(i).enabled)
                        model->item(i)->setEnabled(false);
            }
            return popup;
        }
        auto* field = new QLineEdit(parent);
        field->setObjectName(QStringLiteral("tableValueField"));
        field->setPlaceholderText(cell->placeholder());
        const int rowNumber = index.row();
        const int column = index.column();
        // textEdited reports only what the user types; the setText() in setEditorData() does not
        // pass for a keystroke. Row and column are those at the time the editor opened.
        connect(field, &QLineEdit::textEdited, m_table,
                [table = m_table, rowNumber, column](const QString& text) {
                    table->editorTextChanged(rowNumber, column, text);
                });
        return field;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QString value = index.data(Qt::EditRole).toString();
        // A value that is not among the entries gives index -1, and the pop-up shows no choice.
        if (auto* popup = qobject_cast<QComboBox*>(editor))
            popup->setCurrentIndex(popup->findText(value));
        else if (auto* field = qobject_cast<QLineEdit*>(editor))
            field->setText(value);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // With the fixed choices "Yes" and "No", picking "No" commits 1 and setObjectValue()
        // stores "No"; a pop-up marked byTitle commits the text "No" itself.
        if (auto* popup = qobject_cast<QComboBox*>(editor))
            model->setData(index,
                           popup->property("byTitle").toBool() ? QVariant(popup->currentText())
                                                               : QVariant(popup->currentIndex()),
                           Qt::EditRole);
        else if (auto* field = qobject_cast<QLineEdit*>(editor))
            model->setData(index, field->text(), Qt::EditRole);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (m_table->columns().at(index.column()).tag != TableViewWithPopup::StatusColumnTag) {
            QStyledItemDelegate::paint(painter, option, index);
            paintPlaceholder(painter, option, index);
            return;
        }
        // The style draws the cell's background and selection without an icon; the status image is
        // then painted on top, so that it can be centred and follow the selection.
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        cell.icon = QIcon();
        cell.features &= ~QStyleOptionViewItem::HasDecoration;
        const QWidget* widget = option.widget;
        (widget ? widget->style() : QApplication::style())
            ->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        const bool selected = option.state & QStyle::State_Selected;
        // A 16 by 16 square around the middle: a cell of 40 by 20 at the origin has its centre at
        // (19, 9), so the image starts at (11, 1).
        const QRect image(option.rect.center() - QPoint(8, 8), QSize(16, 16));
        m_table->statusImage(index.row(), selected).paint(painter, image);
    }

private:
    // An empty cell shows its placeholder ("<Multiple Values>") as a field would, also while not edited.
    void paintPlaceholder(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const
    {
        if (!index.data(Qt::DisplayRole).toString().isEmpty())
            return;
        const auto row = m_table->tableData()->getRow(index.row());
        // The column's tag, not its position, is the number of the cell; a tag outside the row's
        // cells gives null and nothing is drawn.
        const auto cell = row ? row->getCell(m_table->columns().at(index.column()).tag) : nullptr;
        if (!cell || cell->placeholder().isEmpty())
            return;
        const QRect room = option.rect.adjusted(4, 0, -4, 0);
        painter->save();
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(cell->placeholder(), Qt::ElideRight, room.width()));
        painter->restore();
    }

    TableViewWithPopup* m_table;
};

const QString& TableViewWithPopup::dragType()
{
    static const QString type = QStringLiteral("vellox_tableviewwithpopup");
    return type;
}

const QString& TableViewWithPopup::requiredValueTooltip()
{
    static const QString text = QStringLiteral("Required Value");
    return text;
}

const QString& TableViewWithPopup::validationFailedTooltip()
{
    static const QString text = QStringLiteral("Validation failed... one of\n * Invalid Characters\n"
                                               " * Outside range or\n * Doesn't match pattern");
    return text;
}

TableViewWithPopup::TableViewWithPopup(QWidget* parent)
    : QTableView(parent), m_tableData(std::make_shared<TableData>()),
      m_model(new TableViewWithPopupModel(this))
{
    NorvikLog(3, "TableViewWithPopup awakeFromNib");
    // Setting the model also creates the selection model that the selection methods below use
    // unchecked.
    setModel(m_model);
    setItemDelegate(new TableViewWithPopupDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // After a move action the view would remove the dragged row from the model itself; with a copy
    // it leaves the rows alone, and acceptDrop() does the reordering.
    setDefaultDropAction(Qt::CopyAction);
    setDragDropOverwriteMode(false);
    // Only the edit key starts editing on its own; mouse clicks go through the handler below,
    // which leaves out status and check box columns.
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(false);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        NorvikLog(3, "doClick:");
        if (index.isValid() && m_columns.at(index.column()).tag != StatusColumnTag &&
            !m_columns.at(index.column()).checkBox)
            edit(index);
    });
}

TableViewWithPopup::~TableViewWithPopup()
{
    // The base's teardown closes an open editor: its commit and close signals must not reach a table
    // already half destroyed.
    if (QAbstractItemDelegate* delegate = itemDelegate())
        delegate->disconnect(this);
    m_notify = nullptr;
    m_notifierTarget = nullptr;
}

void TableViewWithPopup::setColumns(const QList<Column>& columns)
{
    m_columns = columns;
    // The reload comes before the widths and heights, which are set on header sections that follow
    // the model.
    m_model->reload();
    for (int i = 0; i < m_columns.size(); ++i)
        setColumnWidth(i, m_columns.at(i).width);
    applyRowHeights();
}

void TableViewWithPopup::setTableData(std::shared_ptr<TableData> data)
{
    // Null is replaced by an empty table, because the other methods use the data without checking
    // it. The view is not refreshed here.
    m_tableData = data ? std::move(data) : std::make_shared<TableData>();
}

void TableViewWithPopup::clearForwardRows()
{
    const QModelIndexList selected = selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        NorvikLog(3, "Nothing selected!");
        return;
    }
    // Keeps everything up to and including the selected row: with row 2 of six selected, keep is 3
    // and rows 3 to 5 go. The view still has to be reloaded.
    const int keep = selected.front().row() + 1;
    while (m_tableData->count() > keep)
        m_tableData->removeLastRow();
}

std::shared_ptr<TableDataRow> TableViewWithPopup::getSelectedRow() const
{
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? nullptr : m_tableData->getRow(selected.front().row());
}

void TableViewWithPopup::reloadData()
{
    // Heights are applied after the model's reload so that they reach the new rows, and the owner
    // is told last.
    m_model->reload();
    applyRowHeights();
    notifyParentOfStatus();
}

void TableViewWithPopup::reloadCell(int row, int column)
{
    m_model->reloadCell(row, column);
}

bool TableViewWithPopup::areAllTagsValid() const
{
    // Reads the stored verdicts without running a validator, so a row that was never validated
    // counts as valid, and so does an empty table.
    for (const auto& row : m_tableData->rows())
        if (!row->isValid())
            return false;
    return true;
}

bool TableViewWithPopup::getAndResetHasChanged()
{
    // Reading clears the flag: after a drop the first call answers true and the next one false,
    // until another row is moved.
    return std::exchange(m_hasChanged, false);
}

void TableViewWithPopup::setNotifier(std::function<void(bool)> notify, QObject* target)
{
    // An incomplete pair is ignored and an earlier notifier stays in place, so passing null does
    // not unregister it.
    if (!notify || !target)
        return;
    m_notify = std::move(notify);
    m_notifierTarget = target;
}

void TableViewWithPopup::notifyParentOfStatus()
{
    if (m_notify && m_notifierTarget)
        m_notify(areAllTagsValid());
}

void TableViewWithPopup::editorTextChanged(int row, int column, const QString& text)
{
    const auto tableRow = m_tableData->getRow(row);
    const auto cell = tableRow ? tableRow->getCell(column) : nullptr;
    if (!cell)
        return;
    // The cell takes the text with every keystroke, before the editor commits, so that the
    // validator judges what is being typed.
    cell->setValue(text);
    if (tableRow->determineValidity(this))
        notifyParentOfStatus();
    // The status image follows at once, wherever the status column is.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).tag == StatusColumnTag)
            reloadCell(row, i);
}

bool TableViewWithPopup::setObjectValue(const QVariant& value, int column, int row)
{
    NorvikLog(3, "setObjectValue...");
    const auto tableRow = m_tableData->getRow(row);
    // Translates the view's column into the cell number stored as its tag. A column out of range
    // is handled like the status column.
    const int tag = column >= 0 && column < m_columns.size() ? m_columns.at(column).tag : StatusColumnTag;
    const auto cell = tableRow && tag >= 0 ? tableRow->getCell(tag) : nullptr;
    if (!cell)
        return false;
    if (cell->choices()) {
        const int item = value.toInt();
        // An index outside the choices, such as the -1 of a pop-up with nothing chosen, keeps the
        // old value; the row is still validated and the call still answers true.
        if (item >= 0 && item < cell->choices()->size())
            cell->setValue(cell->choices()->at(item));
    } else {
        cell->setValue(value.toString());
    }
    // If no row is being edited, the validity change has already reloaded the table and told the
    // owner, who then hears the same answer twice; the notifier must tolerate repeats.
    if (tableRow->determineValidity(this))
        notifyParentOfStatus();
    m_model->reloadCell(row, column);
    return true;
}

bool TableViewWithPopup::acceptDrop(int sourceRow, int targetRow)
{
    if (sourceRow < 0 || sourceRow >= m_tableData->count())
        return false;
    // The target is an insertion position, so the row count itself is allowed and means the end.
    // With four rows, 9 becomes 4 and -1 becomes 0, the top.
    m_tableData->moveRow(sourceRow, std::clamp(targetRow, 0, m_tableData->count()));
    m_hasChanged = true;
    reloadData();
    return true;
}

QString TableViewWithPopup::tooltipFor(int row, int column) const
{
    const auto tableRow = m_tableData->getRow(row);
    if (!tableRow)
        return {};
    const auto value = tableRow->getCell(1);
    const bool status =
        column >= 0 && column < m_columns.size() && m_columns.at(column).tag == StatusColumnTag;
    // In the status column an invalid row's failure comes before any note: an empty or absent
    // value is reported as required, other text as failed validation. Other columns go straight to
    // the definition's tooltip, even in an invalid row.
    if (status && !tableRow->isValid())
        return !value || value->value().isEmpty() ? requiredValueTooltip() : validationFailedTooltip();
    if (status && value && !value->note().isEmpty())
        return value->note();
    return value && value->propertyDef() ? value->propertyDef()->tooltip() : QString("");
}

QIcon TableViewWithPopup::statusImage(int row, bool selected) const
{
    const auto tableRow = m_tableData->getRow(row);
    // A row number without a row shows the tick, not the warning.
    const bool valid = !tableRow || tableRow->isValid();
    if (valid)
        return WidgetImages::icon(selected ? QStringLiteral("tableview_tick2")
                                           : QStringLiteral("tableview_tick"));
    return WidgetImages::icon(selected ? QStringLiteral("tableview_warn2")
                                       : QStringLiteral("tableview_warn"));
}

int TableViewWithPopup::heightOfRow(int row) const
{
    const auto tableRow = m_tableData->getRow(row);
    // A multiline row gets two pixels more than its own height, 52 for the default of 50; other
    // rows, and numbers without a row, get the standard height.
    return tableRow && tableRow->canbeMultiline() ? tableRow->multilineHeight() + 2 : RowHeight;
}

void TableViewWithPopup::applyRowHeights()
{
    // Sizes belong to header sections, not to the row objects, so they have to be set again after
    // rows are moved or replaced.
    for (int row = 0; row < m_tableData->count(); ++row)
        verticalHeader()->resizeSection(row, heightOfRow(row));
}

} // namespace VelLox::Gui
