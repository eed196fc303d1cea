/*
 * Runs a one-column table whose rows are cell widgets laid over an item model, and turns
 * selection, clicks and keys into calls to the owner. New entries wait in the model until
 * reloadData resets it, sets the row heights and makes a cell for each row. A change of selection
 * goes through onSelectRow, which moves the highlight and then tells the owner. Moving the
 * highlight makes the model emit dataChanged, and that has the cells of the old and the new row
 * built again. While m_selecting is set, the selection signal is ignored.
 */
#include "app/mailimport/NSTableViewExController.h"

#include "app/mailimport/NSTableViewExModel.h"
#include "guilib/bridge/VelLoxStyle.h"
#include "guilib/widgets/NSTableCellViewEx.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

#include <algorithm>

namespace VelLox::App {

namespace {
const QString s_toggle = QStringLiteral("TOGGLE:");
}

NSTableViewExController::NSTableViewExController(QWidget* parent) : QObject(parent)
{
    m_tableView = new QTableView(parent);
    m_tableView->setObjectName(QStringLiteral("NSTableViewEx"));
    m_model = new NSTableViewExModel(this);
    // The view gets its selection model only with a model set, so this must come before the
    // connection to selectionModel() below. Setting another model later would bring a new
    // selection model without that connection.
    m_tableView->setModel(m_model);
    m_tableView->horizontalHeader()->hide();
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->verticalHeader()->hide();
    m_tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_tableView->setShowGrid(false);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows, not cells: Tab goes on to the next control.
    m_tableView->setTabKeyNavigation(false);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setAlternatingRowColors(Gui::VelLoxStyle::tablesUseAlternatingRows());
    m_tableView->installEventFilter(this);
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_selecting)
            onSelectRow();
    });
    // A redrawn row is a new cell: its picture follows the highlight.
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                // A change that names its roles, such as the background change from
                // setTableEnabled, leaves the cells alone. reloadRow names none, and so has the
                // cell made again.
                if (!roles.isEmpty())
                    return;
                for (int row = first.row(); row <= last.row(); ++row)
                    makeView(row);
            });
}

NSTableViewExController::~NSTableViewExController() = default;

void NSTableViewExController::setOnChangeSetOnNudgeForTarget(ChangeCall onChange, NudgeCall onNudge,
                                                             QObject* target)
{
    m_onChange = std::move(onChange);
    m_onNudge = std::move(onNudge);
    // The guarded pointer turns null when the target is destroyed; it is tested before each
    // call-back.
    m_onChangeTarget = target;
}

void NSTableViewExController::setData(Data data)
{
    // data() and the table go on giving the old entries until reloadData, because the model only
    // puts these aside.
    m_model->setRows(std::move(data));
}

const NSTableViewExController::Data& NSTableViewExController::data() const
{
    return m_model->rows();
}

void NSTableViewExController::reloadData()
{
    // The number belongs to the old entries. Left in place, it would give the new entry at that
    // row the highlighted picture in makeView.
    m_model->setHilitRow(-1);
    // The view deletes the cells it lets go only later; until then they would paint under the new ones.
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (QWidget* cell = m_tableView->indexWidget(m_model->index(row, 0)))
            cell->hide();
    // Muted so that no selection change during the reset reaches the owner. The reset empties the
    // selection, so a row to be kept must be selected again after the reload.
    m_selecting = true;
    m_model->reload();
    m_selecting = false;
    int widest = 0;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        // The fixed header mode does not apply the model's size hints, so each height is set here,
        // and before makeView, which places the cell in the row's rectangle.
        m_tableView->setRowHeight(row, m_model->heightOfRow(row));
        makeView(row);
        widest = std::max(widest, cellAt(row)->widthForWholeTexts());
    }
    // Every row's heading whole, with the scroll bar shown beside the rows. It only grows: the window's
    // divider is not moved by headings closed or rows replaced.
    const int scrollBar = m_tableView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_tableView);
    // With a widest cell of 200, a frame of 1 and a scroll bar of 14 the table asks for 216; an
    // earlier minimum of 250 would stay.
    m_tableView->setMinimumWidth(
        std::max(m_tableView->minimumWidth(), widest + 2 * m_tableView->frameWidth() + scrollBar));
    m_tableView->setVisible(m_model->rowCount() > 0);
}

