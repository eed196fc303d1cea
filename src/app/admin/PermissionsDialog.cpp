/*
 * Shows and edits which groups may do what with one folder or file. start queues a read task whose
 * monitor posts the result to the main thread, where setPermissions turns it into table rows and
 * the "Everyone else" choice. Edits stay in those rows and in that menu until onClose collects
 * them with changes and sends them as a single task, keeping the sheet open if that fails.
 * Permissions travel through the menus as texts, and the group rows' texts depend on the "Everyone
 * else" menu, so that menu has to be set before the table is refreshed.
 */
#include "app/admin/PermissionsDialog.h"

#include "davclient/client/DavClientException.h"
#include "davclient/tasks/AdminTasks.h"
#include "guilib/bridge/ErrorAlert.h"
#include "guilib/bridge/GotoHelpPage.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/transfer/SheetLoop.h"
#include "platform/MainThread.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <atomic>

namespace VelLox::App {

namespace {

using AdminHttpInterface::PermissionInfo;

// Ties a menu text to the flags it stands for. The texts are lookup keys as well as labels, so
// rewording one here without its twins in accessTexts, the text functions and
// getPermissionForPermissionInfo would make setPermissionInfo miss it.
struct Form
{
    const char* text;
    bool inherited, read, write, remove, admin;
};

// Each level includes the ones before it: "Read & Write" also sets read, and "Administer" sets all
// four rights. The first two rows have equal flags, because they are two wordings of the same
// inherited state. "Mixed" has no row, as it describes a selection and not a permission.
constexpr Form Forms[] = {
    {"(Inherit from Parent)", true, false, false, false, false},
    {"(Default)", true, false, false, false, false},
    {"No Access", false, false, false, false, false},
    {"Read Only", false, true, false, false, false},
    {"Read & Write", false, true, true, false, false},
    {"Read, Write & Delete", false, true, true, true, false},
    {"Administer", false, true, true, true, true},
};

// The access texts both menus list (the edit menu adds the inherit text and "Mixed" as needed).
const QStringList& accessTexts()
{
    static const QStringList texts = {QStringLiteral("No Access"), QStringLiteral("Read Only"),
                                      QStringLiteral("Read & Write"), QStringLiteral("Read, Write & Delete"),
                                      QStringLiteral("Administer")};
    return texts;
}

// QComboBox has no call of its own to disable an entry, so the flag is changed on the item of its
// standard model. A text that is not in the menu is ignored.
void setItemEnabled(QComboBox* popup, const QString& text, bool enabled)
{
    auto* model = qobject_cast<QStandardItemModel*>(popup->model());
    const int index = popup->findText(text);
    if (!model || index < 0)
        return;
    QStandardItem* item = model->item(index);
    item->setFlags(enabled ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
}

} // namespace

// Reads the permissions on the worker; the reply goes to the dialog on the main thread while it lives.
class PermissionsMonitor : public DavClient::TaskMonitor
{
public:
    PermissionsMonitor(std::shared_ptr<const QPointer<PermissionsDialog>> dialog,
                       Platform::MainThread& mainThread, std::shared_ptr<DavClient::GetPermissionsTask> task)
        : m_dialog(std::move(dialog)), m_mainThread(mainThread), m_task(std::move(task))
    {
    }
    void onError(DavClient::MonitoredTask*, const DavClient::DavClientException& error) override
    {
        const QString message = QString::fromStdString(
            error.m_serverMessage.empty() ? std::string(error.what()) : error.m_serverMessage);
        // The callback copies just the shared pointer on the worker; the QPointer inside it is
        // looked at on the main thread, where the dialog is also destroyed. Testing it on the
        // worker could find a dialog that is gone a moment later.
        m_mainThread.post([dialog = m_dialog, message] {
            if (*dialog)
                (*dialog)->onReadingFailed(message);
        });
    }
    void onProgress(DavClient::MonitoredTask*, double, double) override {}
    void onMessage(DavClient::MonitoredTask*, const std::string&) override {}
    void onComplete(DavClient::MonitoredTask*) override
    {
        // The result is fetched here, before posting, so the main thread works on its own captured
        // value and need not reach into the task. refresh must follow setPermissions, which fills
        // the rows but does not draw them.
        m_mainThread.post([dialog = m_dialog, result = m_task->getResult()] {
            if (*dialog) {
                (*dialog)->setPermissions(result);
                (*dialog)->refresh();
            }
        });
    }

private:
    std::shared_ptr<const QPointer<PermissionsDialog>> m_dialog;
    Platform::MainThread& m_mainThread;
    std::shared_ptr<DavClient::GetPermissionsTask> m_task;
};

namespace {

// Waits for the writing's end and keeps its error.
class WriteMonitor : public DavClient::TaskMonitor
{
public:
    void onError(DavClient::MonitoredTask*, const DavClient::DavClientException& error) override
    {
        const std::lock_guard lock(m_lock);
        m_error = error.m_serverMessage.empty() ? std::string(error.what()) : error.m_serverMessage;
        // Set after the text, so whoever sees failed() as true also finds the message in place.
        m_failed = true;
    }
    void onProgress(DavClient::MonitoredTask*, double, double) override {}
    void onMessage(DavClient::MonitoredTask*, const std::string&) override {}
    void onComplete(DavClient::MonitoredTask*) override { m_done = true; }

