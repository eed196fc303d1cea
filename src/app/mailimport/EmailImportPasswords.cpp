/*
 * Runs a window-modal dialog in which a user changes the login name, password or enabled state of
 * mail accounts kept as documents on a DAV server. prepareRun fills the shared row list; pressing
 * a row's button checks its document out and opens the edit form, and OK copies the form into the
 * row, after a server-side login test if the account is to be enabled. Save, or leaving the
 * documents checked out, writes the rows back through flushChanges, and only Save checks them in.
 * Server work is asynchronous: a method shows the busy state, starts a processor or task and goes
 * on in a completion handler or callback. Rows, counters, processor and monitor are process-wide,
 * while m_editRow names the row in the form. initWithConnection has to come before run or
 * prepareRun.
 */
#include "app/mailimport/EmailImportPasswords.h"

#include "app/commands/CancelCheckoutProcessor.h"
#include "app/mailimport/EmailImportManager.h"
#include "app/mailimport/EmailImportSecrets.h"
#include "app/mailimport/ReportAnswerMonitorImpl.h"
#include "davclient/client/DavClientException.h"
#include "davclient/tasks/RunReportTask.h"
#include "guilib/bridge/GotoHelpPage.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/transfer/CheckinProcessor.h"
#include "guilib/transfer/CheckoutObjectProcessor.h"
#include "guilib/transfer/SheetLoop.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"
#include "platform/ModalGate.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <optional>

namespace VelLox::App {

namespace {

// The dialog is modal, so one runs at a time; its rows and counters outlive the window until the next
// run replaces them. Main thread.
// Never destroyed: its documents must not outlive the XML library, which ends among the exit handlers.
std::vector<EmailImportPasswordDataPtr>& marrConnections()
{
    static auto* rows = new std::vector<EmailImportPasswordDataPtr>;
    return *rows;
}
// What readFiles returned at the start of the run; when it is not zero, the closing question also
// mentions these earlier check-outs.
std::int32_t s_checkedOutBeforeThisRun = 0;
// Goes up and down together with the rows' checkedOutThisRun marks: checkout() raises it when it
// sets a mark, releaseUnchanged() lowers it when it clears one. At zero, onCancel closes without
// asking.
std::int32_t s_checkedOutThisRun = 0;
// "ok" or "info", set when a login test starts; it tells onDataReturned whether a good answer
// stores the form or is only reported.
QString s_onDataReturnedAction;
// A test's monitor: the task holds it only weakly, so it lives here until the next test replaces it.
std::shared_ptr<EMPReportMonitor> s_empReportMonitor;
// The running check-out, check-in or undo: kept until the next one while it runs, so it outlives a closed
// window.
std::shared_ptr<Gui::TaskProcessor> s_processor;

// The values are positions in the QStackedWidget, so they must match the order in which
// buildWindow adds the two pages.
enum Page { ListPage = 0, EditPage = 1 };

QString dialogTitle()
{
    return QObject::tr("VelLox Email Passwords");
}

// The row's action drawn as a borderless button; it fires when the left button is released over it, the
// press having selected the row.
class ResetButtonDelegate : public QStyledItemDelegate
{
public:
    ResetButtonDelegate(std::function<void(const QModelIndex&)> onClick, QObject* parent)
        : QStyledItemDelegate(parent), m_onClick(std::move(onClick))
    {
    }

    // Paints in two passes: the style draws background, selection and focus with the text taken
    // out, then the title goes on top, centred and in a link colour. If the text were left in, it
    // would be drawn twice.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The option is const and does not carry the cell's text yet; initStyleOption fills the
        // copy from the index.
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        const QString title = item.text;
        item.text.clear();
        const QWidget* widget = item.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        // The view uses the same painter for other cells, so the changed pen must not leak out.
        painter->save();
        painter->setPen(option.palette.color(
            (option.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Link));
        painter->drawText(item.rect, Qt::AlignCenter, title);
        painter->restore();
    }

    // Leaves room around the text, as the column is sized to its contents: a title of 40 by 16
    // pixels asks for 64 by 22.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize text = option.fontMetrics.size(Qt::TextSingleLine, index.data().toString());
        return {text.width() + 24, text.height() + 6};
    }

    // Returning false leaves an event to the view. A release of another button, or one outside the
    // cell's rectangle, does not fire the action.
    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        // The cast holds because the event type was tested just above.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
            return false;
        m_onClick(index);
        return true;
    }

private:
    std::function<void(const QModelIndex&)> m_onClick;
};

} // namespace

// Compiles the template's members for this window here, where the class is complete and its
// callbacks are known.
template class ReportAnswerMonitor<EmailImportPasswords>;

// ---- the account list ------------------------------------------------------------------------------------

int EmailImportPasswordsModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows: for a valid parent Qt expects 0, and only the invalid root index
    // has the accounts below it.
    return parent.isValid() ? 0 : int(marrConnections().size());
}

int EmailImportPasswordsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant EmailImportPasswordsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case KeyColumn:
        return tr("Key");
    case ServerColumn:
        return tr("Server");
    case AccountColumn:
        return tr("Email Account");
    case EnabledColumn:
        return tr("Enabled");
    // ResetColumn ends up here: its cells are buttons and need no heading.
    default:
        return QString();
    }
}

