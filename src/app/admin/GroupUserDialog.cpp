/*
 * Runs the administrator's window for users and groups: an outline on the left, pages for the
 * chosen user or group on the right, and the server requests behind both. A request goes through
 * startTask, which locks the window, registers a monitor and queues a job; its reply comes back to
 * an onRx method, which changes the GroupModel and then rebuilds the outline and the member
 * editors. Once no monitor is left, hideProgress unlocks the window or finishes a close that was
 * waiting. The highlighted row is held as raw pointers in m_selectedItem, so after a model change
 * it must be looked up before it is read. m_isCustomReload marks selection changes made by the
 * code itself, and m_isCreating freezes the outline while a new user or group is entered.
 */
#include "app/admin/GroupUserDialog.h"

#include "app/admin/AddRemoveController.h"
#include "app/admin/AdminChecks.h"
#include "app/admin/EditGroupNameController.h"
#include "app/admin/GroupUserDialogTreeView.h"
#include "app/admin/GroupUserDialogUserSide.h"
#include "app/admin/GroupUserTreeModel.h"
#include "common/StringUtil.h"
#include "davclient/client/DavClientException.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/AdminTasks.h"
#include "davlib/adminInterface/UserMessages.h"
#include "guilib/bridge/ErrorAlert.h"
#include "guilib/bridge/GotoHelpPage.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/widgets/MenuItems.h"
#include "platform/Alerts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPalette>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace VelLox::App {

namespace {

// Runs the task in the job queue and, once the queue is done with it (run, or dropped unrun when the
// queue stopped), ends a monitor that heard nothing.
class QueuedAdminJob : public IQueueableJob
{
public:
    // Shares ownership of the task and its monitor, so both exist until the job itself is
    // destroyed, however long the queue holds it.
    QueuedAdminJob(std::shared_ptr<DavClient::MonitoredTask> task,
                   std::shared_ptr<GroupUserBaseMonitor> monitor)
        : m_task(std::move(task)), m_monitor(std::move(monitor))
    {
    }
    // Covers the job that never ran. After a run, Settle has already made the same call.
    ~QueuedAdminJob() override { m_monitor->endUnlessEnded(); }

    // A default stop token has no source behind it, so it never reports a stop request.
    void execute() override { execute(std::stop_token()); }
    void execute(std::stop_token token) override
    {
        // Ends the monitor as soon as execute is left, by return or by exception. Waiting for the
        // destructor would keep the window busy for as long as the queue held on to the finished
        // job.
        struct Settle
        {
            GroupUserBaseMonitor& monitor;
            ~Settle() { monitor.endUnlessEnded(); }
        } settle{*m_monitor};
        static_cast<IQueueableJob&>(*m_task).execute(token);
    }
    void cancel() override { m_task->cancel(); }
    std::string toString() const override { return m_task->toString(); }

private:
    std::shared_ptr<DavClient::MonitoredTask> m_task;
    std::shared_ptr<GroupUserBaseMonitor> m_monitor;
};

QPushButton* makeButton(const QString& title, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setObjectName(name);
    // Return belongs to the field being edited, never to a button that closes or deletes.
    button->setAutoDefault(false);
    return button;
}

QString groupTitle(const GuiGroupPtr& group)
{
    return group ? group->name() : QString();
}

const QString& twoFactorSuffix()
{
    // Translated at the first call and kept from then on.
    static const QString suffix = QObject::tr(" (Not available on this server)");
    return suffix;
}

} // namespace

GroupUserDialog::GroupUserDialog(const Platform::Services& services, QWidget* parent)
    : QDialog(parent), m_services(services), m_monitors(std::make_shared<GroupUserMonitorSet>()),
      m_groupMemberDataSource(*this), m_userGroupDataSource(*this)
{
    setObjectName(QStringLiteral("GroupUserDialog"));
    setWindowTitle(tr("Users and Groups"));
    setWindowModality(Qt::WindowModal);
    buildWindow();
    NorvikLog(3, "GroupUser: awakeFromNib");
    // The next two lines read widgets, so they have to follow buildWindow. The tick box's text is
    // saved before runWithConnection can add a suffix to it; each run then starts from the plain
    // text and the suffix is never added twice.
    m_hidingInactiveUsers = m_hideInactiveUsersButton->isChecked();
    m_enable2faText = m_enable2faTickbox->text();
    NorvikLog(3, "GroupUser: windowDidLoad");
    m_tvMode = 0;
    // setChecked does not emit idClicked, so onClickSegmentedControl does not run here and the
    // mode is set by hand above.
    m_scUserTree->button(0)->setChecked(true);
}

GroupUserDialog::~GroupUserDialog()
{
    NorvikLog(3, "GroupUserDialog dealloc");
    // A window deleted while shown (its parent going) hides as it goes: the field holding the focus
    // would report its edit to a window already half destroyed.
    if (QWidget* focus = focusWidget()) {
        const QSignalBlocker block(focus);
        focus->clearFocus();
    }
    // The views read this object's members, which go before the child widgets do.
    m_groupView->setModel(nullptr);
    m_userGroupDialog->setDelegate(nullptr);
    m_groupMemberDialog->setDelegate(nullptr);
    m_monitors->clear();
}

GroupUserDialog* GroupUserDialog::createWithConnection(const Platform::Services& services,
                                                       Gui::GuiDavClient* connection, QWidget* parent)
{
    auto* window = new GroupUserDialog(services, parent);
    // The window deletes itself when it closes, so the returned pointer is good only until then
    // and the caller must not delete it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->runWithConnection(connection);
    window->open();
    return window;
}

void GroupUserDialog::setUserSide(GroupUserDialogUserSide* side)
{
    // Call this after the user side has put its fields into the pane: the tab order is built from
    // the widgets found there at that moment. Several buttons and fields are enabled only when a
    // user side exists, hence the update.
    m_userSide = side;
    orderUserPaneTabs();
    updateSuitableButtons();
}

// The user side adds its fields after the window is built, which puts them after the Close button in
// the focus chain. Tab follows the user pane as it is drawn: the details form row by row, then the
// create-user form, both between the pane's page tabs and the groups editor.
void GroupUserDialog::orderUserPaneTabs()
{
    QWidget* previous = m_userEditSegmentedControl;
    // Chains each widget behind the one before it. Widgets that do not take Tab are skipped and
    // never become `previous`, so the chain has no gaps.
    const auto follow = [&previous](QWidget* widget) {
        if (!(widget->focusPolicy() & Qt::TabFocus))
            return;
        QWidget::setTabOrder(previous, widget);
        previous = widget;
    };
    // A std::function, since the visitor calls itself for nested layouts. The downloads row is
    // one: its pop-up is followed first, then the Reset button.
    const std::function<void(QLayoutItem*)> visit = [&](QLayoutItem* item) {
        if (!item)
            return;
        if (QWidget* widget = item->widget())
            follow(widget);
        else if (QLayout* inner = item->layout())
            for (int i = 0; i < inner->count(); ++i)
                visit(inner->itemAt(i));
    };
    if (auto* form = qobject_cast<QFormLayout*>(m_userDetailsPage->layout()))
        for (int row = 0; row < form->rowCount(); ++row)
            for (const auto role : {QFormLayout::LabelRole, QFormLayout::FieldRole, QFormLayout::SpanningRole})
                visit(form->itemAt(row, role));
    // The create-user form keeps its own order.
    QList<QWidget*> creation;
    // The fields are collected before any is moved, because follow changes the very focus chain
    // being walked. The chain is a ring, so the walk ends when it is back at the page.
    for (QWidget* widget = m_userCreationPage->nextInFocusChain(); widget != m_userCreationPage;
         widget = widget->nextInFocusChain())
        if (m_userCreationPage->isAncestorOf(widget))
            creation.push_back(widget);
    for (QWidget* widget : creation)
        follow(widget);
}

// ---- building -----------------------------------------------------------------------------------

void GroupUserDialog::buildWindow()
{
    auto* layout = new QVBoxLayout(this);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splitView"));
    m_splitter->setChildrenCollapsible(false);
    QWidget* treeSide = buildTreeSide();
    treeSide->setMinimumWidth(FirstDividerMin);
    treeSide->setMaximumWidth(FirstDividerMax);
    m_splitter->addWidget(treeSide);

    m_mainTabView = new QStackedWidget(this);
    m_mainTabView->setObjectName(QStringLiteral("mainTabView"));
    m_userTabView = buildUserPane();
    m_groupTabView = buildGroupPane();
    m_emptyTab = new QWidget(this);
    m_emptyTab->setObjectName(QStringLiteral("emptyTab"));
    auto* emptyLayout = new QVBoxLayout(m_emptyTab);
    auto* hint = new QLabel(tr("Select a group or a user."), m_emptyTab);
    hint->setAlignment(Qt::AlignCenter);
    hint->setEnabled(false);
    emptyLayout->addWidget(hint);
    // The pages are chosen by widget in selectDetailView, never by index, so their order in the
    // stack is free.
    m_mainTabView->addWidget(m_userTabView);
    m_mainTabView->addWidget(m_groupTabView);
    m_mainTabView->addWidget(m_emptyTab);
    m_mainTabView->setMinimumWidth(460);
    m_splitter->addWidget(m_mainTabView);
    m_splitter->setStretchFactor(1, 1);
    layout->addWidget(m_splitter, 1);

    auto* bottom = new QHBoxLayout;
    m_progressIndicator = new QProgressBar(this);
    m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    // An empty range makes the bar a busy indicator without a percentage.
    m_progressIndicator->setRange(0, 0);
    m_progressIndicator->setMaximumWidth(120);
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->hide();
    m_helpButton = makeButton(tr("Help"), QStringLiteral("helpButton"), this);
    m_closeButton = makeButton(tr("Close"), QStringLiteral("closeButton"), this);
    connect(m_helpButton, &QPushButton::clicked, this, [this] { onHelp(); });
    connect(m_closeButton, &QPushButton::clicked, this, [this] { onClose(); });
    bottom->addWidget(m_progressIndicator);
    bottom->addStretch();
    bottom->addWidget(m_helpButton);
    bottom->addWidget(m_closeButton);
    layout->addLayout(bottom);
    resize(900, 560);
}

