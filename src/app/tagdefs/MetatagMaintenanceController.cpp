// The tag-definition editor's window: the outline of groups and tags, the detail panes, the group
// hierarchy and everything about groups.
#include "app/tagdefs/MetatagMaintenanceController.h"

#include "app/commands/CommandSupport.h"
#include "app/tagdefs/MetatagOutlineModel.h"
#include "app/tagdefs/MetatagUsageController.h"
#include "app/tagdefs/PicklistTableModel.h"
#include "common/XML.h"
#include "common/XML_Document.h"
#include "davlib/MetaTagParser.h"
#include "guilib/bridge/GotoHelpPage.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/tags/GetNameDialogController.h"
#include "platform/Alerts.h"

#include <xercesc/dom/DOM.hpp>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace VelLox::App {

namespace {

const QString s_rootTitle = QStringLiteral("Groups and Tags");
const QString s_hiddenTitle = QStringLiteral("Not shown in Hierarchy");
// Limits the levels below the root heading. Members of the top level are placed at depth 0 and the
// last ones at depth 9; anything deeper is listed under the second heading instead.
constexpr int s_maxDepth = 10;
constexpr int s_outlineMinimum = 200;
constexpr int s_detailMinimum = 300;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// Lowers the case through QString, so letters beyond ASCII are folded too. Parent names and group
// names both pass through it, which makes "Sales" and "sales" the same key.
std::string lowered(const std::string& text)
{
    return QString::fromStdString(text).toLower().toStdString();
}

} // namespace

MetatagMaintenanceController::MetatagMaintenanceController(const Platform::Services& services,
                                                           QWidget* parent)
    : QDialog(parent), m_services(services)
{
    setObjectName(QStringLiteral("MetatagMaintenance"));
    setWindowTitle(tr("Tag Definitions"));
    buildWindow();
    // Needs the widgets from buildWindow: the empty pane becomes the first current view.
    setTheContentAreaView(m_emptyView);
    m_advancedSettingsButton->hide();
}

MetatagMaintenanceController::~MetatagMaintenanceController() = default;