    bool failed() const { return m_failed; }
    bool done() const { return m_done; }
    QString error() const
    {
        const std::lock_guard lock(m_lock);
        return QString::fromStdString(m_error);
    }

private:
    mutable std::mutex m_lock;
    std::string m_error;
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_done{false};
};

} // namespace

// Starts with three equal copies: the loaded state to compare with and go back to, the edited
// state, and the one kept for the selection so that choosing "Mixed" can undo an edit.
PermissionGroupInfo::PermissionGroupInfo(GuiGroupPtr group, const PermissionInfo& permissions)
    : m_group(std::move(group)), m_oldPermissions(permissions), m_newPermissions(permissions),
      m_tmpPermissions(permissions)
{
}

const QString& PermissionsDialog::inheritText()
{
    static const QString text = QStringLiteral("(Inherit from Parent)");
    return text;
}

const QString& PermissionsDialog::defaultText()
{
    static const QString text = QStringLiteral("(Default)");
    return text;
}

const QString& PermissionsDialog::mixedText()
{
    static const QString text = QStringLiteral("Mixed");
    return text;
}

const QString& PermissionsDialog::noAccessText()
{
    static const QString text = QStringLiteral("No Access");
    return text;
}

// Builds the widgets and connects them; no data is read until start. m_self is a shared guard
// pointer to this dialog that the read monitor keeps, and it turns null when the dialog is
// destroyed, so a late reply finds nothing to call.
PermissionsDialog::PermissionsDialog(const Platform::Services& services, QWidget* parent)
    : QDialog(parent), m_services(services), m_self(std::make_shared<const QPointer<PermissionsDialog>>(this))
{
    setObjectName(QStringLiteral("PermissionsDialog"));
    setWindowTitle(tr("Permissions"));
    auto* layout = new QVBoxLayout(this);
    m_folderNameText = new QLabel(this);
    m_folderNameText->setObjectName(QStringLiteral("folderNameText"));
    // Plain text keeps a folder name such as "<b>x</b>" from being shown as markup.
    m_folderNameText->setTextFormat(Qt::PlainText);
    QFont bold = m_folderNameText->font();
    bold.setBold(true);
    m_folderNameText->setFont(bold);
    layout->addWidget(m_folderNameText);

    m_groupTableView = new QTableWidget(0, 2, this);
    m_groupTableView->setObjectName(QStringLiteral("groupTableView"));
    m_groupTableView->setHorizontalHeaderLabels({tr("Group"), tr("Access")});
    m_groupTableView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_groupTableView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_groupTableView->verticalHeader()->hide();
    m_groupTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_groupTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_groupTableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Tab leaves the table for the menus below; the arrows move between its rows.
    m_groupTableView->setTabKeyNavigation(false);
    connect(m_groupTableView, &QTableWidget::itemSelectionChanged, this,
            [this] { tableViewSelectionDidChange(); });
    layout->addWidget(m_groupTableView, 1);

    auto* menus = new QHBoxLayout;
    menus->addWidget(new QLabel(tr("Everyone else:"), this));
    m_defaultPermissions = new QComboBox(this);
    m_defaultPermissions->setObjectName(QStringLiteral("defaultPermissions"));
    m_defaultPermissions->setAccessibleName(tr("Everyone else"));
    m_defaultPermissions->addItem(inheritText());
    m_defaultPermissions->addItems(accessTexts());
    // activated fires when the user picks an entry, not when code calls setCurrentIndex, so
    // showText can set this menu without running onChangeDefault.
    connect(m_defaultPermissions, &QComboBox::activated, this, [this] { onChangeDefault(); });
    menus->addWidget(m_defaultPermissions);
    menus->addSpacing(16);
    menus->addWidget(new QLabel(tr("Selected groups:"), this));
    m_editPermissions = new QComboBox(this);
    m_editPermissions->setObjectName(QStringLiteral("editPermissions"));
    m_editPermissions->setAccessibleName(tr("Selected groups"));
    m_editPermissions->addItems(accessTexts());
    // Nothing is selected yet; tableViewSelectionDidChange enables the menu once a row is.
    m_editPermissions->setEnabled(false);
    connect(m_editPermissions, &QComboBox::activated, this, [this] { onChangeEdit(); });
    menus->addWidget(m_editPermissions);
    menus->addStretch();
    layout->addLayout(menus);

    auto* buttons = new QHBoxLayout;
    m_helpButton = new QPushButton(tr("Help"), this);
    m_helpButton->setObjectName(QStringLiteral("helpButton"));
    m_helpButton->setAutoDefault(false);
    m_revertButton = new QPushButton(tr("Revert"), this);
    m_revertButton->setObjectName(QStringLiteral("revertButton"));
    m_revertButton->setAutoDefault(false);
    m_closeButton = new QPushButton(tr("Close"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setDefault(true);
    connect(m_helpButton, &QPushButton::clicked, this, [this] { onHelp(); });
    connect(m_revertButton, &QPushButton::clicked, this, [this] { onRevert(); });
    connect(m_closeButton, &QPushButton::clicked, this, [this] { onClose(); });
    buttons->addWidget(m_helpButton);
    buttons->addStretch();
    buttons->addWidget(m_revertButton);
    buttons->addWidget(m_closeButton);
    layout->addLayout(buttons);
    resize(520, 420);
}

PermissionsDialog::~PermissionsDialog() = default;

// The read is started before the sheet's own event loop runs, so the sheet can open with an empty
// table and fill when the reply arrives.
void PermissionsDialog::runModalWithWindow(QWidget* window, Gui::GuiDavClient* client,
                                           const Gui::GuiDavObjectPtr& object)
{
    start(client, object);
    Gui::runSheetModally(*this, window ? window->window() : nullptr, m_services.modalGate);
}

void PermissionsDialog::start(Gui::GuiDavClient* client, const Gui::GuiDavObjectPtr& object)
{
    m_davClient = client;
    m_davObject = object;
    m_folderNameText->setText(object ? object->baseName() : QString());
    if (object && object->isCollection()) {
        const auto parent = object->parent();
        if (object->isVelLoxConfigHeader() || (parent && parent->isVelLoxConfigHeader())) {
            // The configuration folders stay reachable: nobody may be locked out of them.
            setItemEnabled(m_defaultPermissions, noAccessText(), false);
            setItemEnabled(m_editPermissions, noAccessText(), false);
        }
    }
    m_groups.clear();
    // Stays false until setPermissions has run. Until then changes returns an empty list, so
    // closing early or after a failed read sends nothing.
    m_loaded = false;
    if (!client || !object)
        return;
    auto task = DavClient::GetPermissionsTask::create(client->client(), object->davObject());
    auto monitor = std::make_shared<PermissionsMonitor>(m_self, *m_services.mainThread, task);
    // The monitor is attached before the task is queued, since a task that ends quickly could
    // otherwise finish with nobody listening.
    task->addMonitor(monitor);
    m_readMonitor = monitor;
    if (!client->startTask(task))
        onReadingFailed(tr("The connection is closed."));
}

// Sorts the server's records into three kinds: the group named "*" gives the "Everyone else"
// choice, the administrators group is left out of the table, and each other group becomes a row.
// Null records are skipped. The rows are gathered apart and moved in at the end.
void PermissionsDialog::setPermissions(const GroupPermissionList& permissions)
{
    NorvikLog(3, "setPermissions: {} groups", permissions.size());
    m_defaultPermissionOnLoad.clear();
    std::vector<PermissionGroupInfo> rows;
    for (const auto& record : permissions) {
        if (!record)
            continue;
        const auto group = GuiGroup::initWithGroup(record->getGroup());
        if (group->name() == QLatin1String("*")) {
            m_defaultPermissionOnLoad = getPermissionForPermissionInfo(record->getPermissions());
            continue;
        }
        if (group->isAdmin())
            continue;
        rows.emplace_back(group, record->getPermissions());
    }
    showText(m_defaultPermissions, m_defaultPermissionOnLoad);
    m_groups = std::move(rows);
    m_loaded = true;
}

void PermissionsDialog::onReadingFailed(const QString& message)
{
    // The server's reason is what the user needs: it is in the alert itself, not behind a button.
    Gui::ErrorAlert::runErrorAlertWithTitle(
        m_services, tr("Error reading permissions"),
        tr("The permissions of %1 could not be read.\n\n%2")
            .arg(m_davObject ? m_davObject->baseName() : QString(), message),
        QString());
}

void PermissionsDialog::refresh()
{
    reloadTable();
    tableViewSelectionDidChange();
}

// Redraws the rows from the edited permissions, restores the selection and updates the Close
// button. Signals of the table are blocked meanwhile: a selection signal would run
// tableViewSelectionDidChange, whose pushToTmp would replace the state that "Mixed" brings back.
void PermissionsDialog::reloadTable()
{
    const QSignalBlocker block(m_groupTableView);
    QList<int> selected;
    // Rows are noted by number before the table is resized; those beyond the new row count are not
    // selected again.
    for (const QModelIndex& index : m_groupTableView->selectionModel()->selectedRows())
        selected << index.row();
    m_groupTableView->setRowCount(int(m_groups.size()));
    for (int row = 0; row < int(m_groups.size()); ++row) {
        m_groupTableView->setItem(row, 0, new QTableWidgetItem(m_groups[row].group()->name()));
        m_groupTableView->setItem(
            row, 1, new QTableWidgetItem(getPermissionForPermissionInfo(m_groups[row].newPermissions())));
    }
    for (int row : selected)
        if (row < m_groupTableView->rowCount())
            m_groupTableView->selectionModel()->select(m_groupTableView->model()->index(row, 0),
                                                       QItemSelectionModel::Select |
                                                           QItemSelectionModel::Rows);
    // The changes go to the server when the sheet closes: its button says so while there are any.
    const bool pending = !changes().empty();
    m_closeButton->setText(pending ? tr("Apply and Close") : tr("Close"));
    m_closeButton->setToolTip(pending ? tr("Sends the changed permissions, then closes; Escape closes without "
                                           "sending them")
                                      : QString());
}

// Makes the edit menu match the selection. "Mixed" is taken out first and put back when needed, so
// it never stays from an earlier selection or appears twice.
void PermissionsDialog::tableViewSelectionDidChange()
{
    removeItem(m_editPermissions, mixedText());
    QString candidate;
    QList<int> rows;
    for (const QModelIndex& index : m_groupTableView->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    for (int row : rows) {
        if (row >= int(m_groups.size()))
            continue;
        // Saves the state of each row as it is when selected; onChangeEdit goes back to it if the
        // user picks "Mixed".
        m_groups[row].pushToTmp();
        const QString text = getPermissionForPermissionInfo(m_groups[row].newPermissions());
        // Two rows with "Read Only" keep that text, while "Read Only" and "Administer" give
        // "Mixed". Once it is "Mixed", a third row cannot change it, since no row has that text.
        if (candidate.isEmpty())
            candidate = text;
        else if (candidate != text)
            candidate = mixedText();
    }
    // The edit menu offers one wording for inherited rights: "(Inherit from Parent)" while
    // "Everyone else" inherits too, otherwise "(Default)". This is the same choice
    // getPermissionForPermissionInfo makes, so showText can find a row's text in the menu.
    const bool inherit = m_defaultPermissions->currentText() == inheritText();
    removeItem(m_editPermissions, inherit ? defaultText() : inheritText());
    if (m_editPermissions->findText(inherit ? inheritText() : defaultText()) < 0)
        m_editPermissions->addItem(inherit ? inheritText() : defaultText());
    m_editPermissions->setEnabled(!rows.isEmpty());
    if (!rows.isEmpty()) {
        if (candidate == mixedText())
            m_editPermissions->addItem(mixedText());
        showText(m_editPermissions, candidate);
    }
}

// Applies the chosen text to each selected row. With rows at "Read Only" and "Administer", picking
// "Read & Write" sets both alike, and picking "Mixed" afterwards gives each its own state back.
void PermissionsDialog::onChangeEdit()
{
    const QString text = m_editPermissions->currentText();
    for (const QModelIndex& index : m_groupTableView->selectionModel()->selectedRows()) {
        if (index.row() >= int(m_groups.size()))
            continue;
        PermissionGroupInfo& row = m_groups[index.row()];
        if (text == mixedText()) {
            row.popFromTmp();
        } else {
            PermissionInfo info = row.newPermissions();
            setPermissionInfo(info, text);
            row.setPermissions(info);
        }
    }
    // Not refresh, which would also run tableViewSelectionDidChange: that would save the edited
    // state over the earlier one and take "Mixed" out of the menu while it is still wanted.
    reloadTable();
}

// A full refresh is needed because inherited rows and the edit menu word their text after this
// menu. Going from "(Inherit from Parent)" to "Read Only" turns an inherited row's text into
// "(Default)".
void PermissionsDialog::onChangeDefault()
{
    refresh();
}

// The menu goes back first, since refresh words the inherited rows after it.
void PermissionsDialog::onRevert()
{
    if (m_loaded)
        showText(m_defaultPermissions, m_defaultPermissionOnLoad);
    for (auto& row : m_groups)
        row.revert();
    refresh();
}

// Lists what differs from the loaded state: one record per changed row, plus one for the group "*"
// if the "Everyone else" text differs. One edited row and an untouched menu give one record.
// reloadTable uses the same list to name the Close button, so the button and what is sent agree.
GroupPermissionList PermissionsDialog::changes() const
{
    GroupPermissionList list;
    // Never read: nothing to compare with, so nothing is sent.
    if (!m_loaded)
        return list;
    for (const auto& row : m_groups) {
        if (!row.hasChanged())
            continue;
        auto record = std::make_shared<AdminHttpInterface::GroupPermissionInfo>();
        row.group()->getAdminGroup(*record->getGroupPtr());
        *record->getPermissionsPtr() = row.newPermissions();
        list.push_back(record);
    }
    if (m_defaultPermissions->currentText() != m_defaultPermissionOnLoad) {
        auto record = std::make_shared<AdminHttpInterface::GroupPermissionInfo>();
        record->getGroupPtr()->setName("*");
        record->getGroupPtr()->setIsAdmin(false);
        record->getGroupPtr()->setIsProtected(false);
        setPermissionInfo(*record->getPermissionsPtr(), m_defaultPermissions->currentText());
        list.push_back(record);
    }
    return list;
}

void PermissionsDialog::onClose()
{
    // The wait below serves events, so a second request to close can arrive while the first is
    // still running; the flag makes it return at once. Each exit that keeps the sheet open must
    // clear the flag and enable the button again, or the sheet could not be closed with it.
    if (m_closing)
        return;
    m_closing = true;
    m_closeButton->setEnabled(false);
    const GroupPermissionList list = changes();
    if (!list.empty() && m_davClient && m_davObject) {
        auto task =
            DavClient::SetPermissionsTask::create(m_davClient->client(), m_davObject->davObject(), list);
        auto monitor = std::make_shared<WriteMonitor>();
        task->addMonitor(monitor);
        // Through the job queue, serving events meanwhile: a transfer may hold the connection.
        const bool queued = m_davClient->startTask(task);
        if (queued && !m_davClient->nonBlockingWaitAllWithWarnAfter(0)) {
            // "No" to waiting: a change still queued is dropped and never sent, so that Close sends it once;
            // one the server had begun may have been made. The sheet keeps the edits either way.
            task->cancel();
            // isStarted tells the two cases apart: a task that had begun may already have changed
            // the server, while one still waiting in the queue has not.
            Gui::ErrorAlert::runErrorAlertWithTitle(
                m_services, tr("Permissions not set"),
                task->isStarted() ? tr("You stopped waiting while the server was setting the permissions: they "
                                       "may have been changed. Close sends them again.")
                                  : tr("You stopped waiting for the server: the permissions were not changed. "
                                       "Close sends them again."),
                QString());
            m_closing = false;
            m_closeButton->setEnabled(true);
            return;
        }
        // Success needs all three: the task was queued, reported no error and reached onComplete.
        // A task that ended without either report therefore counts as failed too.
        if (!queued || monitor->failed() || !monitor->done()) {
            Gui::ErrorAlert::runErrorAlertWithTitle(
                m_services, tr("Error setting permissions"),
                tr("There was an unexpected error trying to update the permissions."),
                queued ? monitor->error() : tr("The connection is closed."));
            // The sheet stays with the edits: Close tries again, Escape leaves without sending.
            m_closing = false;
            m_closeButton->setEnabled(true);
            return;
        }
    }
    done(QDialog::Accepted);
}

void PermissionsDialog::onHelp()
{
    Gui::GotoHelpPage::withPath(m_services, QString::fromLatin1(Gui::GotoHelpPage::Permissions.data()),
                                QString());
}

// Inherited rights win over the other flags. Otherwise the tests run from the weakest right to the
// strongest and the last match stays: read and write set give "Read & Write", and admin gives
// "Administer" whatever the rest. With no flag set the text is "No Access".
QString PermissionsDialog::getPermissionForPermissionInfo(const PermissionInfo& info) const
{
    if (info.getInherited())
        return m_defaultPermissions->currentText() == inheritText() ? inheritText() : defaultText();
    QString text = noAccessText();
    if (info.getRead())
        text = QStringLiteral("Read Only");
    if (info.getWrite())
        text = QStringLiteral("Read & Write");
    if (info.getRemove())
        text = QStringLiteral("Read, Write & Delete");
    if (info.getAdmin())
        text = QStringLiteral("Administer");
    return text;
}

// The way back from text to flags. All five flags are overwritten, so nothing of the former level
// remains; a text without a row in Forms, such as "Mixed", leaves the record unchanged.
void PermissionsDialog::setPermissionInfo(PermissionInfo& info, const QString& text)
{
    for (const Form& form : Forms)
        if (text == QLatin1String(form.text)) {
            info.setInherited(form.inherited);
            info.setRead(form.read);
            info.setWrite(form.write);
            info.setRemove(form.remove);
            info.setAdmin(form.admin);
            return;
        }
}

// A text that is not in the menu leaves the current choice as it is.
void PermissionsDialog::showText(QComboBox* popup, const QString& text)
{
    const int index = popup->findText(text);
    if (index >= 0)
        popup->setCurrentIndex(index);
}

void PermissionsDialog::removeItem(QComboBox* popup, const QString& text)
{
    if (const int index = popup->findText(text); index >= 0)
        popup->removeItem(index);
}

} // namespace VelLox::App
