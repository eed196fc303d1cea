/*
 * Sets up the tables of the e-mail import window and supplies what they show. Cell texts are not
 * stored in table items: a delegate asks for them by row and column at paint time, and they are
 * read from the XML elements whose list position equals the row. Column headers carry a fixed
 * identifier beside the translated title, and all lookups go by that identifier. Dragged rules and
 * file-by changes alter no XML here; they record the wanted edit in the manager and then start a
 * check-out. An event filter on the rules table's viewport and on the hidden add/delete button
 * handles dragging and keeps the visible buttons in step.
 */
#include "app/mailimport/EmailImportRuleTables.h"

#include "app/mailimport/EmailImportManager.h"
#include "app/mailimport/EmailImportRuleEditor.h"
#include "app/mailimport/NSTableViewExController.h"

#include "guilib/bridge/GuiDavClient.h"

#include <QApplication>
#include <QDataStream>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include <xercesc/dom/DOMElement.hpp>

namespace VelLox::App {

using EmailImportXml::attribute;
using EmailImportXml::s_currentDefault;

namespace {

// Height of one condition line in the rules table; heightOfRow uses one to three of these per row.
constexpr int s_lineHeight = 18;
constexpr int s_plainRowHeight = 20;

// Draws every cell from the XML through the tables' data source, and the Edit/View buttons.
class RuleTableDelegate : public QStyledItemDelegate
{
public:
    // The table is also made the parent, so it deletes the delegate; setting an item delegate does
    // not hand over ownership.
    RuleTableDelegate(EmailImportRuleTables& tables, EmailImportRuleEditor& editor, QTableWidget* table)
        : QStyledItemDelegate(table), m_tables(tables), m_editor(editor), m_table(table)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // For ordinary cells the base class calls the overridden initStyleOption below, which puts
        // in the XML text and colours.
        if (!EmailImportRuleTables::isButtonColumn(m_table, index.column())) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The style draws only the background and selection, because the text is cleared from this
        // copy. The label is then drawn by hand, centred, in link colour or in the highlight
        // colour on a selected row.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, m_table);
        const bool selected = option.state & QStyle::State_Selected;
        // The painter is shared with the cells drawn next, so the pen has to be put back.
        painter->save();
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Link));
        painter->drawText(option.rect, Qt::AlignCenter, EmailImportRuleTables::identifierOf(m_table, index.column()));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Takes the height from the same function as applyRowHeights, so a resize to contents
        // gives the same rows.
        return {QStyledItemDelegate::sizeHint(option, index).width(), m_tables.heightOfRow(m_table, index.row())};
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem&,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        // Only the rules table yields a text here. An empty one hides the tip that may still be
        // showing from another row.
        const QString tip = m_tables.toolTip(m_table, index.row());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(event->globalPos(), tip, view);
        return true;
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (EmailImportRuleTables::isButtonColumn(m_table, index.column()) && event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // onEditOrView receives just the table, so the clicked row must be selected before the
            // call for it to be known there.
            m_table->selectRow(index.row());
            m_editor.onEditOrView(m_table);
            return true;
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Set after the base call, which would otherwise overwrite it with whatever the table item
        // holds.
        option->text = m_tables.cellText(m_table, index.row(), index.column());
        if (m_table->objectName() == u"rulesTable") {
            // Both palette roles are changed so that the row stays red while it is selected.
            if (m_tables.isRed(index.row())) {
                option->palette.setColor(QPalette::Text, Qt::red);
                option->palette.setColor(QPalette::HighlightedText, Qt::red);
            }
            // Rule rows can be three lines high; the short cells then line up with the first line
            // of the expression.
            option->displayAlignment = Qt::AlignLeft | Qt::AlignTop;
        }
    }

private:
    EmailImportRuleTables& m_tables;
    EmailImportRuleEditor& m_editor;
    QTableWidget* m_table;
};

} // namespace

// The MIME format of dragged rules. Writing, reading and the event filter all take it from here,
// so they cannot disagree.
const QString& EmailImportRuleTables::dragType()
{
    static const QString type = QStringLiteral("vellox_emailimportmaintenace");
    return type;
}