QWidget* GroupUserDialog::buildTreeSide()
{
    auto* side = new QWidget(this);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 6, 0);

    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_scUserTree = new QButtonGroup(this);
    m_scUserTree->setExclusive(true);
    int id = 0;
    for (const QString& title : {tr("Groups"), tr("Users")}) {
        auto* segment = new QToolButton(side);
        segment->setObjectName(id == 0 ? QStringLiteral("showGroupsSegment")
                                       : QStringLiteral("showUsersSegment"));
        segment->setText(title);
        segment->setCheckable(true);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The ids are 0 for groups and 1 for users, the same values m_tvMode takes.
        m_scUserTree->addButton(segment, id++);
        segments->addWidget(segment);
    }
    // idClicked comes from clicks only. Code that checks a segment itself, as onRxCreateGroup
    // does, has to call onClickSegmentedControl afterwards.
    connect(m_scUserTree, &QButtonGroup::idClicked, this, [this] { onClickSegmentedControl(); });
    layout->addLayout(segments);

    m_sfGroupTree = new QLineEdit(side);
    m_sfGroupTree->setObjectName(QStringLiteral("sfGroupTree"));
    m_sfGroupTree->setPlaceholderText(tr("Search groups"));
    m_sfGroupTree->setClearButtonEnabled(true);
    // textChanged also fires when code changes the text, which is why onClickSegmentedControl
    // blocks the field's signals while clearing it.
    connect(m_sfGroupTree, &QLineEdit::textChanged, this, [this] { onSearch(m_sfGroupTree); });
    m_sfUserTree = new QLineEdit(side);
    m_sfUserTree->setObjectName(QStringLiteral("sfUserTree"));
    m_sfUserTree->setPlaceholderText(tr("Search users"));
    m_sfUserTree->setClearButtonEnabled(true);
    m_sfUserTree->hide();
    connect(m_sfUserTree, &QLineEdit::textChanged, this, [this] { onSearch(m_sfUserTree); });
    layout->addWidget(m_sfGroupTree);
    layout->addWidget(m_sfUserTree);

    m_groupView = new Gui::TreeViewEx(side);
    m_groupView->setObjectName(QStringLiteral("groupView"));
    m_groupView->setHeaderHidden(true);
    m_groupView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_groupView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_groupView->setUniformRowHeights(true);
    // The highlighted item is drawn by the row delegate, not by Qt's selection.
    QPalette palette = m_groupView->palette();
    palette.setColor(QPalette::Highlight, palette.color(QPalette::Base));
    palette.setColor(QPalette::HighlightedText, palette.color(QPalette::Text));
    m_groupView->setPalette(palette);
    m_treeModel = new GroupUserTreeModel(*this, this);
    m_groupView->setModel(m_treeModel);
    m_groupView->setItemDelegate(new GroupUserDialogTreeView(*this, m_groupView));
    // The highlight is set before the handler runs, because outlineViewSelectionDidChange takes
    // the chosen item from m_selectedItem, not from the rows. During a custom reload the item is
    // already set by the code that selects, and is left alone.
    connect(m_groupView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_isCustomReload) {
            const QModelIndexList rows = m_groupView->selectionModel()->selectedRows();
            if (!rows.isEmpty())
                highlight(itemAt(rows.first()));
        }
        outlineViewSelectionDidChange();
    });
    // Opening a group also selects it. Code that expands rows for its own purposes blocks the
    // view's signals to avoid that.
    connect(m_groupView, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { outlineViewItemWillExpand(index); });
    layout->addWidget(m_groupView, 1);

    m_hideInactiveUsersButton = new QCheckBox(tr("Hide inactive users"), side);
    m_hideInactiveUsersButton->setObjectName(QStringLiteral("hideInactiveUsersButton"));
    connect(m_hideInactiveUsersButton, &QCheckBox::toggled, this, [this] { onHideInactiveUsers(); });
    layout->addWidget(m_hideInactiveUsersButton);

    auto* buttons = new QHBoxLayout;
    m_addGroupButton = makeButton(tr("Add Group"), QStringLiteral("addGroupButton"), side);
    m_addUserButton = makeButton(tr("Add User"), QStringLiteral("addUserButton"), side);
    connect(m_addGroupButton, &QPushButton::clicked, this, [this] { onAddGroup(); });
    connect(m_addUserButton, &QPushButton::clicked, this, [this] {
        if (m_userSide)
            m_userSide->onAddUser();
    });
    m_menu1 = new QMenu(this);
    m_menu1->setObjectName(QStringLiteral("menu1"));
    // The items run after the menu's own event: they open dialogs and ask modally.
    m_addGroupMenuItem = m_menu1->addAction(tr("Add Group"));
    Gui::MenuItems::connect(m_addGroupMenuItem, this, [this] { onAddGroup(); });
    m_deleteGroupMenuItem = m_menu1->addAction(tr("Delete Group"));
    Gui::MenuItems::connect(m_deleteGroupMenuItem, this, [this] { onDeleteGroup(); });
    m_deleteGroupMenuItem->setObjectName(QStringLiteral("deleteGroupMenuItem"));
    m_menuButton = new QToolButton(side);
    m_menuButton->setObjectName(QStringLiteral("menuButton"));
    m_menuButton->setText(QStringLiteral("\u2026"));
    m_menuButton->setToolTip(tr("More actions"));
    connect(m_menuButton, &QToolButton::clicked, this, [this] { onShowMyMenu(); });
    buttons->addWidget(m_addGroupButton);
    buttons->addWidget(m_addUserButton);
    buttons->addStretch();
    buttons->addWidget(m_menuButton);
    layout->addLayout(buttons);
    return side;
}