void MetatagMaintenanceController::buildWindow()
{
    m_tabView = new QTabWidget(this);
    m_tabView->setObjectName(QStringLiteral("tabView"));
    // Tabs change only when the edits of the shown pane can be applied: the bar's own clicks and keys go
    // through selectTab.
    m_tabView->tabBar()->installEventFilter(this);
    // Ctrl+Tab and Ctrl+Page keys pressed inside a page reach the tab widget and not its bar, so
    // the widget is watched as well.
    m_tabView->installEventFilter(this);

    auto* tagsPage = new QWidget(m_tabView);
    auto* splitter = new QSplitter(Qt::Horizontal, tagsPage);
    splitter->setObjectName(QStringLiteral("splitter"));
    // Together with the two minimum widths this keeps either half from being dragged out of sight.
    splitter->setChildrenCollapsible(false);

    auto* left = new QWidget(splitter);
    left->setMinimumWidth(s_outlineMinimum);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_groupNamesTableView = new QTreeView(left);
    m_groupNamesTableView->setObjectName(QStringLiteral("groupNamesTableView"));
    m_groupNamesTableView->setHeaderHidden(true);
    m_groupNamesTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_groupNamesTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row is one icon and one line: a selection then lays out no row to learn its height.
    m_groupNamesTableView->setUniformRowHeights(true);
    m_outline = new MetatagOutlineModel(this);
    m_groupNamesTableView->setModel(m_outline);
    // Connected after setModel, because setting a model gives the view a new selection model and a
    // connection to the earlier one would be lost.
    connect(m_groupNamesTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { synchronizeBlocks(); });
    m_showAllChkbox = new QCheckBox(tr("Show all (also protected files)"), left);
    m_showAllChkbox->setObjectName(QStringLiteral("showAllChkbox"));
    // The clicked signal comes from the user alone, so onShowAll can put the tick back with
    // setChecked without calling itself.
    connect(m_showAllChkbox, &QCheckBox::clicked, this, [this] { onShowAll(); });
    auto* addRow = new QHBoxLayout;
    m_addGroupButton = new QPushButton(tr("Add Group..."), left);
    m_addGroupButton->setObjectName(QStringLiteral("addGroupButton"));
    m_addTagButton = new QPushButton(tr("Add Tag..."), left);
    m_addTagButton->setObjectName(QStringLiteral("addTagButton"));
    connect(m_addGroupButton, &QPushButton::clicked, this, [this] { onAddGroup(); });
    connect(m_addTagButton, &QPushButton::clicked, this, [this] { onAddTag(); });
    addRow->addWidget(m_addGroupButton);
    addRow->addWidget(m_addTagButton);
    leftLayout->addWidget(m_groupNamesTableView, 1);
    leftLayout->addWidget(m_showAllChkbox);
    leftLayout->addLayout(addRow);

    auto* right = new QWidget(splitter);
    right->setMinimumWidth(s_detailMinimum);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    m_contentAreaView = new QStackedWidget(right);
    m_contentAreaView->setObjectName(QStringLiteral("contentAreaView"));
    m_emptyView = new QLabel(tr("Select a group or a tag to see its definition."), m_contentAreaView);
    m_emptyView->setObjectName(QStringLiteral("emptyView"));
    static_cast<QLabel*>(m_emptyView)->setAlignment(Qt::AlignCenter);
    static_cast<QLabel*>(m_emptyView)->setWordWrap(true);
    // The panes are built before they are added to the stack, and setTheContentAreaView can show
    // just widgets that are in the stack.
    m_groupView = buildGroupPane();
    m_tagView = buildTagPane();
    m_contentAreaView->addWidget(m_emptyView);
    m_contentAreaView->addWidget(m_groupView);
    m_contentAreaView->addWidget(m_tagView);
    m_advancedSettingsButton = new QPushButton(tr("Advanced Settings..."), right);
    m_advancedSettingsButton->setObjectName(QStringLiteral("advancedSettingsButton"));
    connect(m_advancedSettingsButton, &QPushButton::clicked, this, [this] { onAdvancedSettings(); });
    auto* advancedRow = new QHBoxLayout;
    advancedRow->addStretch();
    advancedRow->addWidget(m_advancedSettingsButton);
    rightLayout->addWidget(m_contentAreaView, 1);
    rightLayout->addLayout(advancedRow);
    splitter->addWidget(left);
    splitter->addWidget(right);
    // Extra width goes to the detail side; the outline keeps its size when the window grows.
    splitter->setStretchFactor(1, 1);
    auto* tagsLayout = new QVBoxLayout(tagsPage);
    tagsLayout->addWidget(splitter);
    m_tabView->addTab(tagsPage, tr("Groups and Tags"));

    m_typesTable = new QTableWidget(m_tabView);
    m_typesTable->setObjectName(QStringLiteral("typesTable"));
    m_typesTable->setColumnCount(4);
    m_typesTable->setHorizontalHeaderLabels({tr("Type"), tr("Value type"), tr("Values"), tr("File")});
    m_typesTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_typesTable->horizontalHeader()->setStretchLastSection(true);
    m_typesTable->verticalHeader()->hide();
    // In the tables of this window Tab goes on to the next control; the arrows move between the rows.
    m_typesTable->setTabKeyNavigation(false);
    m_tabView->addTab(m_typesTable, tr("Type Definitions"));

    auto* buttons = new QDialogButtonBox(this);
    auto* help = buttons->addButton(QDialogButtonBox::Help);
    help->setObjectName(QStringLiteral("helpButton"));
    auto* close = buttons->addButton(tr("Close"), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("closeButton"));
    // Return closes, as the Close button does: it stays the default whatever button had the focus before.
    close->setDefault(true);
    help->setAutoDefault(false);
    // Help is on the left of the box: Tab reaches it first.
    setTabOrder(help, close);
    connect(help, &QPushButton::clicked, this, [this] { onHelp(); });
    connect(close, &QPushButton::clicked, this, [this] { onClose(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabView, 1);
    layout->addWidget(buttons);
    resize(900, 560);
}

QWidget* MetatagMaintenanceController::buildGroupPane()
{
    auto* pane = new QWidget(m_contentAreaView);
    pane->setObjectName(QStringLiteral("groupView"));
    auto* form = new QFormLayout;
    m_groupDisplayField = new QLineEdit(pane);
    m_groupDisplayField->setObjectName(QStringLiteral("groupDisplayField"));
    m_groupParentLOV = new QComboBox(pane);
    m_groupParentLOV->setObjectName(QStringLiteral("groupParentLOV"));
    form->addRow(tr("Group name:"), m_groupDisplayField);
    form->addRow(tr("Parent group:"), m_groupParentLOV);
    // textEdited reports typing but not setText, so filling the pane for another group does not
    // count as an edit.
    connect(m_groupDisplayField, &QLineEdit::textEdited, this, [this] { setChangesPending(true); });
    // For the same reason activated is used here: it follows the user's choice and not a selection
    // made by the code.
    connect(m_groupParentLOV, &QComboBox::activated, this, [this] { setChangesPending(true); });
    m_deleteGroupButton = new QPushButton(tr("Delete Group"), pane);
    m_deleteGroupButton->setObjectName(QStringLiteral("deleteGroupButton"));
    auto* apply = new QPushButton(tr("Apply"), pane);
    apply->setObjectName(QStringLiteral("applyGroupButton"));
    connect(m_deleteGroupButton, &QPushButton::clicked, this, [this] { onDeleteGroup(); });
    connect(apply, &QPushButton::clicked, this, [this] { onApply(); });
    auto* row = new QHBoxLayout;
    row->addWidget(m_deleteGroupButton);
    row->addStretch();
    row->addWidget(apply);
    auto* layout = new QVBoxLayout(pane);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(row);
    return pane;
}

QWidget* MetatagMaintenanceController::buildTagPane()
{
    auto* pane = new QWidget(m_contentAreaView);
    pane->setObjectName(QStringLiteral("tagView"));
    auto* form = new QFormLayout;
    m_tagDisplayField = new QLineEdit(pane);
    m_tagDisplayField->setObjectName(QStringLiteral("tagDisplayField"));
    m_tagTypeLOV = new QComboBox(pane);
    m_tagTypeLOV->setObjectName(QStringLiteral("tagTypeLOV"));
    form->addRow(tr("Tag name:"), m_tagDisplayField);
    form->addRow(tr("Type:"), m_tagTypeLOV);
    connect(m_tagDisplayField, &QLineEdit::textEdited, this, [this] { setChangesPending(true); });
    connect(m_tagTypeLOV, &QComboBox::activated, this, [this] { changeTagType(); });

    m_validationView = new QStackedWidget(pane);
    m_validationView->setObjectName(QStringLiteral("validationView"));
    m_rangeValidateView = new QWidget(m_validationView);
    m_rangeValidateView->setObjectName(QStringLiteral("rangeValidateView"));
    auto* range = new QFormLayout(m_rangeValidateView);
    range->setContentsMargins(0, 0, 0, 0);
    m_typeMinPrompt = new QLabel(tr("Minimum:"), m_rangeValidateView);
    m_typeMinField = new QLineEdit(m_rangeValidateView);
    m_typeMinField->setObjectName(QStringLiteral("typeMinField"));
    m_typeMaxPrompt = new QLabel(tr("Maximum:"), m_rangeValidateView);
    m_typeMaxField = new QLineEdit(m_rangeValidateView);
    m_typeMaxField->setObjectName(QStringLiteral("typeMaxField"));
    range->addRow(m_typeMinPrompt, m_typeMinField);
    range->addRow(m_typeMaxPrompt, m_typeMaxField);
    for (QLineEdit* field : {m_typeMinField, m_typeMaxField})
        connect(field, &QLineEdit::textEdited, this, [this] { setChangesPending(true); });

    m_picklistValidateView = new QWidget(m_validationView);
    m_picklistValidateView->setObjectName(QStringLiteral("picklistValidateView"));
    auto* picklistLayout = new QVBoxLayout(m_picklistValidateView);
    picklistLayout->setContentsMargins(0, 0, 0, 0);
    m_picklistValuesTableView = new QTableView(m_picklistValidateView);
    m_picklistValuesTableView->setObjectName(QStringLiteral("picklistValuesTableView"));
    m_picklist = new PicklistTableModel(this);
    // The view shows the model that the accessors and signals below are attached to, so edits in
    // cells and drops reach them.
    m_picklistValuesTableView->setModel(m_picklist);
    m_picklistValuesTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_picklistValuesTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_picklistValuesTableView->setTabKeyNavigation(false);
    m_picklistValuesTableView->setDragEnabled(true);
    m_picklistValuesTableView->setAcceptDrops(true);
    m_picklistValuesTableView->setDropIndicatorShown(true);
    // Rows can be dragged and dropped in the table, with moving as the default action, so a list
    // can be put in another order.
    m_picklistValuesTableView->setDragDropMode(QAbstractItemView::DragDrop);
    m_picklistValuesTableView->setDefaultDropAction(Qt::MoveAction);
    m_picklistValuesTableView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Rows of one height: a long list is laid out without measuring each row.
    m_picklistValuesTableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_picklistValuesTableView->verticalHeader()->setDefaultSectionSize(24);
    // The model reaches the default value through these two functions. They look up the field when
    // called, which is why they can be set before m_typeDefaultField is created further down; the
    // model must not call them until then.
    m_picklist->setDefaultAccess([this] { return m_typeDefaultField->text(); },
                                 [this](const QString& value) { m_typeDefaultField->setText(value); });
    connect(m_picklist, &PicklistTableModel::changed, this, [this] { setChangesPending(true); });
    connect(m_picklist, &PicklistTableModel::valueRenamed, this,
            [this](const QString& from, const QString& to) { noteValueLeftList(from, from, to); });
    m_picklistAddButton = new QPushButton(QStringLiteral("+"), m_picklistValidateView);
    m_picklistAddButton->setObjectName(QStringLiteral("picklistAddButton"));
    m_picklistAddButton->setToolTip(tr("Add a value"));
    m_picklistDeleteButton = new QPushButton(QStringLiteral("\u2212"), m_picklistValidateView);
    m_picklistDeleteButton->setObjectName(QStringLiteral("picklistDeleteButton"));
    m_picklistDeleteButton->setToolTip(tr("Remove the selected value"));
    for (QPushButton* button : {m_picklistAddButton, m_picklistDeleteButton})
        button->setFixedWidth(32);
    // Both buttons share one handler, and the argument tells them apart: 0 for the add button, 1
    // for the remove button.
    connect(m_picklistAddButton, &QPushButton::clicked, this, [this] { onAddOrDeletePicklist(0); });
    connect(m_picklistDeleteButton, &QPushButton::clicked, this, [this] { onAddOrDeletePicklist(1); });
    auto* segments = new QHBoxLayout;
    segments->addWidget(m_picklistAddButton);
    segments->addWidget(m_picklistDeleteButton);
    segments->addStretch();
    picklistLayout->addWidget(m_picklistValuesTableView, 1);
    picklistLayout->addLayout(segments);
    m_validationView->addWidget(m_rangeValidateView);
    m_validationView->addWidget(m_picklistValidateView);

    m_typeDefaultField = new QLineEdit(pane);
    m_typeDefaultField->setObjectName(QStringLiteral("typeDefaultField"));
    // Starts disabled; the picklist model can still fill it through the accessors set above.
    m_typeDefaultField->setEnabled(false);
    auto* defaultRow = new QFormLayout;
    defaultRow->addRow(tr("Default value:"), m_typeDefaultField);

    m_deleteTagButton = new QPushButton(tr("Delete Tag"), pane);
    m_deleteTagButton->setObjectName(QStringLiteral("deleteTagButton"));
    auto* apply = new QPushButton(tr("Apply"), pane);
    apply->setObjectName(QStringLiteral("applyTagButton"));
    connect(m_deleteTagButton, &QPushButton::clicked, this, [this] { onDeleteTag(); });
    connect(apply, &QPushButton::clicked, this, [this] { onApply(); });
    auto* row = new QHBoxLayout;
    row->addWidget(m_deleteTagButton);
    row->addStretch();
    row->addWidget(apply);

    auto* layout = new QVBoxLayout(pane);
    layout->addLayout(form);
    layout->addWidget(m_validationView, 1);
    layout->addLayout(defaultRow);
    layout->addLayout(row);
    return pane;
}

void MetatagMaintenanceController::fillTypePopup()
{
    // Cleared first, so that filling the box again does not double its entries.
    m_tagTypeLOV->clear();
    for (const char* name :
         {STD_TAG_DATE, STD_TAG_DECIMAL, STD_TAG_INTEGER, STD_TAG_TEXT, STD_TAG_MULTILINETEXT})
        m_tagTypeLOV->addItem(QString::fromLatin1(name));
    // The dashes part the single-value types above from the list types below; they are no type
    // themselves.
    MetatagUsageController::addItem(m_tagTypeLOV, QStringLiteral("---------"), false);
    for (const char* name : {STD_TAGLIST_DECIMAL, STD_TAGLIST_INTEGER, STD_TAGLIST_TEXT})
        m_tagTypeLOV->addItem(QString::fromLatin1(name));
}

void MetatagMaintenanceController::fillTypesTable()
{
    // Fits the table to the current types, so rows left from a longer list disappear.
    m_typesTable->setRowCount(int(m_types.size()));
    for (std::size_t row = 0; row < m_types.size(); ++row) {
        const auto& type = *m_types[row];
        // A type without a list shows an empty cell and not "0"; one with three values shows "3".
        const QString values =
            type.picklistValues.empty() ? QString() : QString::number(type.picklistValues.size());
        const QString cells[] = {qs(type.typeName), qs(type.basicType), values, qs(type.fileName)};
        // The table takes ownership of each new item and deletes the one it replaces, so the
        // method can run again without a cleanup.
        for (int column = 0; column < 4; ++column)
            m_typesTable->setItem(int(row), column, new QTableWidgetItem(cells[column]));
    }
    m_typesTable->resizeColumnsToContents();
}

void MetatagMaintenanceController::setTheContentAreaView(QWidget* view)
{
    // Null stands for the empty pane, so callers need not know that widget.
    if (!view)
        view = m_emptyView;
    if (view == m_currentContentView)
        return;
    m_contentAreaView->setCurrentWidget(view);
    // Advanced settings belong to a shown definition, so the button disappears with the empty
    // pane.
    m_advancedSettingsButton->setVisible(view != m_emptyView);
    m_currentContentView = view;
}

void MetatagMaintenanceController::setTheValidationAreaView(QWidget* view)
{
    // Done before the test for an unchanged view: going from an integer tag to a text tag keeps
    // the same range view but must hide the minimum and maximum fields. Without a current object
    // the type is empty and the fields are hidden too.
    if (view == m_rangeValidateView) {
        const std::string type = m_currentObject ? m_currentObject->tagType : std::string();
        const bool limits = type == STD_TAG_DECIMAL || type == STD_TAG_INTEGER;
        for (QWidget* widget : std::initializer_list<QWidget*>{m_typeMinPrompt, m_typeMinField,
                                                               m_typeMaxPrompt, m_typeMaxField})
            widget->setVisible(limits);
    }
    if (view == m_currentValidationView)
        return;
    m_validationView->setCurrentWidget(view);
    m_currentValidationView = view;
}

// Takes over the ways in which the tab bar and tab widget would change the page themselves, and
// sends them through selectTab, which can refuse. An event is swallowed when it was handled or
// would have switched the page; others go on to QDialog.
bool MetatagMaintenanceController::eventFilter(QObject* watched, QEvent* event)
{
    QTabBar* bar = m_tabView ? m_tabView->tabBar() : nullptr;
    if (bar && watched == bar) {
        if (event->type() == QEvent::MouseButtonPress) {
            const int index = bar->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            // A press beside the tabs gives index -1 and a press on the current tab changes
            // nothing; neither makes selectTab apply the edits.
            if (index >= 0 && index != bar->currentIndex())
                selectTab(index);
            // Swallowed even after a refused change, or the bar would switch the page on its own.
            return true;
        }
        // The wheel would change the tab without asking, so it has no effect on the bar.
        if (event->type() == QEvent::Wheel)
            return true;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const int current = bar->currentIndex();
            // Stays -1 for a key that is not for moving between tabs. Left or Up on the first tab
            // gives -1 as well, so the test below also looks at the key.
            int target = -1;
            if (key == Qt::Key_Left || key == Qt::Key_Up)
                target = current - 1;
            else if (key == Qt::Key_Right || key == Qt::Key_Down)
                target = current + 1;
            else if (key == Qt::Key_Home)
                target = 0;
            else if (key == Qt::Key_End)
                target = bar->count() - 1;
            // Tells the two cases of -1 apart. On tab 0 the Left key is swallowed without effect,
            // while a key such as Tab goes on to normal handling.
            if (target == -1 && key != Qt::Key_Left && key != Qt::Key_Up)
                return QDialog::eventFilter(watched, event);
            // Right on the last tab gives a target equal to the count, which is refused here: the
            // arrows do not wrap around.
            if (target >= 0 && target < bar->count() && target != current)
                selectTab(target);
            return true;
        }
    }
    if (watched == m_tabView && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool control = key->modifiers() & Qt::ControlModifier;
        const int current = m_tabView->currentIndex();
        const int count = m_tabView->count();
        if (control && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_PageDown)) {
            // Wraps at the end: with two tabs and the second current, (1 + 1) % 2 gives 0.
            selectTab((current + 1) % count);
            return true;
        }
        if (control && (key->key() == Qt::Key_Backtab || key->key() == Qt::Key_PageUp)) {
            // The count is added first so that the value cannot become negative: from the first of
            // two tabs, (0 + 2 - 1) % 2 gives 1.
            selectTab((current + count - 1) % count);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool MetatagMaintenanceController::selectTab(int index)
{
    // Edits that cannot be applied keep the user on the present tab, where they can be corrected.
    if (!copyChangesToXML())
        return false;
    m_tabView->setCurrentIndex(index);
    return true;
}

void MetatagMaintenanceController::reject()
{
    // Escape and the window's close button take the closing road, which saves or releases the files.
    onClose();
}

// ---- hierarchy

bool MetatagMaintenanceController::isShown(const MetatagObject& object) const
{
    return m_showAllTags || !object.isProtected();
}

void MetatagMaintenanceController::sortObjectsBySequence()
{
    // A stable sort: objects that compare as equal keep the order they already have in m_objects.
    std::stable_sort(m_objects.begin(), m_objects.end(),
                     [](const auto& a, const auto& b) { return a->compareSequences(*b); });
}

MetatagTreeNode* MetatagMaintenanceController::selectedNode() const
{
    // Null when nothing is selected. The node belongs to the outline model, so the pointer must
    // not be kept across a rebuild of the tree.
    const QModelIndexList rows = m_groupNamesTableView->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : m_outline->nodeOf(rows.front());
}

void MetatagMaintenanceController::buildGroupHierarchy()
{
    // Expanded branches stay expanded, matched by their shown names.
    QStringList expanded;
    // Goes down just into expanded branches, so an expanded branch inside a collapsed one is not
    // remembered.
    std::function<void(const QModelIndex&)> remember = [&](const QModelIndex& parent) {
        for (int row = 0; row < m_outline->rowCount(parent); ++row) {
            const QModelIndex index = m_outline->index(row, 0, parent);
            const MetatagTreeNode* node = m_outline->nodeOf(index);
            if (!node->isLeaf() && m_groupNamesTableView->isExpanded(index)) {
                expanded << node->data.name();
                remember(index);
            }
        }
    };
    remember(QModelIndex());
    // Needed at each rebuild, because setGroupLOVs leaves the shared list sorted by name.
    sortObjectsBySequence();
    // The object is remembered and not its node, since the nodes are replaced below while the
    // object lives on in m_objects.
    std::shared_ptr<MetatagObject> selected;
    const QModelIndexList rows = m_groupNamesTableView->selectionModel()->selectedRows();
    if (!rows.isEmpty() && rows.front() != m_outline->index(0, 0))
        selected = m_outline->nodeOf(rows.front())->object;

    // Members by parent, gathered once: the tree is built without a scan per group.
    std::unordered_map<std::string, std::vector<std::shared_ptr<MetatagObject>>> members;
    // Parents are keyed in lower case. An object with an empty parent lands under the empty key,
    // which the root asks for. Objects that are filtered out are left out here, so a hidden group
    // is not placed and its shown members are not reached through it.
    for (const auto& object : m_objects)
        if (isShown(*object))
            members[lowered(object->parentGroups)].push_back(object);
    std::unordered_set<std::string> placed;
    std::function<void(MetatagTreeNode*, const std::string&, int)> add =
        [&](MetatagTreeNode* node, const std::string& group, int depth) {
            // Stops the descent; what lies deeper stays out of "placed" and so appears under the
            // second heading.
            if (depth >= s_maxDepth)
                return;
            const auto found = members.find(lowered(group));
            if (found == members.end())
                return;
            for (const auto& object : found->second) {
                MetatagTreeNode* child = node->append(qs(object->displayName), object);
                // A group already placed (a cycle back to it) is not placed again.
                if (placed.insert(object->objectName).second && object->isGroup())
                    add(child, object->objectName, depth + 1);
            }
        };
    auto root = std::make_unique<MetatagTreeNode>();
    root->data = Gui::TreeData::treeDataFromName(s_rootTitle, QVariant());
    // The empty group name gathers the objects that have no parent.
    add(root.get(), std::string(), 0);
    auto hidden = std::make_unique<MetatagTreeNode>();
    hidden->data = Gui::TreeData::treeDataFromName(s_hiddenTitle, QVariant());
    // Collects each shown object that the walk from the root did not reach: its parent is unknown
    // or filtered out, it lies too deep, or it is part of a closed ring. If A has parent B and B
    // has parent A, no path from the root leads to either, so both are listed here without
    // children.
    for (const auto& object : m_objects)
        if (isShown(*object) && !placed.count(object->objectName))
            hidden->append(qs(object->displayName), object);
    std::vector<std::unique_ptr<MetatagTreeNode>> roots;
    roots.push_back(std::move(root));
    // The second heading appears just when there is something to put under it.
    if (!hidden->isLeaf())
        roots.push_back(std::move(hidden));
    // Hands the nodes to the model; node pointers and indexes taken before this line must not be
    // used afterwards.
    m_outline->setRoots(std::move(roots));
    // Must follow the building of the tree, because it sorts m_objects by name and would otherwise
    // spoil the sequence order.
    setGroupLOVs();
    // The root is opened whatever was remembered, so the first build does not show a single closed
    // line.
    m_groupNamesTableView->expand(m_outline->index(0, 0));
    std::function<void(const QModelIndex&)> restore = [&](const QModelIndex& parent) {
        for (int row = 0; row < m_outline->rowCount(parent); ++row) {
            const QModelIndex index = m_outline->index(row, 0, parent);
            // A branch that was renamed no longer matches its remembered name and comes back
            // closed, as does everything below it.
            if (expanded.contains(m_outline->nodeOf(index)->data.name())) {
                m_groupNamesTableView->expand(index);
                restore(index);
            }
        }
    };
    restore(QModelIndex());
    // Comes after the branches are open again, because the search passes over rows that are folded
    // away.
    reselectObjectInTree(selected);
    // Brings the panes in line when the former selection is gone or was never there; with the same
    // object current it returns at once.
    synchronizeBlocks();
}

void MetatagMaintenanceController::reselectObjectInTree(const std::shared_ptr<MetatagObject>& object)
{
    if (!object)
        return;
    // indexBelow steps through visible rows, so an object in a collapsed branch is not found and
    // the selection stays as it is. Callers that need a certain hit call expandTo first. The walk
    // starts below the root heading, which has no object.
    for (QModelIndex index = m_groupNamesTableView->indexBelow(m_outline->index(0, 0)); index.isValid();
         index = m_groupNamesTableView->indexBelow(index)) {
        if (m_outline->nodeOf(index)->object == object) {
            // Selecting emits selectionChanged, so synchronizeBlocks runs before this call
            // returns.
            m_groupNamesTableView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                                       QItemSelectionModel::Rows);
            // The current index is moved too, so the arrow keys go on from the selected row.
            m_groupNamesTableView->setCurrentIndex(index);
            return;
        }
    }
}

void MetatagMaintenanceController::expandTo(const std::shared_ptr<MetatagObject>& object)
{
    std::function<bool(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < m_outline->rowCount(parent); ++row) {
            const QModelIndex index = m_outline->index(row, 0, parent);
            // The walk goes through collapsed branches as well, because it asks the model and not
            // the view. It stops at the first row that holds the object.
            if (m_outline->nodeOf(index)->object == object || walk(index)) {
                // Runs while the recursion unwinds, so each ancestor of the found row is opened,
                // the nearest one first.
                m_groupNamesTableView->expand(parent);
                return true;
            }
        }
        return false;
    };
    walk(QModelIndex());
}

// Leaves m_objects sorted by name as a side effect, so code that needs the sequence order must
// sort again.
void MetatagMaintenanceController::setGroupLOVs()
{
    std::stable_sort(m_objects.begin(), m_objects.end(),
                     [](const auto& a, const auto& b) { return a->compareNames(*b); });
    m_groupParentLOV->clear();
    // The blank first entry stands for "no parent", which puts a group directly under the root.
    m_groupParentLOV->addItem(QString());
    // isShown is not asked here, so protected groups are offered as parents even while the outline
    // hides them.
    for (const auto& object : m_objects)
        if (object->isGroup())
            m_groupParentLOV->addItem(qs(object->objectName));
}

// Brings the detail pane in line with the selected row, applying the edits of the row left behind
// first. It runs from the selection signal and is also called directly, so it must bear being
// entered again while it changes the selection or rebuilds the tree.
void MetatagMaintenanceController::synchronizeBlocks()
{
    MetatagTreeNode* node = selectedNode();
    // Ends the re-entry as well: putting the selection back to the current object leads here again
    // and stops.
    if (!node || node->object == m_currentObject)
        return;
    if (m_changesPending) {
        copyChangesToXML();
        // Edits still pending mean that they could not be applied. The selection returns to the
        // edited object, so the pane and the outline do not disagree.
        if (m_changesPending) {
            NorvikLog(3, "synchronizeBlocks: changes still pending");
            reselectObjectInTree(m_currentObject);
            return;
        }
        // Applied edits can change names and parents, so the tree is rebuilt. That replaces the
        // node fetched above, which is why it is fetched again.
        buildGroupHierarchy();
        node = selectedNode();
        // The rebuild calls this method itself and may already have filled the pane.
        if (!node || node->object == m_currentObject)
            return;
    }
    const auto object = node->object;
    // A row without an object is one of the two headings: new groups and tags can be added from
    // there, with no parent.
    if (!object) {
        m_addTagButton->setEnabled(true);
        m_addGroupButton->setEnabled(true);
        m_currentObject.reset();
        setTheContentAreaView(m_emptyView);
    } else if (object->isGroup()) {
        m_addTagButton->setEnabled(true);
        m_addGroupButton->setEnabled(true);
        populateGroupFields(object);
        // A group with rows below it cannot be deleted: its members would be left with a parent
        // that no longer exists.
        m_deleteGroupButton->setEnabled(node->isLeaf());
    } else if (object->isTag()) {
        // A tag has no members, so nothing can be added while one is selected.
        m_addTagButton->setEnabled(false);
        m_addGroupButton->setEnabled(false);
        // Shown each time the tag becomes the selected one, before its fields are filled.
        if (!object->warnings.empty())
            ask(QStringLiteral("Problem with Tag Definition"), qs(object->warnings), {tr("OK")},
                QStringLiteral("metatagProblem"));
        populateTagFields(object);
    } else {
        setTheContentAreaView(nullptr);
    }
}

void MetatagMaintenanceController::onShowAll()
{
    // The rebuild below may change the selection, so open edits are applied first.
    copyChangesToXML();
    if (m_changesPending) {
        // The click has already changed the tick; it is put back to the state the outline still
        // shows.
        m_showAllChkbox->setChecked(m_showAllTags);
        return;
    }
    m_showAllTags = m_showAllChkbox->isChecked();
    buildGroupHierarchy();
}

void MetatagMaintenanceController::onHelp()
{
    Gui::GotoHelpPage::withPath(m_services, QString::fromLatin1(Gui::GotoHelpPage::AddTag.data()), QString());
}

int MetatagMaintenanceController::ask(const QString& title, const QString& message,
                                      const QStringList& buttons, const QString& name,
                                      Platform::AlertStyle style) const
{
    // No button has the index -1, so a caller comparing with a button's index takes none of the
    // answers as given.
    if (!m_services.alerts)
        return -1;
    return Gui::CommandSupport::ask(m_services, title, message, buttons, name, style).button;
}

void MetatagMaintenanceController::alert(const QString& text)
{
    ask(QStringLiteral("Error"), text, {tr("OK")}, QStringLiteral("metatagError"),
        Platform::AlertStyle::Critical);
}

bool MetatagMaintenanceController::areYouSure(const QString& text)
{
    // Nobody can be asked without an alert service, and then nothing is deleted or discarded.
    if (!m_services.alerts)
        return false;
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.title = QStringLiteral("Are You Sure?");
    request.message = text;
    request.buttons = {tr("Yes"), tr("No")};
    request.defaultButton = 1; // every question here deletes or discards: Return keeps
    request.objectName = QStringLiteral("metatagAreYouSure");
    // Index 0 is Yes; any other result counts as No.
    return m_services.alerts->run(request).button == 0;
}

std::shared_ptr<MetatagObject> MetatagMaintenanceController::findObject(const std::string& name,
                                                                        int objectType) const
{
    const QString wanted = qs(name);
    // The type is part of the match, so a tag and a group of the same name are kept apart. The
    // name is compared without regard to case, and the first match in the present order of the
    // list is taken.
    for (const auto& object : m_objects)
        if (object->objectType == objectType &&
            qs(object->objectName).compare(wanted, Qt::CaseInsensitive) == 0)
            return object;
    return nullptr;
}

std::shared_ptr<MetatagObject> MetatagMaintenanceController::findTag(const std::string& name) const
{
    return findObject(name, MetatagObject::Tag);
}

std::shared_ptr<MetatagObject> MetatagMaintenanceController::findGroup(const std::string& name) const
{
    return findObject(name, MetatagObject::Group);
}

// Looks a type up by name, again without regard to case; null when there is none, which the caller
// has to expect.
std::shared_ptr<MetatagTypedef> MetatagMaintenanceController::findType(const std::string& name) const
{
    const QString wanted = qs(name);
    for (const auto& type : m_types)
        if (qs(type->typeName).compare(wanted, Qt::CaseInsensitive) == 0)
            return type;
    return nullptr;
}

std::string MetatagMaintenanceController::normalizeObjectName(const QString& text)
{
    QString result;
    for (const QChar c : text) {
        // Keeps upper-case and lower-case letters and decimal digits and drops the rest, so "Due
        // Date-2" becomes "DueDate2". Letters of scripts without case fall into another category
        // and are dropped too, so a name written in them can come out empty.
        const auto category = c.category();
        if (category == QChar::Letter_Lowercase || category == QChar::Letter_Uppercase ||
            category == QChar::Number_DecimalDigit)
            result += c;
    }
    return result.toStdString();
}

// Opens the name sheet and passes the text to onOk when it is confirmed. The validator judges the
// text, and the optional refusal function supplies the reason for a rejected one.
void MetatagMaintenanceController::askName(const QString& title, const QString& prompt,
                                           Gui::ValidatorCallback::Validator validator,
                                           std::function<void(const QString&)> onOk,
                                           std::function<QString(const QString&)> refusal)
{
    auto* dialog = Gui::GetNameDialogController::create(m_services);
    dialog->setTitle(title);
    dialog->setPrompt(prompt);
    dialog->setStringValue(QString());
    dialog->setValidator(std::move(validator));
    if (refusal)
        dialog->setRefusalReason(std::move(refusal));
    // The sheet can be destroyed from elsewhere before it answers, so the callback tests it before
    // reading the text.
    QPointer<Gui::GetNameDialogController> guard(dialog);
    dialog->beginSheetModalForWindow(this, [guard, onOk = std::move(onOk)](int response) {
        // The text is taken before the sheet is scheduled for deletion and before onOk does its
        // work.
        const QString text = guard ? guard->stringValue() : QString();
        if (guard)
            guard->deleteLater();
        // Any other response is a cancel and drops the text.
        if (response == 1)
            onOk(text);
    });
}

// Prepares an addition: applies open edits, then gives the name of the selected group as the
// parent. False means that the edits could not be applied and nothing may be added; the parent is
// then left as it was.
bool MetatagMaintenanceController::applyBeforeAdding(std::string& parent)
{
    if (m_changesPending) {
        copyChangesToXML();
        if (m_changesPending)
            return false;
        buildGroupHierarchy();
    }
    // Read after the rebuild, because a node fetched earlier would belong to the old tree.
    const MetatagTreeNode* node = selectedNode();
    // A heading, or no selection at all, gives an empty name, which means the top level. The add
    // buttons are off while a tag is selected, so an object found here is a group.
    parent = node && node->object ? node->object->objectName : std::string();
    return true;
}

void MetatagMaintenanceController::showAdded(const std::shared_ptr<MetatagObject>& object)
{
    // The order matters: the rebuild creates the row, expandTo makes it visible, and just then can
    // reselectObjectInTree find it.
    buildGroupHierarchy();
    expandTo(object);
    reselectObjectInTree(object);
    synchronizeBlocks();
}

// ---- groups

void MetatagMaintenanceController::onAddGroup()
{
    std::string parent;
    if (!applyBeforeAdding(parent))
        return;
    // The sheet answers later, when the editor may be gone, so its callbacks go through this
    // guarded pointer.
    QPointer<MetatagMaintenanceController> self(this);
    askName(
        QStringLiteral("Add group..."), tr("Group Display Name:"),
        [self](const QString& text) { return self && self->isValidGroup(text); },
        [self, parent](const QString& text) {
            if (!self)
                return;
            auto group = MetatagObject::create();
            group->objectName = normalizeObjectName(text);
            // The original name equals the new one from the start, so a later removal searches the
            // file for the right element.
            group->originalTagName = group->objectName;
            group->objectType = MetatagObject::Group;
            group->fileName = self->m_defaultFile;
            group->displayName = XML::validateStripString(text.toStdString());
            // The parent chosen when the sheet was opened, whatever is selected by the time it is
            // confirmed.
            group->parentGroups = parent;
            group->tagType = STD_TAG_TEXT;
            // Makes the new group current and clears the pending mark, so the rebuild that follows
            // finds no edits to apply.
            self->populateGroupFields(group);
            // Must come before showAdded, since the outline is built from m_objects.
            self->insertGroup(group);
            self->showAdded(group);
            // A new group has no members yet, so it may be deleted at once, by the same rule as a
            // leaf in synchronizeBlocks.
            self->m_deleteGroupButton->setEnabled(true);
        },
        [self](const QString& text) { return self ? self->groupRefusalReason(text) : QString(); });
}

QString MetatagMaintenanceController::groupRefusalReason(const QString& text) const
{
    const std::string name = normalizeObjectName(text);
    // Blank text gets no message, so an untouched field is not met with a complaint, although
    // isValidGroup refuses it as well.
    if (text.trimmed().isEmpty() || isValidGroup(text))
        return {};
    // The text holds something, but normalizing left nothing: "---" ends here.
    if (name.empty())
        return tr("A group name needs letters or digits.");
    if (QString::fromStdString(name).size() > 1024)
        return tr("A group name holds at most 1024 letters and digits.");
    if (findGroup(name))
        return tr("A group of this name exists already.");
    // Reached when the earlier tests pass and the name parser still refuses the name, such as one
    // that starts with a digit.
    return tr("A group name must begin with a letter.");
}

bool MetatagMaintenanceController::isValidGroup(const QString& text) const
{
    const std::string name = normalizeObjectName(text);
    // The length is counted in QString units of the normalized name, not in bytes of the
    // std::string: 1024 is accepted, 1025 refused. Spaces and signs in the typed text do not
    // count.
    if (name.empty() || QString::fromStdString(name).size() > 1024)
        return false;
    if (name.find_first_of(" /\\") != std::string::npos)
        return false;
    // A name the server's reader refuses would take the whole file's definitions with it.
    return !findGroup(name) && Properties::MetaTagParser::isValidTagName(name);
}

void MetatagMaintenanceController::populateGroupFields(const std::shared_ptr<MetatagObject>& group)
{
    // Raised for the whole filling, the closing setChangesPending call included, and lowered as
    // the last step.
    m_populating = true;
    setTheContentAreaView(m_groupView);
    m_currentObject = group;
    if (group) {
        m_groupDisplayField->setText(qs(group->displayName));
        MetatagUsageController::selectTitle(m_groupParentLOV, qs(group->parentGroups));
        const auto owner = file(group->fileName);
        // Editing needs a file that is known, writable and parsed. For any other the fields show
        // the group but are disabled.
        const bool writable = owner && owner->canWrite && owner->xmlDoc;
        m_groupDisplayField->setEnabled(writable);
        m_groupParentLOV->setEnabled(writable);
    }
    // What was just filled in is the stored state, so there is nothing to apply.
    setChangesPending(false);
    m_populating = false;
}

// Saves by taking the old element out and writing a new one at the same place. The object name
// stays as it was, so members that name this group as their parent still find it after its display
// name changes.
bool MetatagMaintenanceController::validateAndSaveGroup(std::shared_ptr<MetatagObject> group)
{
    // The returned node is the one that followed the old element. With A, B and C in the file,
    // saving B inserts the new element before what came after B, so the order is kept.
    xercesc::DOMNode* before = removeGroup(group);
    group->displayName = XML::validateStripString(m_groupDisplayField->text().toStdString());
    group->parentGroups = m_groupParentLOV->currentText().toStdString();
    insertGroup(group, before);
    return true;
}

void MetatagMaintenanceController::insertGroup(const std::shared_ptr<MetatagObject>& group,
                                               xercesc::DOMNode* before)
{
    const auto owner = file(group->fileName);
    if (owner && owner->canWrite && owner->xmlDoc) {
        // Registered before the document is touched, so the file is on record by the time its
        // contents differ.
        registerFileBeingChanged(group->fileName);
        XML_Document& doc = *owner->xmlDoc;
        xercesc::DOMElement* root = doc.documentElement();
        xercesc::DOMElement* element = group->saveGroupToXML(doc);
        // insertBefore throws when its reference node is not a child of the root, so the position
        // is tested first; without a usable one the element goes to the end.
        if (before && before->getParentNode() == root)
            root->insertBefore(element, before);
        else
            root->appendChild(element);
        // Brings the originals up to what is now in the document, so that the next removal
        // searches the right file for the right name.
        group->originalFileName = group->fileName;
        group->originalTagName = group->objectName;
    }
    // A group that stayed listed (its file is read-only) is not listed twice.
    if (std::find(m_objects.begin(), m_objects.end(), group) == m_objects.end())
        m_objects.push_back(group);
}

xercesc::DOMNode* MetatagMaintenanceController::removeGroup(const std::shared_ptr<MetatagObject>& group)
{
    // The element in the document still bears the file and name under which it was last written,
    // so the originals are used for the search. The present values serve when no original was
    // recorded.
    const std::string& fileName = group->originalFileName.empty() ? group->fileName : group->originalFileName;
    const std::string& name = group->originalTagName.empty() ? group->objectName : group->originalTagName;
    const auto owner = file(fileName);
    // The test comes before any change: after the message the group is still listed and the
    // document is untouched.
    if (!owner || !owner->canWrite || !owner->xmlDoc) {
        alert(QStringLiteral("Unable to remove group from read-only file!"));
        return nullptr;
    }
    // Taken off the list before the element is searched for, so the group leaves the list even
    // when the document has no element for it.
    m_objects.erase(std::remove(m_objects.begin(), m_objects.end(), group), m_objects.end());
    xercesc::DOMElement* root = owner->xmlDoc->documentElement();
    for (xercesc::DOMElement* element : XML_Document::childElements(root)) {
        // Both the kind of element and the exact name must match; unlike findGroup, this
        // comparison regards case.
        if (isMetatagElement(element, MetatagNames::Group) &&
            XML_Document::attribute(element, "group") == name) {
            registerFileBeingChanged(fileName);
            // Read before the removal, because a removed node has no siblings any more. It is null
            // when the element was the last one, and the caller then appends.
            xercesc::DOMNode* next = element->getNextSibling();
            root->removeChild(element);
            return next;
        }
    }
    return nullptr;
}

void MetatagMaintenanceController::onDeleteGroup()
{
    if (m_currentObject) {
        // Answering No leaves here with the group, its pane and any open edits as they were.
        if (!areYouSure(QStringLiteral("Delete group requested")))
            return;
        removeGroup(m_currentObject);
        // Cleared before the rebuild, which would otherwise try to apply the edits of the group
        // just removed.
        setChangesPending(false);
        // With no current object, the rebuild's synchronizeBlocks can fill the pane for whatever
        // is selected then.
        m_currentObject.reset();
        setTheContentAreaView(m_emptyView);
        buildGroupHierarchy();
    }
    setChangesPending(false);
    synchronizeBlocks();
}

void MetatagMaintenanceController::onApply()
{
    copyChangesToXML();
    // Edits that were refused stay pending, and the outline is left alone. Applied ones can change
    // a name or a parent, so the tree is built again to show them.
    if (!m_changesPending)
        buildGroupHierarchy();
}

} // namespace VelLox::App