QVariant EmailImportPasswordsModel::data(const QModelIndex& index, int role) const
{
    // The rows live outside the model, so an index is checked against the list's present size
    // before it is used.
    if (!index.isValid() || index.row() >= int(marrConnections().size()))
        return {};
    const EmailImportPasswordData& row = *marrConnections()[std::size_t(index.row())];
    // Rows that cannot be reset are greyed; the others keep the palette's text colour (dark palettes too).
    if (role == Qt::ForegroundRole && index.column() != ResetColumn)
        return row.isResetable() ? QVariant() : QVariant(QColor(Qt::gray));
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case KeyColumn:
        return row.fullKey();
    case ServerColumn:
        return row.server();
    case AccountColumn:
        return row.username();
    case EnabledColumn:
        return row.isEnabled() ? tr("Yes") : tr("No");
    case ResetColumn:
        // The delegate draws this text as the button's title. It depends on the same flag that
        // onRowButton tests, so the title and the action agree.
        return row.isResetable() ? tr("Reset") : tr("Why?");
    default:
        return {};
    }
}

// Changes no data itself: the caller has already altered the shared rows, and the reset makes the
// view read them again. A reset also clears the view's selection and current index, which is why
// the row being edited is kept in m_editRow and not looked up by selection.
void EmailImportPasswordsModel::reloadData()
{
    beginResetModel();
    endResetModel();
}

// ---- creation
// ------------------------------------------------------------------------------------------------

EmailImportPasswords::EmailImportPasswords(const Platform::Services& services) : m_services(services)
{
    setObjectName(QStringLiteral("EmailImportPasswords"));
    setWindowTitle(tr("Email Account Passwords"));
    setWindowModality(Qt::WindowModal);
    // Has to happen before doOK or checkConnection encrypts a typed password.
    EmailImportSecrets::useSettings(m_services.userDefaults);
    buildWindow();
}

EmailImportPasswords::~EmailImportPasswords()
{
    // An ended run's processor would keep the connection's core past the logout, and the process holds this
    // slot until it exits; a run still under way keeps its processor, so that its end is still done.
    if (s_processor && s_processor->hasEnded())
        s_processor.reset();
}

// Needed before prepareRun, which gives up at once without a connection.
void EmailImportPasswords::initWithConnection(Gui::GuiDavClient* connection, QWidget* window,
                                              Gui::GuiActionController* controller)
{
    m_connection = connection;
    m_modalWindow = window;
    m_controller = controller;
    // Reparenting a widget replaces its window flags; without Qt::Dialog the window would be
    // embedded in its parent instead of standing above it.
    setParent(window, windowFlags() | Qt::Dialog);
    setWindowModality(Qt::WindowModal);
}