int NSTableViewExController::selectedRow() const
{
    const QModelIndexList rows = m_tableView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

int NSTableViewExController::hilitRow() const
{
    return m_model->hilitRow();
}

// Changes the selection with the signal muted and then runs the handling itself, so the owner is
// told once even when the row was already selected and no signal would come. A row out of range,
// such as -1, clears the selection and with it the highlight.
void NSTableViewExController::selectRow(int row)
{
    m_selecting = true;
    if (row >= 0 && row < m_model->rowCount())
        // The current row too: the arrow keys go on from the row selected.
        m_tableView->selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                                   QItemSelectionModel::Rows);
    else
        m_tableView->selectionModel()->clearSelection();
    m_selecting = false;
    onSelectRow();
}

void NSTableViewExController::setEnabled(bool enabled)
{
    // Both calls are needed: the widget's state stops the input, while the grey tint of the rows
    // comes from the model's own flag.
    m_tableView->setEnabled(enabled);
    m_model->setTableEnabled(enabled);
}

void NSTableViewExController::setUsesAlternatingRowBackgroundColors(bool uses)
{
    m_tableView->setAlternatingRowColors(uses);
}

// Do not keep the pointer: a reload or a move of the highlight puts a new cell in the row, and the
// old one is deleted.
Gui::NSTableCellViewEx* NSTableViewExController::cellAt(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    return qobject_cast<Gui::NSTableCellViewEx*>(m_tableView->indexWidget(m_model->index(row, 0)));
}