// The manager's tables and its add/delete button must already exist, since they are used at once.
EmailImportRuleTables::EmailImportRuleTables(EmailImportManager& manager, EmailImportRuleEditor& editor)
    : m_manager(manager), m_editor(editor), m_rules(manager.table("rulesTable"))
{
    // Each pair is identifier, then title. The cell code compares the identifier, so a translated
    // title does not affect which value a column shows.
    setColumns(m_rules, {{"Type", tr("Type")},
                         {"Expression", tr("Expression")},
                         {"VelLox Folder", tr("VelLox Folder")},
                         {"File By", tr("File By")},
                         {"Tag", tr("Tag")},
                         {"Tag Value", tr("Tag Value")},
                         {"Label", tr("Label")},
                         {"View", tr("View")}});
    setColumns(manager.table("schedulesTable"), {{"key", tr("Schedule")}, {"description", tr("Description")}, {"Edit", tr("Edit")}});
    // These identifiers are also the XML attribute names: cellText passes them straight to the
    // attribute lookup.
    setColumns(manager.table("scheduleDetailsTable"), {{"days", tr("Days")}, {"times", tr("Times")}, {"delay", tr("Every (s)")}});
    setColumns(manager.table("mailboxDefinitionsTable"),
               {{"key", tr("Mailbox")}, {"value", tr("Default File-By")}, {"Edit", tr("Edit")}});
    setColumns(manager.table("fileByDefinitionsTable"), {{"key", tr("File-By")}, {"value", tr("Pattern")}, {"Edit", tr("Edit")}});

    // Row heights follow the conditions; they are set again whenever the window refills the table.
    m_rules->setShowGrid(false);
    // Without this the style's own minimum section size could keep a row from shrinking to a
    // single line.
    m_rules->verticalHeader()->setMinimumSectionSize(s_lineHeight);
    QAbstractItemModel* model = m_rules->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { applyRowHeights(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { applyRowHeights(); });
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { applyRowHeights(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { applyRowHeights(); });
    m_rules->setWordWrap(false);
    m_rules->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Mouse and drop events of an item view arrive at its viewport, not at the table itself, so
    // the filter is installed there.
    m_rules->viewport()->setAcceptDrops(true);
    m_rules->viewport()->installEventFilter(this);
    m_rulesViewport = m_rules->viewport();

    // The rules' add and delete buttons stand for the manager's add/delete control and follow its state.
    m_ruleAddDelete = manager.button("addOrDeleteRule");
    m_addRule = addButton(m_ruleAddDelete, "addRuleButton", tr("Add Rule"));
    m_deleteRule = addButton(m_ruleAddDelete, "deleteRuleButton", tr("Delete Rule"));
    // Hidden but kept, because its enabled state still decides whether rules may be added, deleted
    // or dragged.
    m_ruleAddDelete->hide();
    m_ruleAddDelete->installEventFilter(this);
    m_ruleAddDeleteWatched = m_ruleAddDelete.data();
    // The filter reports only later changes, so the state at the start is copied by hand.
    m_addRule->setEnabled(m_ruleAddDelete->isEnabled());
    m_deleteRule->setEnabled(m_ruleAddDelete->isEnabled());
    connect(m_addRule, &QPushButton::clicked, this, [this] { m_editor.onAddOrDeleteRule(0); });
    connect(m_deleteRule, &QPushButton::clicked, this, [this] { m_editor.onAddOrDeleteRule(1); });

    QTableWidget* fileBy = manager.table("fileByDefinitionsTable");
    // The button row is expected as the last item of the page's vertical layout. With any other
    // layout no file-by buttons are created.
    auto* page = qobject_cast<QVBoxLayout*>(fileBy->parentWidget()->layout());
    if (auto* buttons = page ? qobject_cast<QHBoxLayout*>(page->itemAt(page->count() - 1)->layout()) : nullptr) {
        for (const auto& [name, title, segment] : std::vector<std::tuple<const char*, QString, int>>{
                 {"fileByAddButton", tr("Add File-By"), 0}, {"fileByDeleteButton", tr("Delete File-By"), 1}}) {
            auto* button = new QPushButton(title, fileBy->parentWidget());
            button->setObjectName(QLatin1String(name));
            button->setAutoDefault(false);
            buttons->addWidget(button);
            // The init-capture copies the number, as the list it comes from is gone when the
            // button is clicked.
            connect(button, &QPushButton::clicked, this, [this, segment = segment] { onAddOrDeleteFileBy(segment); });
        }
    }
}

EmailImportRuleTables::~EmailImportRuleTables() = default;

void EmailImportRuleTables::setColumns(QTableWidget* table, const std::vector<std::pair<QString, QString>>& columns)
{
    // The count comes first, because header items for columns that do not exist yet are not
    // accepted.
    table->setColumnCount(int(columns.size()));
    for (int c = 0; c < int(columns.size()); ++c) {
        auto* header = new QTableWidgetItem(columns[std::size_t(c)].second);
        header->setData(Qt::UserRole, columns[std::size_t(c)].first);
        table->setHorizontalHeaderItem(c, header);
    }
    table->setItemDelegate(new RuleTableDelegate(*this, m_editor, table));
    table->verticalHeader()->setDefaultSectionSize(s_plainRowHeight);
    // The second column (the expression, description or value) takes the room; buttons only their own.
    table->horizontalHeader()->setStretchLastSection(false);
    // Runs after the headers are set, as isButtonColumn reads their identifiers.
    for (int c = 0; c < int(columns.size()); ++c)
        if (isButtonColumn(table, c))
            table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    if (columns.size() > 1)
        table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
}

// Puts the new button directly to the right of the given one. A second call with the same
// neighbour goes in between: after "Add Rule" and then "Delete Rule", the row reads neighbour,
// Delete, Add.
QPushButton* EmailImportRuleTables::addButton(QPushButton* beside, const char* name, const QString& title)
{
    auto* button = new QPushButton(title, beside->parentWidget());
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    auto* outer = qobject_cast<QVBoxLayout*>(beside->parentWidget()->layout());
    auto* row = outer ? qobject_cast<QHBoxLayout*>(outer->itemAt(outer->count() - 1)->layout()) : nullptr;
    // Without such a row the button still exists as a child of the page but has no place in a
    // layout.
    if (row)
        row->insertWidget(row->indexOf(beside) + 1, button);
    return button;
}

// Falls back to the visible title for a header that has no identifier, and gives an empty text for
// a column without a header.
QString EmailImportRuleTables::identifierOf(const QTableWidget* table, int column)
{
    const QTableWidgetItem* header = table->horizontalHeaderItem(column);
    if (!header)
        return {};
    const QVariant identifier = header->data(Qt::UserRole);
    return identifier.isValid() ? identifier.toString() : header->text();
}

bool EmailImportRuleTables::isButtonColumn(const QTableWidget* table, int column)
{
    const QString identifier = identifierOf(table, column);
    return identifier == u"Edit" || identifier == u"View";
}

// ---- cells ---------------------------------------------------------------------------------------------

std::vector<EmailImportRuleTables::Element*> EmailImportRuleTables::definitionsOf(const QTableWidget* table) const
{
    // The order of the returned elements is the row order, so row n of the table is element n.
    // Nothing is listed while there are no defaults.
    const auto& defaults = m_manager.defaults();
    if (!defaults)
        return {};
    const QString name = table->objectName();
    if (name == u"schedulesTable")
        return defaults->schedules();
    if (name == u"mailboxDefinitionsTable")
        return defaults->stdmailboxes();
    if (name == u"fileByDefinitionsTable")
        return defaults->subfolders();
    // The details depend on the current row of another table, which is -1 when no schedule is
    // current.
    if (name == u"scheduleDetailsTable") {
        const int schedule = m_manager.table("schedulesTable")->currentRow();
        if (schedule < 0 || std::size_t(schedule) >= defaults->schedules().size())
            return {};
        return EmailImportDefaults::scheduleItems(defaults->schedules()[std::size_t(schedule)]);
    }
    return {};
}

// The title is the header's identifier, not its translated text.
QString EmailImportRuleTables::ruleCell(const Element* rule, const QString& title) const
{
    const QString type = attribute(rule, "type");
    if (title == u"Type") {
        if (type != u"goto")
            return type;
        // A goto with label "x" shows as goto "x"; one without a label shows question marks in its
        // place.
        const QString label = attribute(rule, "gotolabel");
        return label.isEmpty() ? QStringLiteral("goto ????") : QStringLiteral("goto \"%1\"").arg(label);
    }
    // A standard rule shows its value attribute instead of conditions. The limit of three lines
    // matches the tallest row heightOfRow allows.
    if (title == u"Expression")
        return type == u"standard" ? attribute(rule, "value") : EmailImportRuleEditor::getExpressionFromXML(rule, 3);
    if (title == u"File By") {
        // The marker for the current default is shown as a blank cell.
        const QString fileBy = attribute(rule, "subfolder");
        return fileBy == s_currentDefault ? QString() : fileBy;
    }
    if (title == u"VelLox Folder") {
        const QString folder = attribute(rule, "velloxfolder");
        // Tests the beginning only, so a folder that has more text after the default marker is
        // blank too, unlike the file-by cell, which needs an exact match.
        return folder.startsWith(s_currentDefault) ? QString() : folder;
    }
    if (title == u"Tag") {
        const QString tag = attribute(rule, "tag");
        return tag.isEmpty() || tag == s_currentDefault ? QString() : m_manager.tagDisplayName(tag);
    }
    static const QHash<QString, const char*> plain = {{"Value", "value"},         {"Tag Value", "tagvalue"},
                                                      {"Signature", "signature"}, {"Encryption", "encryption"},
                                                      {"Label", "label"}};
    // A missing key yields a null pointer, so an identifier without an entry falls through and is
    // shown as it stands.
    if (const char* name = plain.value(title))
        return attribute(rule, name);
    return title;
}

QString EmailImportRuleTables::cellText(const QTableWidget* table, int row, int column) const
{
    // The delegate paints the button's label itself.
    if (isButtonColumn(table, column))
        return {};
    const QString identifier = identifierOf(table, column);
    if (table->objectName() == u"rulesTable") {
        const auto& rules = m_manager.rules();
        return row >= 0 && std::size_t(row) < rules.size() ? ruleCell(rules[std::size_t(row)], identifier) : QString();
    }
    if (table->objectName() == u"scheduleDetailsTable") {
        // Without a current schedule there is nothing to list, so each detail cell shows this
        // text.
        if (m_manager.table("schedulesTable")->currentRow() < 0)
            return QStringLiteral("* ERROR *");
        const std::vector<Element*> items = definitionsOf(table);
        return row >= 0 && std::size_t(row) < items.size()
                   ? attribute(items[std::size_t(row)], identifier.toUtf8().constData())
                   : QString();
    }
    const std::vector<Element*> entries = definitionsOf(table);
    if (row < 0 || std::size_t(row) >= entries.size())
        return {};
    const Element* entry = entries[std::size_t(row)];
    if (identifier == u"key")
        return attribute(entry, "key");
    if (identifier == u"description" && table->objectName() == u"schedulesTable")
        return attribute(entry, "description");
    // The same column reads a different attribute per table: a mailbox keeps its default file-by
    // in "subfolder", a file-by its pattern in "value".
    if (identifier == u"value")
        return attribute(entry, table->objectName() == u"mailboxDefinitionsTable" ? "subfolder" : "value");
    return QStringLiteral("?");
}

// Marks a goto whose target is not found further down. Only later rows count: a goto in row 2 with
// label "x" is normal if row 3 or below is labelled "x", but red if only rows 0 to 2 are. A goto
// without a label is red as well.
bool EmailImportRuleTables::isRed(int row) const
{
    const auto& rules = m_manager.rules();
    if (row < 0 || std::size_t(row) >= rules.size())
        return false;
    const Element* rule = rules[std::size_t(row)];
    if (attribute(rule, "type") != u"goto")
        return false;
    const QString label = attribute(rule, "gotolabel");
    for (std::size_t later = std::size_t(row) + 1; later < rules.size(); ++later)
        if (!label.isEmpty() && attribute(rules[later], "label") == label)
            return false;
    return true;
}

void EmailImportRuleTables::applyRowHeights()
{
    // The table's model empties itself while the table is destroyed, after its viewport has gone.
    if (!m_rulesViewport)
        return;
    // Only heights that differ are set, which avoids needless layout work as this runs after each
    // change of the model.
    for (int row = 0; row < m_rules->rowCount(); ++row)
        if (m_rules->rowHeight(row) != heightOfRow(m_rules, row))
            m_rules->setRowHeight(row, heightOfRow(m_rules, row));
}

int EmailImportRuleTables::heightOfRow(const QTableWidget* table, int row) const
{
    if (table != m_rules)
        return s_plainRowHeight;
    const auto& rules = m_manager.rules();
    if (row < 0 || std::size_t(row) >= rules.size())
        return s_lineHeight;
    // One line per child element of the rule, kept between one and three: no children give 18, two
    // give 36 and five give 54.
    const int lines = int(EmailImportXml::children(rules[std::size_t(row)]).size());
    return std::clamp(s_lineHeight * lines, s_lineHeight, 3 * s_lineHeight);
}

QString EmailImportRuleTables::toolTip(const QTableWidget* table, int row) const
{
    const auto& rules = m_manager.rules();
    if (table != m_rules || row < 0 || std::size_t(row) >= rules.size())
        return {};
    // Up to ten lines, so the tip can show conditions that the three-line cell cuts off.
    return EmailImportRuleEditor::getExpressionFromXML(rules[std::size_t(row)], 10);
}

// ---- dragging rules ------------------------------------------------------------------------------------

QMimeData* EmailImportRuleTables::writeRows(const QList<int>& rows) const
{
    // Returns null when dragging is not allowed or no row is given; the caller then starts no
    // drag. Otherwise the caller owns the result until it hands it to the drag.
    if (!m_ruleAddDelete || !m_ruleAddDelete->isEnabled() || rows.isEmpty())
        return nullptr;
    QByteArray archived;
    QDataStream out(&archived, QIODevice::WriteOnly);
    // Only row numbers travel, not the rules, so the data has a meaning only for the list as it
    // was when the drag began.
    out << rows;
    auto* data = new QMimeData;
    data->setData(dragType(), archived);
    return data;
}

QList<int> EmailImportRuleTables::rowsOf(const QMimeData* data)
{
    QList<int> rows;
    if (!data || !data->hasFormat(dragType()))
        return rows;
    QDataStream in(data->data(dragType()));
    in >> rows;
    // Data that ends early or cannot be read counts as no rows, so a partly read list is not used.
    return in.status() == QDataStream::Ok ? rows : QList<int>();
}

// Starts the move of dragged rules. True means that the rows were readable and the check-out was
// requested, not that the rules have moved.
bool EmailImportRuleTables::acceptDrop(const QMimeData* data, int row)
{
    const QList<int> rows = rowsOf(data);
    if (rows.isEmpty())
        return false;
    // The check-out takes no arguments, so the edit name and the pending drop must be in place
    // before it is called.
    m_manager.setEdit(QStringLiteral("acceptdrop"));
    m_manager.setPendingDrop(rows, row);
    const EmailImportConnectionPtr entry = m_manager.selectedEIC();
    // The mailbox row is remembered for connections of mailboxes only, not for a standard rule
    // set.
    if (entry && entry->connectionType() != u"stdrule" && m_manager.mailboxTVController())
        m_manager.setPreviouslySelectedMailboxRow(m_manager.mailboxTVController()->selectedRow());
    m_manager.checkout();
    return true;
}

// Gives the row before which dragged rules go; a point below the last row gives the row count,
// meaning the end. For a row 2 that begins at 36 and is 18 high, y 45 gives 2 and y 46 gives 3.
int EmailImportRuleTables::dropRowAt(const QPoint& position) const
{
    const int row = m_rules->rowAt(position.y());
    if (row < 0)
        return m_rules->rowCount();
    // The lower half of a row drops below it.
    return position.y() > m_rules->rowViewportPosition(row) + m_rules->rowHeight(row) / 2 ? row + 1 : row;
}

bool EmailImportRuleTables::eventFilter(QObject* watched, QEvent* event)
{
    // Compared as plain objects: the watched widgets also send events while they are being destroyed, when
    // they are no longer a table or a button.
    if (watched == m_ruleAddDeleteWatched.data()) {
        if (event->type() == QEvent::EnabledChange && m_addRule && m_deleteRule) {
            const bool enabled = static_cast<QWidget*>(watched)->isEnabled();
            m_addRule->setEnabled(enabled);
            m_deleteRule->setEnabled(enabled);
        }
        return false;
    }
    if (watched != m_rulesViewport.data())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a left press arms a drag. The event is passed on, so the table still does its
        // normal selecting.
        m_pressed = mouse->button() == Qt::LeftButton;
        m_pressedAt = mouse->position().toPoint();
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_pressed || !m_rules || !(mouse->buttons() & Qt::LeftButton) ||
            (mouse->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return false;
        // Cleared before the drag runs, because the drag swallows the button release that would
        // otherwise clear it.
        m_pressed = false;
        QList<int> rows;
        for (const QModelIndex& index : m_rules->selectionModel()->selectedRows())
            rows << index.row();
        // Selected rows come in no promised order, so they are sorted into list order.
        std::sort(rows.begin(), rows.end());
        QMimeData* data = writeRows(rows);
        if (!data)
            return false;
        auto* drag = new QDrag(m_rules->viewport());
        drag->setMimeData(data);
        // Blocks until the drop. A drop on this same table passes through this filter meanwhile
        // and goes to acceptDrop, so the result needs no handling and no rows are removed here.
        drag->exec(Qt::MoveAction);
        return true;
    }
    case QEvent::MouseButtonRelease: m_pressed = false; return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Drag enter and move events both derive from the drop event, so one cast serves the two.
        auto* drag = static_cast<QDropEvent*>(event);
        if (!drag->mimeData()->hasFormat(dragType()))
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!m_rules || !drop->mimeData()->hasFormat(dragType()))
            return false;
        if (acceptDrop(drop->mimeData(), dropRowAt(drop->position().toPoint())))
            drop->acceptProposedAction();
        // Reports the event as handled even if the drop was refused, so that the table does not
        // move its own items.
        return true;
    }
    default: return false;
    }
}