QWidget* GroupUserDialog::buildUserPane()
{
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("userTabView"));
    auto* layout = new QVBoxLayout(pane);
    m_userEditSegmentedControl = new QTabBar(pane);
    m_userEditSegmentedControl->setObjectName(QStringLiteral("userEditSegmentedControl"));
    m_userEditSegmentedControl->addTab(tr("Details"));
    m_userEditSegmentedControl->addTab(tr("Groups"));
    m_userEditSegmentedControl->setExpanding(false);
    layout->addWidget(m_userEditSegmentedControl);
    // Ctrl+Tab and Ctrl+Shift+Tab turn the pages, as in any tabbed pane, while the tabs may be used.
    const std::pair<QKeySequence, int> turns[] = {{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
                                                  {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
                                                  {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1}};
    // Three sequences for two directions, because Shift+Tab is usually reported as the separate
    // key Backtab.
    for (const auto& [keys, step] : turns) {
        auto* shortcut = new QShortcut(keys, pane);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, step = step] {
            QTabBar* tabs = m_userEditSegmentedControl;
            if (!tabs->isEnabled() || tabs->count() == 0)
                return;
            // The count is added before the remainder so that a step back from the first tab stays
            // positive: with two tabs, (0 - 1 + 2) % 2 is 1. A step forward from the last gives (1
            // + 1 + 2) % 2, which is 0.
            tabs->setCurrentIndex((tabs->currentIndex() + step + tabs->count()) % tabs->count());
        });
    }

    m_userPages = new QStackedWidget(pane);
    m_userPages->setObjectName(QStringLiteral("userPages"));
    m_userDetailsPage = new QWidget(m_userPages);
    m_userDetailsPage->setObjectName(QStringLiteral("userInfoTab"));
    auto* form = new QFormLayout(m_userDetailsPage);
    m_userNameLabel = new QLabel(m_userDetailsPage);
    m_userNameLabel->setObjectName(QStringLiteral("userNameLabel"));
    // The default format guesses, and would render a name that looks like markup; plain text shows
    // it as stored.
    m_userNameLabel->setTextFormat(Qt::PlainText);
    m_fullNameLabel = new QLabel(m_userDetailsPage);
    m_fullNameLabel->setTextFormat(Qt::PlainText);
    m_emailLabel = new QLabel(m_userDetailsPage);
    m_emailLabel->setTextFormat(Qt::PlainText);
    form->addRow(tr("Login name:"), m_userNameLabel);
    form->addRow(tr("Full name:"), m_fullNameLabel);
    form->addRow(tr("Email address:"), m_emailLabel);
    m_passwordEdit = new QLineEdit(m_userDetailsPage);
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_verifyPasswordEdit = new QLineEdit(m_userDetailsPage);
    m_verifyPasswordEdit->setObjectName(QStringLiteral("verifyPasswordEdit"));
    m_verifyPasswordEdit->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Password:"), m_passwordEdit);
    form->addRow(tr("Verify:"), m_verifyPasswordEdit);
    m_levelPrompt = new QLabel(tr("Level:"), m_userDetailsPage);
    m_userLevelEdit = new QComboBox(m_userDetailsPage);
    m_userLevelEdit->setObjectName(QStringLiteral("userLevelEdit"));
    // A pop-up is read out by its value unless it has a name of its own.
    m_userLevelEdit->setAccessibleName(tr("Level"));
    form->addRow(m_levelPrompt, m_userLevelEdit);
    m_userInactiveEdit = new QCheckBox(tr("Inactive"), m_userDetailsPage);
    m_userInactiveEdit->setObjectName(QStringLiteral("userInactiveEdit"));
    form->addRow(QString(), m_userInactiveEdit);
    m_restrictionsPrompt = new QLabel(tr("Downloads:"), m_userDetailsPage);
    m_userRestrictionsEdit = new QComboBox(m_userDetailsPage);
    m_userRestrictionsEdit->setObjectName(QStringLiteral("userRestrictionsEdit"));
    m_userRestrictionsEdit->setAccessibleName(tr("Downloads"));
    // The reset button clears the user's download (and invalid login) counters; it stands out beside them.
    m_resetRestrictionsButton = new QPushButton(tr("Reset\u2026"), m_userDetailsPage);
    m_resetRestrictionsButton->setObjectName(QStringLiteral("resetRestrictionsButton"));
    m_resetRestrictionsButton->setAutoDefault(false);
    auto* restrictionsRow = new QHBoxLayout;
    restrictionsRow->addWidget(m_userRestrictionsEdit, 1);
    restrictionsRow->addWidget(m_resetRestrictionsButton);
    form->addRow(m_restrictionsPrompt, restrictionsRow);
    m_restrictionsInfo = new QLabel(m_userDetailsPage);
    m_restrictionsInfo->setObjectName(QStringLiteral("restrictionsInfo"));
    m_restrictionsInfo->setTextFormat(Qt::PlainText);
    m_restrictionsInfo->setWordWrap(true);
    form->addRow(QString(), m_restrictionsInfo);
    // Follows a pick in the pop-up. setupEditUser writes the description itself, because it may
    // leave the index unchanged, so that no signal comes, or set it to -1, where there is no
    // current text to look up.
    connect(m_userRestrictionsEdit, &QComboBox::currentIndexChanged, this, [this] {
        m_restrictionsInfo->setText(
            m_model ? m_model->restrictionsDescription(m_userRestrictionsEdit->currentText()) : QString());
    });
    m_enable2faTickbox = new QCheckBox(tr("Two-factor login"), m_userDetailsPage);
    m_enable2faTickbox->setObjectName(QStringLiteral("enable2faTickbox"));
    form->addRow(QString(), m_enable2faTickbox);
    m_userPages->addWidget(m_userDetailsPage);

    m_userGroupDialog =
        new AddRemoveController(tr("Other groups"), tr("Member of"), AddRemoveController::Form::List,
                                AddRemoveController::Search::Groups, m_userPages);
    m_userGroupDialog->setObjectName(QStringLiteral("userGroupDialog"));
    m_userPages->addWidget(m_userGroupDialog);
    m_userCreationPage = new QWidget(m_userPages);
    m_userCreationPage->setObjectName(QStringLiteral("userCreationPage"));
    new QVBoxLayout(m_userCreationPage);
    // This page has no tab of its own. The handler below turns to it in place of the details while
    // a user is being created.
    m_userPages->addWidget(m_userCreationPage);
    connect(m_userEditSegmentedControl, &QTabBar::currentChanged, this, [this](int index) {
        // While a user is being created its details are the new-user form: page 0 holds the user shown
        // before, whose fields would send a change to that user.
        m_userPages->setCurrentIndex(m_isCreating && !m_creatingGroup && index == DetailsPage ? CreationPage
                                                                                              : index);
    });
    layout->addWidget(m_userPages, 1);

    auto* buttons = new QHBoxLayout;
    m_deleteUserButton = makeButton(tr("Delete User"), QStringLiteral("deleteUserButton"), pane);
    m_saveUserButton = makeButton(tr("Save User"), QStringLiteral("saveUserButton"), pane);
    m_saveUserButton->hide();
    // The button reads "Cancel" during a creation, and that is the only case handled here.
    // Deleting a user is left to the user side.
    connect(m_deleteUserButton, &QPushButton::clicked, this, [this] {
        if (m_isCreating)
            cancelOrShowWarningForCreating();
    });
    buttons->addWidget(m_deleteUserButton);
    buttons->addStretch();
    buttons->addWidget(m_saveUserButton);
    layout->addLayout(buttons);
    return pane;
}

QWidget* GroupUserDialog::buildGroupPane()
{
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("groupTabView"));
    auto* layout = new QVBoxLayout(pane);
    auto* nameRow = new QFormLayout;
    m_groupNameEdit = new QLineEdit(pane);
    m_groupNameEdit->setObjectName(QStringLiteral("groupNameEdit"));
    m_groupNameEdit->setEnabled(false);
    m_groupNameEdit->setPlaceholderText(tr("Letters and digits"));
    m_groupNameNote = new QLabel(pane);
    m_groupNameNote->setObjectName(QStringLiteral("groupNameNote"));
    m_groupNameNote->setWordWrap(true);
    m_groupNameNote->hide();
    // textEdited reports typing only. Code that sets or clears the name must therefore update the
    // note and the Save button itself, as createNewGroup does.
    connect(m_groupNameEdit, &QLineEdit::textEdited, this, [this] {
        m_groupNameNote->setText(newGroupNote());
        m_saveGroupButton->setEnabled(isValidGroupName());
        m_saveGroupButton->setDefault(isValidGroupName());
    });
    // Return reaches onSaveNewGroup without regard to the Save button's state, so that method
    // checks the name again and ignores an invalid one.
    connect(m_groupNameEdit, &QLineEdit::returnPressed, this, [this] { onSaveNewGroup(); });
    nameRow->addRow(tr("Group name:"), m_groupNameEdit);
    nameRow->addRow(QString(), m_groupNameNote);
    layout->addLayout(nameRow);

    m_groupTabs = new QTabBar(pane);
    m_groupTabs->setObjectName(QStringLiteral("groupTabs"));
    m_groupTabs->addTab(tr("Information"));
    m_groupTabs->addTab(tr("Members"));
    m_groupTabs->setExpanding(false);
    layout->addWidget(m_groupTabs);
    m_groupPages = new QStackedWidget(pane);
    auto* info = new QLabel(tr("Choose the group's members on the Members page. A protected group cannot be "
                               "deleted; the members of a deleted group are moved by the server."),
                            m_groupPages);
    info->setObjectName(QStringLiteral("groupInfoTab"));
    info->setWordWrap(true);
    info->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_groupPages->addWidget(info);
    m_groupMemberDialog =
        new AddRemoveController(tr("Other users"), tr("Members"), AddRemoveController::Form::List,
                                AddRemoveController::Search::Users, m_groupPages);
    m_groupMemberDialog->setObjectName(QStringLiteral("groupMemberDialog"));
    m_groupPages->addWidget(m_groupMemberDialog);
    // The tab index is used directly as the page index, so the pages must be added in the order of
    // the tabs: information first, members second.
    connect(m_groupTabs, &QTabBar::currentChanged, m_groupPages, &QStackedWidget::setCurrentIndex);
    layout->addWidget(m_groupPages, 1);

    auto* buttons = new QHBoxLayout;
    m_deleteGroupButton = makeButton(tr("Delete Group"), QStringLiteral("deleteGroupButton"), pane);
    m_saveGroupButton = makeButton(tr("Save Group"), QStringLiteral("saveGroupButton"), pane);
    m_saveGroupButton->hide();
    m_saveGroupButton->setEnabled(false);
    // The window offers no renaming of a group: its button stays hidden.
    m_editGroupNameButton = makeButton(tr("Rename Group..."), QStringLiteral("editGroupNameButton"), pane);
    m_editGroupNameButton->setVisible(m_canEditGroupName);
    m_editGroupNameController = new EditGroupNameController(this);
    connect(m_deleteGroupButton, &QPushButton::clicked, this, [this] { onDeleteGroup(); });
    connect(m_saveGroupButton, &QPushButton::clicked, this, [this] { onSaveNewGroup(); });
    connect(m_editGroupNameButton, &QPushButton::clicked, this, [this] { onEditGroupName(); });
    buttons->addWidget(m_deleteGroupButton);
    buttons->addWidget(m_editGroupNameButton);
    buttons->addStretch();
    buttons->addWidget(m_saveGroupButton);
    layout->addLayout(buttons);
    return pane;
}

// ---- opening and loading ------------------------------------------------------------------------