// Creates all widgets once; later steps only switch pages, fill fields and enable or disable
// controls.
void EmailImportPasswords::buildWindow()
{
    auto* layout = new QVBoxLayout(this);
    m_tabView = new QStackedWidget(this);
    m_tabView->setObjectName(QStringLiteral("tabView"));
    layout->addWidget(m_tabView);

    // The list.
    auto* list = new QWidget(m_tabView);
    list->setObjectName(QStringLiteral("listTab"));
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    auto* heading =
        new QLabel(tr("Reset the password of an e-mail account the server imports for you:"), list);
    heading->setWordWrap(true);
    listLayout->addWidget(heading);
    m_model = new EmailImportPasswordsModel(this);
    m_connectionsTable = new QTableView(list);
    m_connectionsTable->setObjectName(QStringLiteral("connectionsTable"));
    m_connectionsTable->setModel(m_model);
    m_connectionsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected, but the row actions accept exactly one; singleSelectedRow
    // tells the user so.
    m_connectionsTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_connectionsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_connectionsTable->verticalHeader()->hide();
    m_connectionsTable->setShowGrid(false);
    // The view does not take ownership of a column delegate, so the delegate gets the table as its
    // parent to be deleted with it.
    m_connectionsTable->setItemDelegateForColumn(
        EmailImportPasswordsModel::ResetColumn,
        new ResetButtonDelegate([this](const QModelIndex& index) { onRowButton(index); },
                                m_connectionsTable));
    QHeaderView* header = m_connectionsTable->horizontalHeader();
    // The server takes what room is left; the other columns fit their texts.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(EmailImportPasswordsModel::ServerColumn, QHeaderView::Stretch);
    // A double click on a row presses its button, and so does Return (the filter).
    connect(m_connectionsTable, &QTableView::activated, this,
            [this](const QModelIndex& index) { onRowButton(index); });
    m_connectionsTable->installEventFilter(this);
    listLayout->addWidget(m_connectionsTable);
    auto* listButtons = new QHBoxLayout;
    auto* helpButton = new QPushButton(tr("?"), list);
    helpButton->setObjectName(QStringLiteral("helpButton"));
    helpButton->setToolTip(tr("Help"));
    // Push buttons in a QDialog are auto-default, so Return could press one that was not meant.
    // Every button but OK has this turned off.
    helpButton->setAutoDefault(false);
    // Makes the button roughly square, whatever the font: a hinted height of 24 gives a width of
    // 32 pixels.
    helpButton->setFixedWidth(helpButton->sizeHint().height() + 8);
    listButtons->addWidget(helpButton);
    listButtons->addStretch();
    auto* closeButton = new QPushButton(tr("Close"), list);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setAutoDefault(false);
    listButtons->addWidget(closeButton);
    m_saveButton = new QPushButton(tr("Save"), list);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setAutoDefault(false);
    listButtons->addWidget(m_saveButton);
    listLayout->addLayout(listButtons);
    m_tabView->addWidget(list);

    // The edit form.
    auto* edit = new QWidget(m_tabView);
    edit->setObjectName(QStringLiteral("editTab"));
    auto* editLayout = new QVBoxLayout(edit);
    editLayout->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    // Makes a form field that belongs to the edit page; the three read-only ones lose their frame
    // and focus further down.
    const auto field = [edit](const char* name, bool readOnly) {
        auto* line = new QLineEdit(edit);
        line->setObjectName(QLatin1String(name));
        line->setReadOnly(readOnly);
        line->setMinimumWidth(280);
        return line;
    };
    m_txtOwner = field("txtOwner", true);
    m_txtKey = field("txtKey", true);
    m_txtServer = field("txtServer", true);
    m_txtUsername = field("txtUsername", false);
    m_txtPasssword = field("txtPasssword", false);
    // A password is typed unseen; an empty field keeps the stored one.
    m_txtPasssword->setEchoMode(QLineEdit::Password);
    m_txtPasssword->setPlaceholderText(tr("Unchanged"));
    // Shown, not edited: no frame and no focus.
    for (QLineEdit* shown : {m_txtOwner, m_txtKey, m_txtServer}) {
        shown->setFocusPolicy(Qt::NoFocus);
        shown->setFrame(false);
    }
    m_btnIsEnabled = new QCheckBox(tr("Import mail from this account"), edit);
    m_btnIsEnabled->setObjectName(QStringLiteral("btnIsEnabled"));
    form->addRow(tr("Owner:"), m_txtOwner);
    form->addRow(tr("Account:"), m_txtKey);
    form->addRow(tr("Mail server:"), m_txtServer);
    form->addRow(tr("User name:"), m_txtUsername);
    form->addRow(tr("New password:"), m_txtPasssword);
    form->addRow(tr("Enabled:"), m_btnIsEnabled);
    editLayout->addLayout(form);
    editLayout->addStretch();
    auto* editButtons = new QHBoxLayout;
    m_testButton = new QPushButton(tr("Test"), edit);
    m_testButton->setObjectName(QStringLiteral("testButton"));
    m_testButton->setAutoDefault(false);
    editButtons->addWidget(m_testButton);
    editButtons->addStretch();
    m_undoButton = new QPushButton(tr("Cancel"), edit);
    m_undoButton->setObjectName(QStringLiteral("undoButton"));
    m_undoButton->setAutoDefault(false);
    editButtons->addWidget(m_undoButton);
    m_okButton = new QPushButton(tr("OK"), edit);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    // Return in the form means OK, and so goes through the login test when the account is ticked
    // as enabled.
    m_okButton->setDefault(true);
    editButtons->addWidget(m_okButton);
    editLayout->addLayout(editButtons);
    m_tabView->addWidget(edit);

    // The busy line belongs to the outer layout, below the pages, so it is seen from either page
    // and stays enabled while the list page is disabled.
    auto* busy = new QHBoxLayout;
    m_busyIndicator = new QProgressBar(this);
    m_busyIndicator->setObjectName(QStringLiteral("busyIndicator"));
    // An empty range turns a QProgressBar into a moving indicator without a percentage, as the
    // length of the server work is not known.
    m_busyIndicator->setRange(0, 0);
    m_busyIndicator->setMaximumWidth(80);
    m_busyIndicator->setTextVisible(false);
    m_busyIndicator->hide();
    busy->addWidget(m_busyIndicator);
    m_busyLabel = new QLabel(this);
    m_busyLabel->setObjectName(QStringLiteral("busyLabel"));
    m_busyLabel->hide();
    busy->addWidget(m_busyLabel);
    busy->addStretch();
    layout->addLayout(busy);

    // Tab goes from the table to Close, Save and then Help, although Help stands first on the
    // line. In the form the chain starts at the user name, since the fields above it take no
    // focus.
    setTabOrder(m_connectionsTable, closeButton);
    setTabOrder(closeButton, m_saveButton);
    setTabOrder(m_saveButton, helpButton);
    setTabOrder(m_txtUsername, m_txtPasssword);
    setTabOrder(m_txtPasssword, m_btnIsEnabled);
    setTabOrder(m_btnIsEnabled, m_testButton);
    setTabOrder(m_testButton, m_undoButton);
    setTabOrder(m_undoButton, m_okButton);

    connect(helpButton, &QPushButton::clicked, this, [this] { onHelp(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { onCancel(); });
    connect(m_saveButton, &QPushButton::clicked, this, [this] { onSave(); });
    connect(m_testButton, &QPushButton::clicked, this, [this] { onTest(); });
    connect(m_okButton, &QPushButton::clicked, this, [this] { onSaveReset(); });
    connect(m_undoButton, &QPushButton::clicked, this, [this] { onCancelReset(); });
    resize(640, 360);
}

// ---- process-wide state
// --------------------------------------------------------------------------------------

std::vector<EmailImportPasswordDataPtr>& EmailImportPasswords::connections()
{
    return marrConnections();
}

int EmailImportPasswords::checkedOutBeforeThisRun()
{
    return s_checkedOutBeforeThisRun;
}

int EmailImportPasswords::checkedOutThisRun()
{
    return s_checkedOutThisRun;
}

QString EmailImportPasswords::onDataReturnedAction()
{
    return s_onDataReturnedAction;
}

std::shared_ptr<EMPReportMonitor> EmailImportPasswords::empReportMonitor()
{
    return s_empReportMonitor;
}

// Puts the statics back to their starting values. Clearing the last two gives up this side's hold
// on a processor or test that may still be under way.
void EmailImportPasswords::resetProcessWideState()
{
    marrConnections().clear();
    s_checkedOutBeforeThisRun = 0;
    s_checkedOutThisRun = 0;
    s_onDataReturnedAction.clear();
    s_empReportMonitor.reset();
    s_processor.reset();
}

// ---- opening
// -------------------------------------------------------------------------------------------------

bool EmailImportPasswords::prepareRun()
{
    // Without a connection there is nothing to read, and the caller gets false without a message.
    if (!m_connection)
        return false;
    // The local folder exists and is closed to other users before the accounts are read.
    protectLocalEmailFolder();
    m_connection->forceChildUpdate(m_connection->root());
    // Taken before readFiles, so that the test after it notices a wait that was broken off during
    // the read and not an earlier one.
    const int stops = m_connection->stoppedWaits();
    s_checkedOutBeforeThisRun = readFiles();
    if (m_connection->stoppedWaitingSince(stops)) {
        // The accounts the cache held are no list to change passwords in.
        m_connection->tellStoppedWaiting(tr("Email Import"),
                                         tr("the e-mail accounts were not read, so the window does not open."));
        // m_running is set only after open(), so on a window that was not shown this just clears
        // the busy state.
        exitNow();
        return false;
    }
    s_checkedOutThisRun = 0;
    // A row kept from an earlier run must not be taken for one of the new list; the completion
    // handlers test for null.
    m_editRow.reset();
    m_model->reloadData();
    if (marrConnections().empty()) {
        alert(
            tr("Either you don't have any Email Accounts defined or the Administrator has prevented you from "
               "changing the passwords for them."));
        exitNow();
        return false;
    }
    showList();
    // Unlike exec(), open() returns at once. run() does the waiting, and a caller of prepareRun
    // can do without it.
    open();
    // Tells run() that there is something to wait for, and exitNow() that there is a dialog to
    // end.
    m_running = true;
    m_connectionsTable->setFocus();
    return true;
}

void EmailImportPasswords::run()
{
    if (!prepareRun())
        return;
    // Window-modal; events are served until exitNow closes it.
    if (m_running)
        Gui::waitUntilFinished(*this, m_services.modalGate);
}

// ---- choosing and checking out
// -------------------------------------------------------------------------------

void EmailImportPasswords::onRowButton(const QModelIndex& index)
{
    // Return pressed in a table without a current row arrives here with an invalid index.
    if (!index.isValid() || index.row() >= int(marrConnections().size()))
        return;
    // The index only decides which of the two is called. Both then work on the table's selection
    // and refuse unless exactly one row is selected.
    if (marrConnections()[std::size_t(index.row())]->isResetable())
        onSetPassword();
    else
        onWhy();
}

EmailImportPasswordDataPtr EmailImportPasswords::singleSelectedRow()
{
    const QModelIndexList rows = m_connectionsTable->selectionModel()->selectedRows();
    // No row and three rows get the same message; null tells the caller that the user has already
    // been informed.
    if (rows.size() != 1 || rows.front().row() >= int(marrConnections().size())) {
        alert(tr("You may only set the password for a single row!"));
        return nullptr;
    }
    return marrConnections()[std::size_t(rows.front().row())];
}

void EmailImportPasswords::onWhy()
{
    // On null the alert about the selection has been shown, so nothing is added.
    if (const EmailImportPasswordDataPtr row = singleSelectedRow())
        alert(tr("Reason for being disabled: %1").arg(row->message()));
}

void EmailImportPasswords::onSetPassword()
{
    // Only the count matters here; checkout() reads the selection again and takes the row from it.
    if (!singleSelectedRow())
        return;
    checkout();
}

void EmailImportPasswords::checkout()
{
    const QModelIndexList selected = m_connectionsTable->selectionModel()->selectedRows();
    if (selected.isEmpty() || selected.front().row() >= int(marrConnections().size()) || !m_connection)
        return;
    // Set before the processor starts, because onCheckoutComplete takes the row from here.
    m_editRow = marrConnections()[std::size_t(selected.front().row())];
    // An account is counted once per run: after changing accounts A and B, opening A again leaves
    // the count at 2.
    if (!m_editRow->checkedOutThisRun()) {
        m_editRow->setCheckedOutThisRun(true);
        ++s_checkedOutThisRun;
    }
    const Gui::GuiDavDocumentPtr document = m_editRow->guiDocument();
    // There are three cases. A document the user already holds opens the form at once, without the
    // mark that the window made the check-out; one held by somebody else is refused with the
    // holder's name; a free one is checked out first, and the form waits for the result.
    if (document->isCheckedOut()) {
        if (document->isCheckedOutToUser(m_connection->userName())) {
            onNowCheckedOut();
            return;
        }
        const QString holder = document->checkedOutUser();
        alert(tr("The file is checked out to %1!").arg(holder.isEmpty() ? tr("another user") : holder),
              tr("Checkout"));
        return;
    }
    setBusy(true, tr("Checking Out.."));
    auto processor = Gui::CheckoutObjectProcessor::createWithClient(*m_connection);
    processor->setMainWindow(this);
    // The window says itself why the password cannot be reset.
    processor->setCallerReportsErrors(true);
    processor->setCompleteHandler(this, [this](Gui::TaskProcessor&) { onCheckoutComplete(); });
    s_processor = processor;
    // Cuts off the document's own name: "/a/b/c.xml" becomes "/a/b".
    const QString serverFolder = document->decodedPath().section(u'/', 0, -2);
    // Dropping the leading slash makes the path relative, "a/b". QDir::filePath returns an
    // absolute path unchanged, so with the slash the local root would be ignored.
    const QString destination =
        QDir(m_connection->localPathOfDavObject(nullptr)).filePath(serverFolder.mid(1));
    // Creates missing parent folders as well; a folder that is already there is no failure.
    QDir().mkpath(destination);
    processor->startWithObjects({document}, destination, tr("Editing Connection"));
}

void EmailImportPasswords::onCheckoutComplete()
{
    setBusy(false);
    // The handler runs later, when the row or the connection may be gone.
    if (!m_editRow || !m_connection)
        return;
    // Edits of a document that is not checked out to the user could never be checked in.
    if (m_editRow->guiDocument()->isCheckedOutToUser(m_connection->userName())) {
        // With this mark releaseUnchanged may undo the check-out, and the filter in onSave lets
        // the document be checked in.
        m_editRow->setCheckoutMadeThisRun(true);
        onNowCheckedOut();
    } else
        alert(tr("%1 could not be checked out, so its password cannot be reset now.")
                  .arg(m_editRow->fullKey()));
}

void EmailImportPasswords::onNowCheckedOut()
{
    if (!m_editRow)
        return;
    // The fields come from the row and not from the document, so values accepted by an earlier OK
    // in this run are shown again.
    m_txtOwner->setText(m_editRow->owner());
    m_txtKey->setText(m_editRow->key());
    m_txtServer->setText(m_editRow->server());
    m_txtUsername->setText(m_editRow->username());
    // A password typed for another account must never reach this one.
    m_txtPasssword->clear();
    m_btnIsEnabled->setChecked(m_editRow->isEnabled());
    m_tabView->setCurrentIndex(EditPage);
    m_txtPasssword->setFocus();
}

bool EmailImportPasswords::isEditing() const
{
    // The visible page is the only record of whether an account is being edited; reject() decides
    // by it.
    return m_tabView->currentIndex() == EditPage;
}

// ---- editing and testing
// -------------------------------------------------------------------------------------

void EmailImportPasswords::onTest()
{
    checkConnection(QStringLiteral("info"));
}

void EmailImportPasswords::onSaveReset()
{
    // An account being switched off is stored untested, so one whose login no longer works can
    // still be disabled. Otherwise doOK has to wait until onDataReturned sees a good answer.
    if (!m_btnIsEnabled->isChecked())
        doOK();
    else
        checkConnection(QStringLiteral("ok"));
}

void EmailImportPasswords::onCancelReset()
{
    // Leaving the page is enough to drop the typed text: only doOK writes to the row, and the form
    // is filled afresh at the next opening. A row changed by an earlier OK keeps its changes and
    // its check-out.
    const EmailImportPasswordDataPtr row = m_editRow;
    showList();
    // Nothing typed for this account was kept: the check-out that only opened the form is given back.
    if (row && row->checkedOutThisRun() && row->changesThisRun() == 0)
        releaseUnchanged({row}, [] {});
}

// Clears marks and count straight away, then undoes on the server only what the window itself
// checked out. The continuation runs at once if there is nothing to undo or the undo does not
// start, and otherwise from the completion handler.
void EmailImportPasswords::releaseUnchanged(const std::vector<EmailImportPasswordDataPtr>& rows,
                                            const std::function<void()>& then)
{
    QList<Gui::GuiDavObjectPtr> documents;
    // With two opened rows, one of them held by the user beforehand, the count falls by 2 but a
    // single document goes into the list.
    for (const EmailImportPasswordDataPtr& row : rows) {
        if (row->checkedOutThisRun()) {
            row->setCheckedOutThisRun(false);
            --s_checkedOutThisRun;
        }
        // A check-out the user held before the window opened stays theirs.
        if (row->checkoutMadeThisRun() && row->guiDocument())
            documents << row->guiDocument();
    }
    if (documents.isEmpty() || !m_connection) {
        then();
        return;
    }
    setBusy(true, tr("Undoing Checkout..."));
    auto processor = std::make_shared<Gui::CancelCheckoutProcessor>(*m_connection);
    // Rows and continuation are captured by value, since the caller's own are gone when the undo
    // ends.
    processor->setCompleteHandler(this, [this, rows, then](Gui::TaskProcessor& done) {
        setBusy(false);
        // Looks at each document's state instead of the overall result: after a partial failure, a
        // row still checked out to the user keeps its mark.
        for (const EmailImportPasswordDataPtr& row : rows)
            if (row->guiDocument() && m_connection &&
                !row->guiDocument()->isCheckedOutToUser(m_connection->userName()))
                row->setCheckoutMadeThisRun(false);
        if (done.hadError())
            alert(tr("Not every check-out could be undone."));
        then();
    });
    s_processor = processor;
    // When nothing was started, the busy state is ended and the continuation called here, not left
    // to the handler.
    if (!processor->startWithObjects(documents)) {
        setBusy(false);
        then();
    }
}

// Builds one comment for the whole check-in from the changes noted on the marked rows. Two
// passwords reset and one of those accounts disabled give "Password reset, Account disabled". The
// texts are not translated, so they do not depend on the user's language.
QString EmailImportPasswords::checkInComment()
{
    QStringList said;
    const auto say = [&said](const QString& text) {
        // Several accounts with the same change mention it once.
        if (!said.contains(text))
            said << text;
    };
    for (const EmailImportPasswordDataPtr& row : marrConnections()) {
        if (!row->checkedOutThisRun())
            continue;
        // The changes are bits: 3 means password (1) and enabled state (2), so each is tested by
        // itself.
        const int changes = row->changesThisRun();
        if (changes & EmailImportPasswordData::PasswordChange)
            say(QStringLiteral("Password reset"));
        if (changes & EmailImportPasswordData::EnabledChange)
            say(row->isEnabled() ? QStringLiteral("Account enabled") : QStringLiteral("Account disabled"));
        if (changes & EmailImportPasswordData::UsernameChange)
            say(QStringLiteral("Login name changed"));
    }
    return said.isEmpty() ? QStringLiteral("Password reset") : said.join(QStringLiteral(", "));
}

// Moves the form into the row and notes what differs. Nothing is sent from here; the document is
// written when flushChanges runs at closing.
void EmailImportPasswords::doOK()
{
    if (!m_editRow)
        return;
    // An emptied user name counts as no change, so an account cannot lose its login name this way.
    if (!m_txtUsername->text().isEmpty() && m_txtUsername->text() != m_editRow->username()) {
        m_editRow->setUsername(m_txtUsername->text());
        m_editRow->noteChange(EmailImportPasswordData::UsernameChange);
    }
    if (!m_txtPasssword->text().isEmpty()) {
        // The row holds passwords in stored form only, so the typed text is encrypted before it
        // gets there.
        m_editRow->setPassword(EmailImportSecrets::encryptAndBase64String(m_txtPasssword->text()));
        m_editRow->noteChange(EmailImportPasswordData::PasswordChange);
    }
    if (m_btnIsEnabled->isChecked() != m_editRow->isEnabled()) {
        m_editRow->setIsEnabled(m_btnIsEnabled->isChecked());
        m_editRow->noteChange(EmailImportPasswordData::EnabledChange);
    }
    // The table must show the new user name and enabled state; the selection is lost with the
    // reset.
    m_model->reloadData();
    showList();
}

// Only starts the test. The outcome arrives later through onDataReturned or onError, not through
// the return value.
bool EmailImportPasswords::checkConnection(const QString& action)
{
    if (!m_editRow || !m_connection || !m_connection->client())
        return false;
    // An empty field falls back to the row's value, just as doOK leaves it, so the test uses the
    // login that OK would store.
    const QString username = m_txtUsername->text().isEmpty() ? m_editRow->username() : m_txtUsername->text();
    // The report receives the password in stored form in both cases, never as typed.
    const QString password = m_txtPasssword->text().isEmpty()
                                 ? m_editRow->password()
                                 : EmailImportSecrets::encryptAndBase64String(m_txtPasssword->text());
    // A value the document lacked is a null string and becomes an empty parameter here.
    const DavClient::ReportParameters parameters = {{"@{server}", m_editRow->server().toStdString()},
                                                    {"@{type}", m_editRow->type().toStdString()},
                                                    {"@{security}", m_editRow->security().toStdString()},
                                                    {"@{port}", m_editRow->port().toStdString()},
                                                    {"@{username}", username.toStdString()},
                                                    {"@{password}", password.toStdString()}};
    setBusy(true, tr("Querying Mail Server..."));
    // The busy state disables only the list page, so the form's fields and buttons are switched
    // off separately.
    setEditControlsEnabled(false);
    auto task = DavClient::RunReportTask::create(m_connection->client(), "$testemailconnection$", parameters);
    // Set before the task starts, as the answer is interpreted by it.
    s_onDataReturnedAction = action;
    auto monitor = std::make_shared<EMPReportMonitor>(this, m_services.mainThread);
    s_empReportMonitor = monitor;
    task->addMonitor(monitor);
    m_connection->startTask(task);
    return false;
}

void EmailImportPasswords::onDataReturned(const QString& answer)
{
    // The controls are given back before any alert, because an alert holds this method until the
    // user answers.
    setBusy(false);
    setEditControlsEnabled(true);
    const EmailImportManager::TestAnswer parsed = EmailImportManager::parseTestAnswer(answer);
    // An answer without a success text is a failure, shown with the server's reason if there is
    // one. In both failures the row is untouched and the form stays open with what was typed.
    const QString& success = parsed.success;
    if (success.isEmpty() && !parsed.refusal.isEmpty())
        alert(tr("The mail server refused the connection: %1").arg(parsed.refusal));
    else if (success.isEmpty())
        alert(tr("Unable to connect"));
    else if (s_onDataReturnedAction == u"ok")
        doOK();
    else
        alert(tr("Connection succeeded.\n\nReturned:%1").arg(success), {},
              Platform::AlertStyle::Informational);
}

void EmailImportPasswords::onError(const DavClient::DavClientException& error)
{
    // The report itself failed, so there is no answer to interpret; the controls come back and the
    // connection deals with the error.
    setBusy(false);
    setEditControlsEnabled(true);
    if (m_connection)
        m_connection->onUpdateError(error);
}

// ---- closing
// ---------------------------------------------------------------------------------------------------

void EmailImportPasswords::onSave()
{
    // flushChanges comes last, so rows are written only when there is a connection and a folder to
    // check in from. If it fails, the window stays open.
    if (!m_connection || !m_emailSyncFolder || !flushChanges())
        return;
    auto processor = std::make_shared<Gui::CheckinProcessor>(*m_connection, this);
    // Limits the check-in of the folder to documents this window checked out; those the user held
    // before stay checked out. They are matched by URL, as the object offered need not be the
    // row's own. The filter captures nothing and reads the shared rows, so it does not depend on
    // the window.
    processor->checkInChangedOnly([](const Gui::GuiDavObjectPtr& object) {
        for (const EmailImportPasswordDataPtr& row : marrConnections())
            if (row->checkoutMadeThisRun() && row->guiDocument() &&
                row->guiDocument()->url() == object->url())
                return true;
        return false;
    });
    // The version says what was changed: a disabled account is no reset password.
    processor->setComment(checkInComment());
    processor->setProperties({});
    processor->setCompleteHandler(this, [this](Gui::TaskProcessor& done) {
        if (done.hadError() || done.wasCancelled())
            alert(tr("Not every account could be checked in: those that were not stay checked out to you."));
        exitNow();
    });
    s_processor = processor;
    // Each document is found below the local folder of its server folder.
    processor->startWithObjects({m_emailSyncFolder}, QString());
}

// Closes at once if no account is marked as opened, gives back the check-outs if none was changed,
// and asks in all other cases. The Close button, the window's close box and Escape on the list all
// lead here.
void EmailImportPasswords::onCancel()
{
    if (s_checkedOutThisRun == 0) {
        exitNow();
        return;
    }
    // Accounts opened but not changed keep nothing to ask about: their check-outs are given back unasked.
    std::vector<EmailImportPasswordDataPtr> unchanged;
    // One changed row is enough for the question; its answer then covers the unchanged rows as
    // well.
    bool changed = false;
    for (const EmailImportPasswordDataPtr& row : marrConnections()) {
        if (!row->checkedOutThisRun())
            continue;
        if (row->changesThisRun() == 0)
            unchanged.push_back(row);
        else
            changed = true;
    }
    if (!changed) {
        // The window closes only after the undo has ended, so its busy line and a possible error
        // message can still be seen.
        releaseUnchanged(unchanged, [this] { exitNow(); });
        return;
    }
    // With 2 documents held before and 1 opened now, the first text names both numbers; with none
    // held before, the second names only the 1.
    const QString question =
        s_checkedOutBeforeThisRun != 0
            ? tr("There were %1 definitions checked out before this run and you have checked out a further "
                 "%2 "
                 "documents.\n\nDo you want to Cancel Checkout for ALL these documents or leave checked out")
                  .arg(s_checkedOutBeforeThisRun)
                  .arg(s_checkedOutThisRun)
            : tr("There are %1 documents checked out.\n\nDo you want to Cancel Checkout for these documents "
                 "or "
                 "leave checked out")
                  .arg(s_checkedOutThisRun);
    Platform::AlertAnswer answer;
    if (m_services.alerts) {
        Platform::AlertRequest request;
        request.title = dialogTitle();
        request.message = question;
        // Return saves what was changed; Escape and the close button lose nothing and leave the server's
        // check-outs as they are.
        request.buttons = {tr("Save"), tr("Leave Checked Out"), tr("Cancel Checkout")};
        request.defaultButton = 0;
        request.escapeButton = 1;
        request.objectName = QStringLiteral("closeQuestion");
        answer = m_services.alerts->run(request);
    } else {
        // Without an alert service nobody can be asked, so this acts as "Leave Checked Out":
        // changes are written back and no check-out is undone.
        answer.button = 1;
    }
    // The number is the position in request.buttons: 0 saves, 1 leaves the documents checked out,
    // and what remains is the undo below.
    if (answer.button == 0) {
        onSave();
        return;
    }
    if (answer.button == 1) {
        // If the rows cannot be written back, the window stays open and the changes remain in it.
        if (flushChanges())
            exitNow();
        return;
    }
    if (!m_connection || !m_emailSyncFolder) {
        exitNow();
        return;
    }
    setBusy(true, tr("Undoing Checkout..."));
    auto processor = std::make_shared<Gui::CancelCheckoutProcessor>(*m_connection);
    processor->setCompleteHandler(this, [this](Gui::TaskProcessor& done) {
        if (done.hadError())
            alert(tr("Not every check-out could be undone."));
        exitNow();
    });
    s_processor = processor;
    // If the undo does not start, the window is closed here and not by the handler.
    if (!processor->startWithObjects(accountFolders()))
        exitNow();
}

QList<Gui::GuiDavObjectPtr> EmailImportPasswords::accountFolders() const
{
    // Undoing skips a folder the user may not change, as the Email folder usually is: the user folders of
    // the listed accounts are undone instead, which holds every document checked out to the user there.
    QList<Gui::GuiDavObjectPtr> folders;
    // Accounts in the same folder add it once: three rows from two folders give a list of two.
    // Rows without a document or parent folder add nothing.
    QSet<const void*> seen;
    for (const EmailImportPasswordDataPtr& row : marrConnections()) {
        const Gui::GuiDavFolderPtr folder = row->guiDocument() ? row->guiDocument()->parent() : nullptr;
        if (folder && !seen.contains(folder->identity())) {
            seen.insert(folder->identity());
            folders << folder;
        }
    }
    return folders;
}

void EmailImportPasswords::exitNow()
{
    setBusy(false);
    // The flag is cleared before done(), so a second call, such as from a late completion handler,
    // finds nothing left to end.
    const bool wasRunning = m_running;
    m_running = false;
    if (wasRunning || isVisible())
        done(QDialog::Accepted);
}

void EmailImportPasswords::onHelp()
{
    const std::string_view page = Gui::GotoHelpPage::EmailPasswordApplication;
    // A string_view need not end in a zero byte, so the length is passed along.
    Gui::GotoHelpPage::withPath(m_services, QString::fromUtf8(page.data(), qsizetype(page.size())),
                                QString());
}

void EmailImportPasswords::closeEvent(QCloseEvent* event)
{
    // Closing asks what becomes of the documents checked out in this run.
    event->ignore();
    // The event was refused, so the window stays until onCancel gets to exitNow, possibly after a
    // question or a server run.
    onCancel();
}

bool EmailImportPasswords::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_connectionsTable && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Enter is the one on the numeric keypad.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            onRowButton(m_connectionsTable->currentIndex());
            // The key stops here. Passed on, it could make the table emit activated and press the
            // row's button a second time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// QDialog calls this for Escape. The base method is not called, since it would close the window
// without dealing with the check-outs.
void EmailImportPasswords::reject()
{
    // While server work is running, Escape does nothing; the completion handler decides what
    // follows.
    if (m_busyIndicator->isVisible())
        return;
    // In the form Escape equals its Cancel button and returns to the list; only on the list does
    // it close the window.
    if (isEditing())
        onCancelReset();
    else
        onCancel();
}

// ---- small helpers
// ----------------------------------------------------------------------------------------------

void EmailImportPasswords::showList()
{
    m_tabView->setCurrentIndex(ListPage);
    m_connectionsTable->setFocus();
}

void EmailImportPasswords::setBusy(bool busy, const QString& label)
{
    m_busyIndicator->setVisible(busy);
    // An empty label hides the text line, and the old text stays in it unseen until the next
    // label.
    m_busyLabel->setVisible(busy && !label.isEmpty());
    if (!label.isEmpty())
        m_busyLabel->setText(label);
    // No second check-out, save or close while one runs.
    m_tabView->widget(ListPage)->setEnabled(!busy);
}

void EmailImportPasswords::setEditControlsEnabled(bool enabled)
{
    // The list type is spelled out because the pointers are of different classes and would not
    // deduce to one element type.
    for (QWidget* control : std::initializer_list<QWidget*>{m_txtUsername, m_txtPasssword, m_testButton,
                                                            m_okButton, m_undoButton})
        control->setEnabled(enabled);
}

// Shows a message with a single OK button and returns once it is answered, so a caller can safely
// close the window right after it.
void EmailImportPasswords::alert(const QString& message, const QString& title, Platform::AlertStyle style)
{
    // Without an alert service the message is dropped and the caller carries on as if it had been
    // read.
    if (!m_services.alerts)
        return;
    Platform::AlertRequest request;
    request.style = style;
    request.title = title.isEmpty() ? dialogTitle() : title;
    request.message = message;
    request.buttons = {tr("OK")};
    m_services.alerts->run(request);
}

// Uses the connection unchecked, so it may be called only once one is set; prepareRun tests that
// first.
QString EmailImportPasswords::localEmailFolder() const
{
    return QDir(m_connection->localPathOfDavObject(nullptr))
        .filePath(QStringLiteral("VelLoxConfig/Sync/Email"));
}

void EmailImportPasswords::protectLocalEmailFolder() const
{
    // The documents hold secrets readable with the shared pass phrase: only the user reads them.
    const QString local = localEmailFolder();
    // The folder has to exist before its permissions can be set.
    QDir().mkpath(local);
    // Replaces whatever permissions the folder had, on every run. The execute bit is needed too:
    // without it, the user could not enter the folder on Unix systems.
    QFile::setPermissions(local, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace VelLox::App