// ---- file-by definitions -------------------------------------------------------------------------------

void EmailImportRuleTables::onAddOrDeleteFileBy(int segment)
{
    // Adding needs no selected row, so it leaves before the checks that follow.
    if (segment == 0) {
        m_manager.button("saveAllChangesButton")->setEnabled(false);
        m_manager.setEdit(QStringLiteral("addfileby"));
        m_manager.reloadPanelsWhenUnlocked(false);
        m_manager.checkout();
        return;
    }
    QTableWidget* table = m_manager.table("fileByDefinitionsTable");
    // A table can keep a current row after the selection is cleared, so the selection is tested
    // first.
    const int row = table->selectionModel()->selectedRows().isEmpty() ? -1 : table->currentRow();
    // The list is a temporary that the reference keeps alive to the end of the method; it is empty
    // without defaults, which leads to the message below.
    const auto& definitions = m_manager.defaults() ? m_manager.defaults()->subfolders() : std::vector<Element*>();
    if (row < 0 || std::size_t(row) >= definitions.size()) {
        m_manager.panelAlert(tr("delete file by.."), tr("No record selected"), {tr("OK")},
                            QStringLiteral("deleteFileByAlert"));
        return;
    }
    // The default file-by is recognised by its key. Both refusals come before the check-out, so a
    // refused delete checks out nothing.
    if (attribute(definitions[std::size_t(row)], "key") == m_manager.defaults()->subfolder()) {
        m_manager.panelAlert(tr("delete file-by.."), tr("This is the default.  You cannot delete it"), {tr("OK")},
                            QStringLiteral("deleteFileByAlert"));
        return;
    }
    m_manager.setEdit(QStringLiteral("removefileby"));
    m_manager.checkout();
}

} // namespace VelLox::App