void GroupUserDialog::runWithConnection(Gui::GuiDavClient* connection)
{
    // Both flags are cleared so that a window that has been closed can run again; left set,
    // m_closed would make onClose return at once.
    m_isClosing = false;
    m_closed = false;
    m_connection = connection;
    // Each run starts with an empty model that carries only the login settings. It is installed
    // before startLoad, which passes it to the load's monitor. Without a connection the model
    // stays empty and nothing is loaded.
    auto model = std::make_shared<GroupModel>();
    if (connection) {
        model->setLevelsOfUsers(connection->levelsOfUsers());
        model->setPasswordRegex(connection->passwordRegex(), connection->passwordRegexWarning());
        model->setRestrictions(connection->restrictions());
    }
    setModel(model);
    NorvikLog(3, "Password Regex={}", model->passwordRegex());

    // The items must stay in the order of levelNames, because setupEditUser uses a user's level as
    // the index of the item to show.
    m_userLevelEdit->clear();
    m_userLevelEdit->addItems(model->levelNames());
    const QString restrictions = model->restrictions();
    if (!restrictions.isEmpty()) {
        m_userRestrictionsEdit->clear();
        // Only the part before ":" becomes an item: "basic:day=5;full:day=50" gives "basic" and
        // "full". The limits go into the item's tool tip as readable text.
        for (const QString& profile : restrictions.split(QLatin1Char(';'))) {
            const QString title = profile.section(QLatin1Char(':'), 0, 0);
            m_userRestrictionsEdit->addItem(title);
            m_userRestrictionsEdit->setItemData(m_userRestrictionsEdit->count() - 1,
                                                model->restrictionsDescription(title), Qt::ToolTipRole);
        }
    }
    enableRestrictions(!restrictions.isEmpty());

    m_selectedGroup.reset();
    m_selectedUser.reset();
    reloadTree();
    selectDetailView(m_emptyTab);
    // With no delegate the editors have nothing to list until the load's reply connects them again
    // through resetEditors.
    m_userGroupDialog->setDelegate(nullptr);
    m_groupMemberDialog->setDelegate(nullptr);
    m_userGroupDialog->refresh();
    m_groupMemberDialog->refresh();
    startLoad();
    updateSuitableButtons();

    // Without server support the box is disabled, unticked and labelled so. The text is always
    // built from the saved one, so a later run on a server with support gets the plain label back.
    const bool totp = connection && connection->supportsTOTP();
    m_enable2faTickbox->setEnabled(totp);
    m_enable2faTickbox->setText(totp ? m_enable2faText : m_enable2faText + twoFactorSuffix());
    if (!totp)
        m_enable2faTickbox->setChecked(false);
}

void GroupUserDialog::enableRestrictions(bool enable)
{
    // Hides the profile pop-up with its label and description when the login named no profiles.
    // The Reset button in the same row is not touched here; setIsCreating governs it.
    m_restrictionsPrompt->setVisible(enable);
    m_userRestrictionsEdit->setVisible(enable);
    m_restrictionsInfo->setVisible(enable);
}

void GroupUserDialog::startLoad()
{
    if (!m_connection)
        return;
    // The monitor is given the current model by reference, so a model must have been set before
    // this is called.
    auto task = DavClient::GetGroupsAndUsersTask::create(m_connection->client());
    startTask(task, std::make_shared<GetGroupsAndUsersMonitor>(this, task, *m_model));
}

void GroupUserDialog::onRxGroupData(const GroupModelPtr& model)
{
    // The selections are cleared after the new model is in place and before the outline is
    // rebuilt, so nothing of the old model is looked up in the new one.
    setModel(model);
    m_selectedGroup.reset();
    m_selectedUser.reset();
    m_selectedItem = {};
    reloadTree();
    resetEditors();
    // Fills the list for the segment now checked. In users mode this also selects the first user.
    onClickSegmentedControl();
    // The name is taken out before it is acted on, so a later load does not treat the same
    // creation again. If the group exists, the normal success path runs; if not, the form is
    // unlocked so that the name can be sent again.
    if (const auto name = std::exchange(m_createdGroupToFind, std::nullopt)) {
        // The creation's reply was lost: the server's list tells whether the group was made.
        if (const auto group = m_model->groupFromName(*name)) {
            onRxCreateGroup(group);
        } else if (m_creatingGroup) {
            m_groupNameEdit->setEnabled(true);
            m_saveGroupButton->setEnabled(isValidGroupName());
        }
    }
}

void GroupUserDialog::setModel(const GroupModelPtr& model)
{
    // Setting the same model again changes nothing, so the selection survives. Null is accepted
    // too: reallyClose passes it to let the data go.
    if (model == m_model)
        return;
    // The outline lets go of the old model's nodes before they go.
    m_treeModel->beginReload();
    m_selectedItem = {};
    m_theseUsers.clear();
    m_model = model;
    // The filter belongs to the window and outlives a model, so each new model is told of it
    // before the outline reads its rows.
    if (m_model)
        m_model->setHideInactiveUsers(m_hidingInactiveUsers);
    m_treeModel->endReload();
    m_userGroupDataSource.setModel(m_model);
    m_groupMemberDataSource.setModel(m_model);
}

void GroupUserDialog::selectDetailView(QWidget* view)
{
    // A widget that is not one of the three pages is ignored.
    if (view == m_userTabView || view == m_groupTabView || view == m_emptyTab)
        m_mainTabView->setCurrentWidget(view);
}

Gui::GuiDavClient* GroupUserDialog::connection() const
{
    return m_connection;
}

QString GroupUserDialog::getLoggedinUsername() const
{
    return m_connection ? m_connection->userName() : QString();
}

// ---- tasks --------------------------------------------------------------------------------------

bool GroupUserDialog::startTask(const std::shared_ptr<DavClient::MonitoredTask>& task,
                                const std::shared_ptr<GroupUserBaseMonitor>& monitor)
{
    m_progressIndicator->show();
    // Hidden rather than disabled: updateSuitableButtons may run while a task is under way and
    // sets these buttons' enabled state again, but it shows none of them while the window is busy.
    for (QPushButton* button : {m_addUserButton, m_addGroupButton, m_deleteUserButton, m_deleteGroupButton})
        button->setVisible(false);
    m_saveGroupButton->setEnabled(false);
    m_saveUserButton->setEnabled(false);
    m_closeButton->setEnabled(false);
    // The monitor is registered before the job is queued. The job may finish on its worker at
    // once, and isBusy must already count it by then.
    m_monitors->insert(monitor);
    task->addMonitor(monitor);
    // A job the queue does not take is let go here, which ends its monitor.
    const bool queued =
        m_connection && m_connection->startTask(std::make_shared<QueuedAdminJob>(task, monitor));
    if (!queued) {
        NorvikLog(7, "The job queue did not take {}", task->toString());
        // This matters when there is no connection: the && then skips the call, no job is ever
        // made, and no job destructor would end the monitor.
        monitor->endUnlessEnded();
    }
    return queued;
}

bool GroupUserDialog::isBusy() const
{
    // Each running task has its own monitor in the set, so the window stays busy until the last
    // one has ended.
    return m_monitors->count() != 0;
}

void GroupUserDialog::onError(const DavClient::DavClientException& error)
{
    if (m_connection)
        m_connection->onUpdateError(error);
}

void GroupUserDialog::hideProgress()
{
    // A task started since this was posted keeps the window busy.
    if (isBusy())
        return;
    m_progressIndicator->hide();
    m_addGroupButton->setVisible(true);
    m_addUserButton->setVisible(true);
    m_deleteGroupButton->setVisible(true);
    // The empty page offers nothing to delete. The Save buttons return only during a creation, and
    // only the one that matches what is being created.
    m_deleteUserButton->setVisible(m_mainTabView->currentWidget() != m_emptyTab);
    m_saveGroupButton->setVisible(m_isCreating && m_creatingGroup);
    m_saveUserButton->setVisible(m_isCreating && !m_creatingGroup);
    if (m_userSide)
        m_userSide->allTasksEnded();
    // A close requested during a task is completed here. The user side has been told first; should
    // it have started another task, reallyClose finds the window busy and returns, and the next
    // call of this method tries again.
    if (m_isClosing) {
        reallyClose();
        return;
    }
    m_closeButton->setEnabled(true);
    updateSuitableButtons();
}

// ---- closing ------------------------------------------------------------------------------------

void GroupUserDialog::onClose()
{
    NorvikLog(3, "onClose");
    if (m_closed)
        return;
    if (m_isCreating) {
        // A new user being saved is not cancelled under the server's answer: its follow-up steps would
        // act on whichever user is shown then.
        if (!isBusy())
            cancelOrShowWarningForCreating();
        return;
    }
    // Lets the user side deal with edits of the shown user before the window goes. That may start
    // a task, so isBusy is asked only afterwards; if one is running, m_isClosing stays set and
    // hideProgress finishes the close.
    if (m_userSide && m_selectedUser)
        m_userSide->onUserChanged();
    m_isClosing = true;
    if (!isBusy())
        reallyClose();
}

void GroupUserDialog::reject()
{
    // Escape arrives here. Going through onClose gives it the same handling of unsaved edits and
    // running tasks as the Close button.
    onClose();
}

void GroupUserDialog::closeEvent(QCloseEvent* event)
{
    // Once m_closed is set the event may pass. QDialog's own handler can call reject again, which
    // ends in onClose and returns at once because of the same flag.
    if (m_closed) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    onClose();
}