void NSTableViewExController::restoreSelectedRow(int row)
{
    // A row out of range leaves the selection as it is, whereas selectRow would clear it.
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_selecting = true;
    m_tableView->selectionModel()->select(m_model->index(row, 0),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_selecting = false;
    highlightSelectedRow();
}

void NSTableViewExController::onSelectRow()
{
    // The highlight moves first, so hilitRow() already gives the new row inside the change
    // call-back.
    highlightSelectedRow();
    sendChange();
}

void NSTableViewExController::highlightSelectedRow()
{
    const int rows = m_model->rowCount();
    const int old = m_model->hilitRow();
    // Moving from row 2 to row 5, row 2 is unmarked and rebuilt first, then row 5 is marked and
    // rebuilt. The highlight must be off row 2 before reloadRow, because the cell is made during
    // that call and makeView picks the picture by comparing the row with hilitRow().
    if (old >= 0 && old < rows) {
        m_model->rows()[static_cast<std::size_t>(old)]->isSelected = false;
        m_model->setHilitRow(-1);
        m_model->reloadRow(old);
    }
    const int now = selectedRow();
    m_model->setHilitRow(now);
    if (now >= 0 && now < rows) {
        m_model->rows()[static_cast<std::size_t>(now)]->isSelected = true;
        m_model->reloadRow(now);
        m_tableView->viewport()->update();
    }
}

void NSTableViewExController::makeView(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const auto& entry = m_model->rows()[static_cast<std::size_t>(row)];
    // Made without a parent; setIndexWidget below hands the cell to the view, which owns it from
    // then on.
    auto* cell = new Gui::NSTableCellViewEx;
    cell->setObjectName(QStringLiteral("NSTableCellViewEx"));
    // Without an image name the provider is asked with none and answers its fallback picture.
    QString name = entry->imageName;
    // An image name "folder" becomes "folder-selected" on the highlighted row, so the picture is
    // right only if the highlight was set before the cell is made.
    if (!name.isEmpty() && row == m_model->hilitRow())
        name += QStringLiteral("-selected");
    // Picture and row number are written into the shared entry itself, before the cell is given
    // it. An entry without a parent gets an empty icon.
    entry->image = entry->parent ? entry->parent->getImage(name) : QIcon();
    entry->row = row;
    cell->setTved(entry);
    if (!entry->canAdd || !entry->parentCanNudge()) {
        cell->addButton()->hide();
        cell->addTextButton()->hide();
    }
    // Read only while the cell is made: setEditEnabled does not rebuild the cells, so eventFilter
    // tests the flag again on hover.
    if (!entry->canRemove || !m_editEnabled)
        cell->removeTextButton()->hide();
    connect(cell->imageButton(), &QToolButton::clicked, this,
            [this, cell] { onDisclose(cell->imageButton()); });
    // The captured button is also the sender, so the connection ends with it. The owner may reload
    // the list from within the click, since a replaced cell is deleted only later.
    for (QPushButton* button : {cell->addButton(), cell->addTextButton(), cell->removeTextButton()})
        connect(button, &QPushButton::clicked, this, [this, button] { onNudge(button); });
    cell->installEventFilter(this);
    const QModelIndex at = m_model->index(row, 0);
    // The cell replaced is deleted only later, and until then it would paint under this one.
    if (QWidget* replaced = m_tableView->indexWidget(at))
        replaced->hide();
    m_tableView->setIndexWidget(at, cell);
    // Placed at once: the view would move a new cell only at its next layout pass.
    cell->setGeometry(m_tableView->visualRect(at));
}

void NSTableViewExController::onDisclose(QObject* sender)
{
    if (!m_onChangeTarget)
        return;
    // The sender is the control inside the cell, so the search climbs the parents to the cell
    // around it. The row is named by the heading it shows, not by its number: "Mail" is sent as
    // "TOGGLE:Mail".
    for (QObject* at = sender; at; at = at->parent()) {
        if (auto* cell = qobject_cast<Gui::NSTableCellViewEx*>(at)) {
            sendNudge(s_toggle + cell->textField()->text());
            return;
        }
    }
}

void NSTableViewExController::onNudge(QObject* sender)
{
    if (m_onChangeTarget && sender)
        sendNudge(sender->property("identifier").toString());
}

void NSTableViewExController::keyDown(QKeyEvent* event)
{
    // Accepted before any test, so that a key without a use here does not travel on to the parent
    // widget.
    event->accept();
    const int row = m_model->hilitRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    const auto& entry = *m_model->rows()[static_cast<std::size_t>(row)];
    if (!entry.canExpand)
        return;
    // Right only opens and Left only closes, so Right on an open heading sends nothing. isExpanded
    // is not changed here; the new state comes with the owner's next entries.
    if ((event->key() == Qt::Key_Right && !entry.isExpanded) ||
        (event->key() == Qt::Key_Left && entry.isExpanded))
        sendNudge(s_toggle + entry.heading);
}

bool NSTableViewExController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tableView && event->type() == QEvent::KeyPress) {
        // The table's own navigation and the focus chain come first; of the rest only Left and Right mean
        // something here, and nothing else reaches the table.
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Home:
        case Qt::Key_End:
            // The table's own Home and End move along the row, and a row has one cell.
            if (m_model->rowCount() > 0) {
                const int row = key->key() == Qt::Key_Home ? 0 : m_model->rowCount() - 1;
                const QModelIndex index = m_model->index(row, 0);
                // Not muted, unlike in selectRow: the selection signal moves the highlight and
                // tells the owner, and nothing is sent when that row was already selected.
                m_tableView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                          QItemSelectionModel::Rows);
                m_tableView->scrollTo(index);
            }
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return false;
        default:
            keyDown(key);
            return true;
        }
    }
    // The cell offers its remove control on hover; the table allows it only while editing is on.
    if (event->type() == QEvent::Enter) {
        if (auto* cell = qobject_cast<Gui::NSTableCellViewEx*>(watched)) {
            cell->mouseEntered();
            // Must follow mouseEntered, which could otherwise show the control again.
            if (!m_editEnabled)
                cell->removeTextButton()->hide();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void NSTableViewExController::sendChange()
{
    // An empty std::function throws when called, so the call-back is tested along with the target.
    if (m_onChangeTarget && m_onChange)
        m_onChange();
}

void NSTableViewExController::sendNudge(const QString& text)
{
    if (m_onChangeTarget && m_onNudge)
        m_onNudge(text);
}

} // namespace VelLox::App