void GroupUserDialog::reallyClose()
{
    if (const auto running = m_monitors->count())
        NorvikLog(7, "{} tasks still running", running);
    // The refresh is queued while the connection is still held; a few lines further down it is let
    // go.
    if (m_connection) {
        // The rest of the application reads the connection's cached lists of users and groups.
        // The job holds no reference: a connection released while it waits would otherwise end on its
        // own worker, which cannot wait for itself. The job runs only while the connection's queue does.
        if (const auto client = m_connection->client())
            client->addTask(DavClient::LambdaMonitoredTask::create(
                [client = client.get()](DavClient::LambdaMonitoredTask*) {
                    // The job runs after the window has let go of the connection, so a failure is
                    // only logged and not shown to the user.
                    try {
                        client->retrieveUserList();
                    } catch (const std::exception& e) {
                        NorvikLog(5, "User list not refreshed: {}", e.what());
                    }
                }));
    }
    // m_isClosing stays set on this path, so the close is taken up again when the remaining
    // monitors have ended.
    if (isBusy()) {
        NorvikLog(7, "Monitor exists... give it a chance to close this window!");
        return;
    }
    m_connection = nullptr;
    setModel(nullptr);
    m_selectedGroup.reset();
    m_selectedUser.reset();
    m_selectedItem = {};
    m_theseUsers.clear();
    m_treeModel->reload();
    NorvikLog(3, "Users and Groups endSheet");
    // Must be set before done(): closing can bring back closeEvent and reject, and both rely on
    // this flag to let the window go.
    m_closed = true;
    done(QDialog::Rejected);
}

void GroupUserDialog::onHelp()
{
    Gui::GotoHelpPage::withPath(m_services, QStringLiteral("pgs/topicUsersAndGroups.html"), QString());
}

// ---- groups -------------------------------------------------------------------------------------

void GroupUserDialog::onAddGroup()
{
    NorvikLog(3, "onAddGroup");
    if (m_isCreating)
        return;
    // The edits of the shown user are handed over first, because createNewGroup clears
    // m_selectedUser.
    if (m_userSide && m_selectedUser)
        m_userSide->onUserChanged();
    createNewGroup();
}

void GroupUserDialog::createNewGroup()
{
    // The group must exist before setIsCreating runs, which decides by m_creatingGroup whether
    // Save Group or Save User is shown. It has no name and is not in the model; it only gives the
    // member editor something to work on.
    m_creatingGroup = GuiGroup::initWithName(QString());
    setIsCreating(true);
    // m_selectedGroup is kept on purpose: cancelCreatingUserOrGroup goes back to it, or to the
    // empty page when it is null.
    m_selectedUser.reset();
    m_editingGroupUsers.clear();
    selectDetailView(m_groupTabView);
    m_groupNameEdit->clear();
    m_groupNameEdit->setEnabled(true);
    m_groupNameEdit->setFocus();
    m_groupNameNote->setText(newGroupNote());
    m_groupNameNote->show();
    m_saveGroupButton->setEnabled(false);
    m_groupTabs->setCurrentIndex(GroupMemberPage);
    m_userGroupDataSource.setModel(m_model);
    m_groupMemberDataSource.setModel(m_model);
    resetEditors();
    m_userGroupDataSource.setUser(nullptr);
    m_userGroupDialog->refresh();
    // Members picked from now on reach addUser, which collects them in m_editingGroupUsers until
    // the group has been made.
    m_groupMemberDataSource.setGroup(m_creatingGroup);
    m_groupMemberDialog->refresh();
    updateSuitableButtons();
}

QString GroupUserDialog::newGroupNote() const
{
    QString note = AdminChecks::lowerCaseGroupNameNote(m_groupNameEdit->text());
    // The group is made inside the group of all users (onSaveNewGroup): the page says so before Save.
    if (const auto parent = m_model ? m_model->allUsersGroup() : nullptr)
        note += u' ' + tr("It is made a sub-group of \"%1\", the group of all users.").arg(parent->name());
    return note;
}

bool GroupUserDialog::isValidGroupName() const
{
    const QString text = m_groupNameEdit->text();
    // Between 1 and 30 ASCII letters and digits are accepted, so a name with a space, a hyphen or
    // an accent is refused before the model is consulted.
    if (text.isEmpty() || !StringUtil::regex_match("[A-Za-z0-9]{1,30}", text.toStdString()))
        return false;
    // Group names are compared in their own case, so "STAFF" may stand beside "Staff"; the name as sent, in
    // lower case, must not be one already there.
    const QString sent = text.toLower();
    // Typed "Staff" is sent as "staff". A group "staff" already there refuses it, and so does one
    // named "Staff"; a group "STAFF" does not, since it equals neither form. Without a model the
    // pattern alone decides.
    return !m_model ||
           std::none_of(m_model->groups().begin(), m_model->groups().end(),
                        [&](const GuiGroupPtr& g) { return g->name() == text || g->name() == sent; });
}

void GroupUserDialog::onSaveNewGroup()
{
    // Return and the Save button both end here, so every condition is checked again.
    if (!m_isCreating || !m_creatingGroup || !isValidGroupName() || !m_connection)
        return;
    // The name stays locked while the request is out. onRxCreateGroupError unlocks it after a
    // refusal; after a lost reply onRxGroupData does, if the group is not in the list.
    m_groupNameEdit->setEnabled(false);
    const QString name = m_groupNameEdit->text().toLower();
    const QString parent = groupTitle(m_model ? m_model->allUsersGroup() : nullptr);
    auto task =
        DavClient::CreateGroupTask::create(m_connection->client(), name.toStdString(), parent.toStdString());
    startTask(task, std::make_shared<CreateGroupMonitor>(this, m_model, task, name));
}

void GroupUserDialog::onRxCreateGroup(const GuiGroupPtr& group)
{
    // The new group has to be selected in the outline, so the window first turns to the groups
    // segment and rebuilds the tree.
    m_scUserTree->button(0)->setChecked(true);
    onClickSegmentedControl();
    reloadTree();
    // Cleared ahead of setIsCreating, because outlineViewSelectionDidChange ignores selections
    // during a creation and would not show the group that selectGroup picks on the next line.
    m_isCreating = false;
    selectGroup(group);
    setIsCreating(false);
    customSelectAndReload();
    setupEditGroup(group);
    m_groupTabs->setCurrentIndex(GroupMemberPage);
    // With m_isCreating now false, addUser sends a request instead of collecting. The picks are
    // moved out first, leaving the list empty for the next creation, and each user gets a request
    // of its own.
    const auto members = std::exchange(m_editingGroupUsers, {});
    m_creatingGroup.reset();
    for (const auto& user : members)
        addUser(user, {group}, {});
}

void GroupUserDialog::onRxCreateGroupError(const QString& groupName, bool networkError)
{
    // An answer that comes after the creation was cancelled has no form left to unlock.
    if (!m_creatingGroup)
        return;
    if (networkError) {
        // The request may have reached the server: its list of groups tells.
        m_createdGroupToFind = groupName;
        // The name field stays locked until this load's reply reaches onRxGroupData, which decides
        // by m_createdGroupToFind how to go on.
        startLoad();
        return;
    }
    m_groupNameEdit->setEnabled(true);
    m_saveGroupButton->setEnabled(isValidGroupName());
}

void GroupUserDialog::onEditGroupName()
{
    NorvikLog(3, "onEditGroupName");
}

void GroupUserDialog::onDeleteGroup()
{
    NorvikLog(3, "onDeleteGroup");
    // During a creation the button reads "Cancel", so the same click has to cancel instead of
    // deleting.
    if (m_isCreating) {
        cancelOrShowWarningForCreating();
        return;
    }
    if (!m_selectedGroup || !m_services.alerts || !m_connection)
        return;
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.title = tr("Delete Group");
    request.message = tr("Are you sure you want to delete the %1 group?").arg(m_selectedGroup->name());
    request.buttons = {tr("Delete"), tr("Cancel")};
    request.defaultButton = 1; // Return keeps the group
    request.objectName = QStringLiteral("deleteGroupAlert");
    // Only button 0, "Delete", goes on; whatever else ends the alert keeps the group.
    if (m_services.alerts->run(request).button != 0)
        return;
    // The task and the monitor get the name, not the selection, which may have changed by the time
    // the reply arrives.
    const QString name = m_selectedGroup->name();
    auto task = DavClient::DeleteGroupTask::create(m_connection->client(), name.toStdString());
    startTask(task, std::make_shared<DeleteGroupMonitor>(this, task, name));
}

void GroupUserDialog::onRxDeleteGroup(const QString& groupName, const DeleteGroupData& data)
{
    NorvikLog(3, "Processing DeleteGroupData");
    if (!m_model)
        return;
    // The reply may name more than the one group. Changed groups without a new parent are deleted
    // as well; those with one are skipped and keep their place in the model.
    m_model->deleteGroup(groupName);
    for (const auto& entry : data.data->getChangedGroups()) {
        const QString name = Gui::OCUtils::stringToNSString(entry->getName());
        if (name.isEmpty() || !entry->getNewGroup().empty())
            continue;
        NorvikLog(3, "Deleting group {}", name);
        m_model->deleteGroup(name);
    }
    for (const auto& entry : data.data->getChangedUsers()) {
        const QString name = Gui::OCUtils::stringToNSString(entry->getName());
        if (name.isEmpty())
            continue;
        const QString from = Gui::OCUtils::stringToNSString(entry->getOldGroup());
        const QString to = Gui::OCUtils::stringToNSString(entry->getNewGroup());
        // A user with a new group is moved, one without is deleted: "ann" from "sales" to "staff"
        // changes group, while "ann" from "sales" to an empty name leaves the model. A name the
        // model does not know is ignored by moveUser and deleteUser alike.
        if (!to.isEmpty()) {
            NorvikLog(3, "Moved user {} from {} to {}", name, from, to);
            m_model->moveUser(m_model->userFromUsername(name), from, to);
        } else {
            NorvikLog(3, "Deleting user {}", name);
            m_model->deleteUser(name);
        }
    }
    // The selection is cleared only if its group is among those that have gone; otherwise the page
    // stays as it is. reloadTree then drops the highlight if its node has gone too.
    if (m_selectedGroup && !m_model->containsGroup(m_selectedGroup->name())) {
        m_selectedGroup.reset();
        selectDetailView(m_emptyTab);
    }
    reloadTree();
    refreshEditors();
    updateSuitableButtons();
}

void GroupUserDialog::onRxDeleteGroupError(const QString& message)
{
    Gui::ErrorAlert::runErrorAlertWithTitle(m_services, tr("Error Deleting Group"), message, QString());
    updateSuitableButtons();
}

void GroupUserDialog::setupEditGroup(const GuiGroupPtr& group)
{
    // At most one of m_selectedUser and m_selectedGroup is set. updateSuitableButtons looks at the
    // user first, so one left over here would decide the buttons in place of the group.
    m_selectedUser.reset();
    m_selectedGroup = group;
    m_groupNameEdit->setText(groupTitle(group));
    m_groupNameEdit->setEnabled(false);
    m_groupNameNote->hide();
    resetEditors();
    m_userGroupDataSource.setModel(m_model);
    m_groupMemberDataSource.setModel(m_model);
    // The source has to know the group before the refresh, which reads the lists through it.
    m_groupMemberDataSource.setGroup(group);
    m_groupMemberDialog->refresh();
    selectDetailView(m_groupTabView);
}

void GroupUserDialog::addUser(const GuiUserPtr& user, const std::vector<GuiGroupPtr>& toGroups,
                              const std::vector<GuiGroupPtr>& fromGroups)
{
    if (!user)
        return;
    // Nothing is sent during a creation. For a new group the picks are kept, each user once, until
    // onRxCreateGroup sends them; for a new user this method does nothing.
    if (m_isCreating) {
        if (m_creatingGroup) {
            const auto chosen = std::find(m_editingGroupUsers.begin(), m_editingGroupUsers.end(), user);
            const bool leaving =
                std::find(fromGroups.begin(), fromGroups.end(), m_creatingGroup) != fromGroups.end();
            // A member taken off again before saving is not sent.
            if (leaving && chosen != m_editingGroupUsers.end())
                m_editingGroupUsers.erase(chosen);
            else if (!leaving && chosen == m_editingGroupUsers.end())
                m_editingGroupUsers.push_back(user);
        }
        return;
    }
    if (!m_connection)
        return;
    std::vector<std::string> join;
    std::vector<std::string> leave;
    for (const auto& group : toGroups)
        join.push_back(Gui::OCUtils::stringFromNSString(group->name()));
    for (const auto& group : fromGroups)
        leave.push_back(Gui::OCUtils::stringFromNSString(group->name()));
    // The groups to leave are passed before those to join, the reverse of this method's own
    // parameters. The model is not touched until onRxModifyUserGroups has the server's answer.
    auto task = DavClient::ModifyUserGroupsTask::create(
        m_connection->client(), Gui::OCUtils::stringFromNSString(user->username()), leave, join);
    startTask(task, std::make_shared<ModifyUserGroupsMonitor>(this, task));
}

void GroupUserDialog::onRxModifyUserGroups(const ModifyUserGroupsData& data)
{
    if (!m_model)
        return;
    const auto& reply = *data.data->getUser();
    // The reply carries the user's complete list of groups, so updateUser can replace the
    // memberships and needs no knowledge of what was asked for.
    const auto user = GuiUser::initWithUser(reply.getUser());
    NorvikLog(3, "User: {}, {}", user->username(), user->fullName());
    QStringList names;
    bool adminWarning = false;
    for (const auto& name : reply.getGroups()) {
        const QString group = Gui::OCUtils::stringToNSString(name);
        names.push_back(group);
        // Levels count from 0 here, while the message below counts from 1: a user of any level but
        // 0 in an admin group triggers the warning.
        if (user->level() != 0)
            if (const auto known = m_model->groupFromName(group); known && known->isAdmin())
                adminWarning = true;
    }
    // Copied because selecting a row during the rebuild may clear m_selectedGroup.
    const GuiGroupPtr noted = m_selectedGroup;
    // What the highlighted node stood for, read while the node surely exists.
    const Item before = m_selectedItem;
    GuiGroupPtr parentGroup;
    if (before.node && before.node->parent())
        parentGroup = std::dynamic_pointer_cast<GuiGroup>(before.node->parent()->object());
    const GuiAuthObject* shown = before.node ? before.node->object().get() : nullptr;

    // False means that the memberships are as before, so the outline keeps its rows and only the
    // editors are refreshed.
    if (m_model->updateUser(user, names)) {
        if (m_tvMode == 0) {
            m_isCustomReload = true;
            reloadTree();
            // Three attempts in order: the node highlighted before, if it still exists; the group
            // it stood under, if the record has left that group; and last the group that was
            // selected. The old node is only compared until containsNode has confirmed it.
            if (before.node && m_model->containsNode(before.node)) {
                selectRowOf(before);
            } else if (shown && parentGroup && !m_model->isObject(*shown, *parentGroup, false)) {
                // The user left the group it was shown under: that group stands highlighted.
                selectGroup(parentGroup);
            } else if (noted) {
                selectGroup(noted);
            }
            // A restore that selects no row (the row is hidden or outside the search) sends no selection
            // change to clear the flag, and the next click would be taken for part of the reload.
            m_isCustomReload = false;
        } else {
            customSelectAndReload();
        }
    }
    refreshEditors();
    updateSuitableButtons();
    // The alert comes last, when the outline and the editors already show the server's answer
    // behind it.
    if (adminWarning && m_services.alerts) {
        Platform::AlertRequest request;
        request.title = tr("Warning...");
        request.message = tr("Only level 1 users can be ADMINISTRATORS... you have been created in the "
                             "Administrators group but will not be an administrator!");
        request.buttons = {tr("OK")};
        m_services.alerts->run(request);
    }
}

void GroupUserDialog::onRxModifyUserGroupsError()
{
    // The editors had already moved the row: show the server's memberships again.
    refreshEditors();
}

void GroupUserDialog::setupEditUser(const GuiUserPtr& user)
{
    m_selectedGroup.reset();
    m_selectedUser = user;
    if (user) {
        m_userNameLabel->setText(user->username());
        m_fullNameLabel->setText(user->fullName());
        m_emailLabel->setText(user->emailAddress());
        // The level is the position in the list of names that runWithConnection put into the
        // pop-up.
        m_userLevelEdit->setCurrentIndex(user->level());
        m_userInactiveEdit->setChecked(user->inactive());
        const int restriction =
            m_userRestrictionsEdit->findText(user->restrictions(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        // A profile no item offers (the "default" of a new user) is shown by name and kept by later edits.
        m_userRestrictionsEdit->setPlaceholderText(restriction < 0 ? user->restrictions() : QString());
        // Index -1 leaves the pop-up without a choice, and then its placeholder, set one line
        // above, shows the user's own profile name.
        m_userRestrictionsEdit->setCurrentIndex(restriction);
        const QString description =
            m_model ? m_model->restrictionsDescription(user->restrictions()) : QString();
        m_restrictionsInfo->setText(description);
        m_userRestrictionsEdit->setToolTip(description);
        // The user's own flag, even where the server has not said it takes codes: an unticked box would
        // send two-factor off with the next change of this user.
        m_enable2faTickbox->setChecked(user->totpEnabled());
    }
    resetEditors();
    m_userGroupDataSource.setModel(m_model);
    m_userGroupDataSource.setUser(user);
    m_userGroupDialog->refresh();
    selectDetailView(m_userTabView);
    // The user side comes last, when the common fields already hold the new user's values.
    if (m_userSide)
        m_userSide->setupEditUser(user);
}

QString GroupUserDialog::restrictionTitle() const
{
    // Reads back what setupEditUser stored. For a user whose profile "default" is no item, the
    // index is -1 and "default" is returned from the placeholder, so saving another field does not
    // change the profile.
    return m_userRestrictionsEdit->currentIndex() < 0 ? m_userRestrictionsEdit->placeholderText()
                                                       : m_userRestrictionsEdit->currentText();
}

void GroupUserDialog::resetEditors()
{
    // Points each editor at its data source. runWithConnection takes the delegates away, so this
    // is needed again once data has arrived.
    m_userGroupDialog->setDelegate(&m_userGroupDataSource);
    m_groupMemberDialog->setDelegate(&m_groupMemberDataSource);
}

void GroupUserDialog::refreshEditors()
{
    // The lists are rebuilt from the model first, then narrowed by a search, and only then shown;
    // a refresh any earlier would show the old rows.
    m_userGroupDataSource.makeLists();
    m_groupMemberDataSource.makeLists();
    // A search under way keeps showing its results over the rebuilt lists.
    if (const QString text = m_userGroupDialog->searchAvalibleGroupField()->text(); !text.isEmpty())
        m_userGroupDataSource.searchAvailibleGroupWithString(text);
    if (const QString text = m_groupMemberDialog->seachNonMemberUserField()->text(); !text.isEmpty())
        m_groupMemberDataSource.searchNonMembersUserWithString(text);
    m_userGroupDialog->refresh();
    m_groupMemberDialog->refresh();
}

// ---- creation -----------------------------------------------------------------------------------

void GroupUserDialog::setIsCreating(bool creating)
{
    // The flag is set first because updateSuitableButtons, at the end, reads it. m_creatingGroup
    // must already be right as well: it decides which Save button appears.
    m_isCreating = creating;
    // With the outline, both segments and the search fields disabled, the user cannot select
    // another row and so leave the unfinished form.
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_scUserTree->button(0), m_scUserTree->button(1), m_addGroupButton, m_addUserButton,
             m_sfGroupTree, m_sfUserTree, m_groupView, m_hideInactiveUsersButton})
        control->setEnabled(!creating);
    m_saveGroupButton->setVisible(creating && m_creatingGroup);
    m_saveUserButton->setVisible(creating && !m_creatingGroup);
    m_resetRestrictionsButton->setVisible(!creating);
    if (creating)
        m_deleteUserButton->setEnabled(true);
    updateSuitableButtons();
}

void GroupUserDialog::cancelOrShowWarningForCreating()
{
    if (m_creatingGroup) {
        // An empty name counts as nothing entered, so the creation is dropped without a question.
        if (m_groupNameEdit->text().isEmpty())
            cancelCreatingUserOrGroup();
        else
            showCancellationChangesWindow();
    } else if (m_isCreating) {
        if (m_userSide && m_userSide->createFormHasText())
            showCancellationChangesWindow();
        else
            cancelCreatingUserOrGroup();
    }
}

void GroupUserDialog::showCancellationChangesWindow()
{
    // Without a way to ask, the creation simply goes on and no text is lost.
    if (!m_services.alerts)
        return;
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.title = tr("Cancel changes");
    request.message = tr("You have unsaved changes");
    request.buttons = {tr("Forget them"), tr("Back")};
    // Escape and the close button keep the edits.
    request.escapeButton = 1;
    request.objectName = QStringLiteral("cancelChangesAlert");
    if (m_services.alerts->run(request).button == 0)
        cancelCreatingUserOrGroup();
}

void GroupUserDialog::cancelCreatingUserOrGroup()
{
    if (m_creatingGroup) {
        setIsCreating(false);
        m_creatingGroup.reset();
        m_editingGroupUsers.clear();
        // Forgotten so that a load still on its way, started after a lost reply, does not complete
        // a creation the user has just cancelled.
        m_createdGroupToFind.reset();
        m_groupNameEdit->setText(groupTitle(m_selectedGroup));
        m_groupNameEdit->setEnabled(false);
        m_groupNameNote->hide();
        // Shows the highlighted row again and fills its page. If that row has gone, the line below
        // still picks the page from m_selectedGroup.
        customSelectAndReload();
        selectDetailView(m_selectedGroup ? m_groupTabView : m_emptyTab);
    } else if (m_isCreating && m_userSide) {
        m_userSide->cancelCreatingUser();
    }
    resetEditors();
    // createNewGroup pointed the editors at no user and at the unfinished group; here they return
    // to the record that is still selected.
    if (m_selectedUser) {
        m_userGroupDataSource.setUser(m_selectedUser);
        m_userGroupDialog->refresh();
    }
    if (m_selectedGroup) {
        m_groupMemberDataSource.setGroup(m_selectedGroup);
        m_groupMemberDialog->refresh();
    }
    updateSuitableButtons();
}

// ---- tree, selection and search -----------------------------------------------------------------

GroupUserDialog::Item GroupUserDialog::itemAt(const QModelIndex& index) const
{
    return Item{m_treeModel->nodeAt(index), m_treeModel->userAt(index)};
}

QModelIndex GroupUserDialog::indexOf(const Item& item) const
{
    // A node is looked up only after the model has confirmed it. One that has gone gives an
    // invalid index, which selectRowOf answers by clearing the selection.
    if (item.node)
        return m_model && m_model->containsNode(item.node) ? m_treeModel->indexOfNode(item.node)
                                                           : QModelIndex();
    return m_treeModel->indexOfUser(item.user);
}

void GroupUserDialog::highlight(const Item& item)
{
    // Stores raw pointers and owns nothing. The row delegate paints the highlight, so the view has
    // to be told to repaint.
    m_selectedItem = item;
    m_groupView->viewport()->update();
}

void GroupUserDialog::selectRowOf(const Item& item)
{
    // The item must be in place before setCurrentIndex, whose selection signal leads to
    // outlineViewSelectionDidChange, which reads it.
    highlight(item);
    const QModelIndex index = indexOf(item);
    if (!index.isValid()) {
        m_groupView->selectionModel()->clearSelection();
        return;
    }
    {
        // Showing the row is not the user expanding its group.
        const QSignalBlocker block(m_groupView);
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            m_groupView->expand(up);
    }
    // Selecting a row that is already selected sends no signal. Callers that need the page filled
    // in any case call setupEditGroup or setupEditUser themselves.
    m_groupView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_groupView->scrollTo(index);
}

void GroupUserDialog::reloadTree()
{
    // Remembers which top-level groups stood open, as the reload closes them. Groups further down
    // are not remembered. The nodes are only addresses here and are confirmed again before they
    // are expanded.
    std::vector<const AuthTvItem*> expanded;
    if (m_tvMode == 0 && m_model)
        for (const auto& top : m_model->tvItems())
            if (const QModelIndex index = m_treeModel->indexOfNode(top.get());
                index.isValid() && m_groupView->isExpanded(index))
                expanded.push_back(top.get());
    m_treeModel->reload();
    // The users list is flat: no room for branch marks.
    m_groupView->setRootIsDecorated(m_tvMode == 0);
    // A highlighted node or user that has gone is forgotten, never read.
    if (m_selectedItem.node && !(m_model && m_model->containsNode(m_selectedItem.node)))
        m_selectedItem = {};
    if (m_selectedItem.user && !m_treeModel->indexOfUser(m_selectedItem.user).isValid())
        m_selectedItem = {};
    // Expanding would otherwise reach outlineViewItemWillExpand and select each reopened group in
    // turn. The loop runs only over nodes collected from the model, so m_model is set whenever it
    // has anything to do.
    const QSignalBlocker block(m_groupView);
    for (const AuthTvItem* node : expanded)
        if (m_model->containsNode(node))
            m_groupView->expand(m_treeModel->indexOfNode(node));
}

void GroupUserDialog::onClickSegmentedControl()
{
    const int before = m_tvMode;
    if (m_scUserTree->checkedId() != 0) {
        m_tvMode = 1;
        {
            // Clearing the field that is about to be hidden must not start a search in the mode
            // being left.
            const QSignalBlocker block(m_sfGroupTree);
            m_sfGroupTree->clear();
        }
        m_sfUserTree->show();
        m_sfGroupTree->hide();
        // The rebuilt list is shown and its first user selected.
        onSearch(nullptr);
        m_userEditSegmentedControl->setCurrentIndex(DetailsPage);
        updateSuitableButtons();
        return;
    }
    m_tvMode = 0;
    {
        const QSignalBlocker block(m_sfUserTree);
        m_sfUserTree->clear();
    }
    m_sfUserTree->hide();
    m_sfGroupTree->show();
    // A click on the segment already shown does not rebuild the tree; the users branch rebuilds
    // its list each time.
    if (m_tvMode != before)
        reloadTree();
    updateSuitableButtons();
}

void GroupUserDialog::onSearch(QLineEdit* sender)
{
    if (!m_model)
        return;
    // Any sender but the group field rebuilds the users list, which is why other methods pass
    // null.
    if (sender == m_sfGroupTree) {
        if (!m_sfGroupTree->text().isEmpty())
            m_model->searchGroupsWithName(m_sfGroupTree->text());
        reloadTree();
        return;
    }
    const QString text = m_sfUserTree->text().toLower();
    std::vector<GuiUserPtr> users;
    for (const auto& user : m_model->users()) {
        if (m_hidingInactiveUsers && user->inactive())
            continue;
        // The text may stand anywhere in the login name or the full name, in any case: "an" finds
        // "joan" as well as "Ann Lee". Inactive users are left out before the text is looked at.
        if (!text.isEmpty() && !user->username().toLower().contains(text) &&
            !user->fullName().toLower().contains(text))
            continue;
        users.push_back(user);
    }
    std::stable_sort(users.begin(), users.end(),
                     [](const GuiUserPtr& a, const GuiUserPtr& b) { return a->compareByName(*b) < 0; });
    m_theseUsers = std::move(users);
    reloadTree();
    // A new list starts with its first user selected. During a custom reload the caller chooses
    // the row, and selecting the first one here would replace the page being shown.
    if (!m_theseUsers.empty() && !m_isCustomReload) {
        const QModelIndex first = m_treeModel->index(0, 0);
        highlight(itemAt(first));
        m_groupView->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
    }
}

void GroupUserDialog::onHideInactiveUsers()
{
    m_hidingInactiveUsers = m_hideInactiveUsersButton->isChecked();
    if (!m_model)
        return;
    // The flag is kept twice: the window's copy filters the users list in onSearch, the model's
    // copy filters the children in the tree. Both must be set before the reload below.
    m_model->setHideInactiveUsers(m_hidingInactiveUsers);
    m_groupMemberDataSource.setModel(m_model);
    m_groupMemberDialog->refresh();
    customSelectAndReload();
}

void GroupUserDialog::outlineViewSelectionDidChange()
{
    if (!m_isCustomReload && !m_isCreating) {
        const QModelIndexList rows = m_groupView->selectionModel()->selectedRows();
        NorvikLog(3, "outlineViewSelectionDidChange row {}", rows.isEmpty() ? -1 : rows.first().row());
        // A copy, since filling a page can run code that changes m_selectedItem.
        const Item item = m_selectedItem;
        if (rows.isEmpty() || !item) {
            m_selectedGroup.reset();
            m_selectedUser.reset();
            selectDetailView(m_emptyTab);
        } else if (item.user) {
            // This has to come before setupEditUser: it compares the new user with m_selectedUser,
            // which setupEditUser overwrites.
            showUserDetails();
            // The item holds only a raw pointer; looking it up by name gives the shared record
            // that m_selectedUser keeps.
            setupEditUser(m_model->userFromUsername(item.user->username()));
        } else {
            const AuthTvItem* parent = item.node->parent();
            // The group under which the row was chosen, or null for a row at the top level.
            m_lastGroup = parent ? std::dynamic_pointer_cast<GuiGroup>(parent->object()) : nullptr;
            if (const auto group = std::dynamic_pointer_cast<GuiGroup>(item.node->object())) {
                setupEditGroup(group);
            } else if (const auto user = std::dynamic_pointer_cast<GuiUser>(item.node->object())) {
                showUserDetails();
                setupEditUser(user);
            }
        }
    }
    // One selection change uses the flag up. Code that changes the selection more than once under
    // it has to set it again in between.
    m_isCustomReload = false;
    updateSuitableButtons();
}

void GroupUserDialog::showUserDetails()
{
    const GuiUser* shown = m_selectedUser.get();
    const GuiAuthObject* next = m_selectedItem.user   ? m_selectedItem.user
                                : m_selectedItem.node ? m_selectedItem.node->object().get()
                                                      : nullptr;
    // Choosing the user already shown keeps the page that is open; another user starts with the
    // details.
    if (next != shown) {
        m_userEditSegmentedControl->setCurrentIndex(DetailsPage);
        // The page is set as well as the tab, because the tab bar sends no signal when it already
        // stands on the details, and the stack may still show the creation page.
        m_userPages->setCurrentIndex(DetailsPage);
    }
}

void GroupUserDialog::outlineViewItemWillExpand(const QModelIndex& index)
{
    if (m_isCreating)
        return;
    AuthTvItem* node = m_treeModel->nodeAt(index);
    // Only a row that stands for a group is taken up; anything else gives null and is ignored.
    const auto group = node ? std::dynamic_pointer_cast<GuiGroup>(node->object()) : nullptr;
    if (!group)
        return;
    highlight(Item{node, nullptr});
    selectGroup(group);
    // Set after selectGroup, whose selection signal stores the group's parent in m_lastGroup.
    m_lastGroup = group;
}

void GroupUserDialog::selectGroup(const GuiGroupPtr& group)
{
    if (!m_model || !group)
        return;
    // A group without a node leaves the present selection alone.
    if (AuthTvItem* node = m_model->tvItemForGroup(group.get()))
        selectRowOf(Item{node, nullptr});
}

void GroupUserDialog::selectUser(const GuiUserPtr& user)
{
    if (!m_model || !user)
        return;
    // The users list is addressed by record, the tree by node. In the tree, a user in several
    // groups is selected at the first node found.
    if (m_tvMode != 0)
        selectRowOf(Item{nullptr, user.get()});
    else if (AuthTvItem* node = m_model->tvItemForUser(user.get()))
        selectRowOf(Item{node, nullptr});
}

void GroupUserDialog::customSelectAndReload()
{
    if (!m_model)
        return;
    // Taken before the reload, which may forget the highlighted item. The pointers in it are
    // compared before anything is read through them.
    const Item held = m_selectedItem;
    if (m_tvMode != 0) {
        // The rebuilt list keeps the user shown (and the page shown for them) instead of highlighting
        // its first user on the way; one no longer listed gives way to the first.
        m_isCustomReload = true;
        onSearch(nullptr);
        const bool listed =
            held.user && std::any_of(m_theseUsers.begin(), m_theseUsers.end(),
                                     [&](const GuiUserPtr& u) { return u.get() == held.user; });
        if (!listed) {
            // Lets onSearch select the first user as it does for a fresh list. Its selection
            // signal fills that user's page and clears the flag, so the flag is set again
            // afterwards.
            m_isCustomReload = false;
            onSearch(nullptr);
            m_isCustomReload = true;
        }
        selectRowOf(listed ? held : m_selectedItem);
        m_isCustomReload = false;
        // The selection made above was ignored by the handler because of the flag, so the page is
        // filled here.
        if (m_selectedItem.user && !m_isCreating)
            setupEditUser(m_model->userFromUsername(m_selectedItem.user->username()));
        return;
    }
    const bool present = held.node && m_model->containsNode(held.node);
    // Shared pointers taken before the reload keep the record alive through it.
    const auto group = present ? std::dynamic_pointer_cast<GuiGroup>(held.node->object()) : nullptr;
    const auto user = present ? std::dynamic_pointer_cast<GuiUser>(held.node->object()) : nullptr;
    reloadTree();
    // A user no longer drawn (hidden as inactive) keeps the pane as it is: filling it again would drop a
    // password typed there and not yet sent.
    if (!present || (user && !m_treeModel->indexOfNode(held.node).isValid()))
        return;
    m_isCustomReload = true;
    selectRowOf(held);
    m_isCustomReload = false;
    if (m_isCreating)
        return;
    if (group) {
        setupEditGroup(group);
        m_lastGroup = group;
    } else if (user) {
        // Reading the node is still right here: reloadTree renews the rows of the view's model,
        // not the GroupModel's nodes, and this node was confirmed above.
        const AuthTvItem* parent = held.node->parent();
        m_lastGroup = parent ? std::dynamic_pointer_cast<GuiGroup>(parent->object()) : nullptr;
        setupEditUser(user);
    }
}

void GroupUserDialog::setHighlighted(QPushButton* button)
{
    // Reads the highlight colours and writes only the button colours, so repeated calls from
    // updateSuitableButtons give the same result.
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, palette.color(QPalette::Highlight));
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
    button->setPalette(palette);
    button->setProperty("highlighted", true);
}

void GroupUserDialog::updateSuitableButtons()
{
    // Derives the state of the buttons from the selection, the creation flag and the running
    // tasks, so it can be called after any change to them. With no group selected, nothing counts
    // as deletable.
    const bool deletableGroup = m_selectedGroup && !m_selectedGroup->isProtected();
    m_deleteGroupMenuItem->setEnabled(deletableGroup && !m_isCreating);
    m_addGroupMenuItem->setEnabled(!m_isCreating);
    // The logged-in user's own account is not editable: its level, its inactive flag and its
    // deletion stay disabled. With no user selected the group decides.
    const bool editable =
        m_selectedUser ? m_selectedUser->username() != getLoggedinUsername() : deletableGroup;
    if (m_selectedUser && m_userSide)
        m_userSide->updateTOTPSecretDisplay();
    // The button appears only on a page with something to delete or cancel, and not while a task
    // runs; hideProgress brings it back afterwards.
    if (m_mainTabView->currentWidget() == m_emptyTab)
        m_deleteUserButton->hide();
    else if (!isBusy())
        m_deleteUserButton->show();
    m_deleteUserButton->setText(m_isCreating ? tr("Cancel") : tr("Delete User"));
    // Deleting a user belongs to the user side.
    m_deleteUserButton->setEnabled(m_isCreating || (editable && m_userSide));
    m_deleteGroupButton->setText(m_isCreating ? tr("Cancel") : tr("Delete Group"));
    m_deleteGroupButton->setEnabled(m_isCreating || deletableGroup);
    // A task ending while a new password is still wanted must not open a way off the shown user.
    const bool holding = m_userSide && m_userSide->isNeedSetPassword();
    m_addUserButton->setEnabled(!m_isCreating && m_userSide && !holding);
    m_addGroupButton->setEnabled(!m_isCreating && !holding);
    m_userLevelEdit->setEnabled(editable && m_userSide);
    m_userInactiveEdit->setEnabled(editable && m_userSide);
    // Called after the two lines above, so that the user side has the last word on the level
    // pop-up.
    if (m_userSide)
        m_userSide->enableUserLevelEdit(true);
    // Only the button is locked. Escape still reaches onClose, which waits for running tasks.
    m_closeButton->setEnabled(!isBusy());
    setHighlighted(m_resetRestrictionsButton);
    // Without a user side, or with its method 1 chosen, both password fields stay disabled.
    const bool password = m_userSide && m_userSide->selectedAuthenticationMethod() != 1;
    m_passwordEdit->setEnabled(password);
    m_verifyPasswordEdit->setEnabled(password);
}

void GroupUserDialog::onShowMyMenu()
{
    m_menu1->popup(m_menuButton->mapToGlobal(QPoint(10, 10)));
}

} // namespace VelLox::App
