/*
 * Asks for a comment and tags in a modal sheet and gives them back as a change set. For one
 * document the rows are filled at once if its properties are fresh; otherwise a refresh is
 * requested, and a listener and a main-thread poll both watch for it while OK stays off. Several
 * documents are compared from the properties they already hold. Both paths prepare the tag table
 * and end in showDialogInWindow. Remembered answers, extra tags and groups must be set before the
 * run, since filling the rows for one document reads them.
 */
#include "guilib/transfer/CheckinDialog.h"

#include "davclient/client/DavObject.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/PropertyDef.h"
#include "guilib/bridge/GotoHelpPage.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tags/TagEditController.h"
#include "guilib/transfer/SheetLoop.h"
#include "netlib/URL.h"
#include "platform/MainThread.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

namespace VelLox::Gui {

namespace {

constexpr int s_minimumWidth = 560;
constexpr int s_minimumHeight = 380;

// The words of a failed refresh: the server's own message when it gave one.
QString refreshFailureReason(const DavClient::DavClientException& error)
{
    return QString::fromStdString(!error.m_serverMessage.empty() ? error.m_serverMessage : error.getWhat());
}

} // namespace

CheckinDialog::CheckinDialog(const Platform::Services& services, QWidget* parent)
    : QDialog(parent), m_services(services)
{
    setObjectName(QStringLiteral("CheckinDialog"));
    // Named for what it asks; a bare "Tags" said nothing of the version's comment it also takes.
    setWindowTitle(tr("Comment and Tags"));
    setMinimumSize(s_minimumWidth, s_minimumHeight);
    m_headingTextBox = new QLabel(tr("Please enter a comment and any tags for:"), this);
    m_headingTextBox->setObjectName(QStringLiteral("headingTextBox"));
    m_filenamesTextBox = new QLabel(this);
    m_filenamesTextBox->setObjectName(QStringLiteral("filenamesTextBox"));
    // Server names are shown as they stand, never read as markup.
    m_filenamesTextBox->setTextFormat(Qt::PlainText);
    m_filenamesTextBox->setWordWrap(true);
    QFont bold = m_filenamesTextBox->font();
    bold.setBold(true);
    m_filenamesTextBox->setFont(bold);
    m_refreshStatusText = new QLabel(this);
    m_refreshStatusText->setObjectName(QStringLiteral("refreshStatusText"));
    m_refreshStatusText->setTextFormat(Qt::PlainText);
    m_refreshStatusText->setWordWrap(true);
    QPalette warning = m_refreshStatusText->palette();
    warning.setColor(QPalette::WindowText, QColor(0xb0, 0x20, 0x20));
    m_refreshStatusText->setPalette(warning);
    m_refreshStatusText->hide();
    m_setTagsContent = new QWidget(this);
    m_setTagsContent->setObjectName(QStringLiteral("setTagsContent"));
    m_tagsController = new TagEditController(services, m_setTagsContent);
    auto* content = new QVBoxLayout(m_setTagsContent);
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(m_tagsController);

    auto* help = new QPushButton(tr("?"), this);
    help->setObjectName(QStringLiteral("helpButton"));
    help->setToolTip(tr("Help"));
    // The width is taken from the height hint, which makes the button roughly square.
    help->setFixedWidth(help->sizeHint().height());
    // Shown after a failed refresh of the document, before Cancel in the tab order as on screen.
    m_tryAgainButton = new QPushButton(tr("Try Again"), this);
    m_tryAgainButton->setObjectName(QStringLiteral("tryAgainButton"));
    m_tryAgainButton->hide();
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_okButton = new QPushButton(tr("OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(m_tryAgainButton);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_headingTextBox);
    layout->addWidget(m_filenamesTextBox);
    layout->addWidget(m_refreshStatusText);
    layout->addWidget(m_setTagsContent, 1);
    layout->addLayout(buttons);

    connect(m_okButton, &QPushButton::clicked, this, &CheckinDialog::onOk);
    connect(m_cancelButton, &QPushButton::clicked, this, &CheckinDialog::onCancel);
    connect(help, &QPushButton::clicked, this, &CheckinDialog::onHelp);
    connect(m_tryAgainButton, &QPushButton::clicked, this, &CheckinDialog::onTryAgain);
    NorvikLog(3, "CheckinDialog: windowDidLoad");
    m_filenamesTextBox->clear();
}

CheckinDialog::~CheckinDialog()
{
    // Ends the listening before the members go. Calls already posted to the main thread hold a
    // QPointer to the dialog and do nothing once it is gone.
    disconnectListener();
}

void CheckinDialog::setFileText(const QString& text)
{
    m_filenamesTextBox->setText(text);
}

void CheckinDialog::setHeadingText(const QString& text)
{
    m_headingTextBox->setText(text);
}

// Items add up over several calls, while the maximum of the last call replaces the earlier one.
// The group's name is not used.
void CheckinDialog::addGroup(const QString&, int maxGroups, const QStringList& groupItems)
{
    m_groups += groupItems;
    m_maxGroups = maxGroups;
}

void CheckinDialog::prepare(GuiDavClient* client, const GuiDavFolderPtr& folder)
{
    m_tagsController->setConnection(client);
    m_tagsController->forgetPreviousAnswers();
    // Each report of the table re-evaluates the OK button, whatever flag it carries.
    m_tagsController->setNotifier([this](bool) { updateControls(); });
    m_tagsController->setCollection(folder);
}

bool CheckinDialog::runModalWithWindow(QWidget* window, GuiDavClient* client, const GuiDavFolderPtr& folder,
                                       const GuiDavObjectPtr& document)
{
    prepare(client, folder);
    const QString path = folder ? folder->decodedPath() : QString();
    m_headingTextBox->setToolTip(path);
    m_okButton->setToolTip(path);
    m_tagsController->forgetPreviousAnswers();
    m_tagsController->refresh();
    if (document && document->davObject() && client && client->client()) {
        // Stale properties do not delay the sheet: it opens with OK disabled, and the rows are
        // filled from inside the modal loop when the refresh arrives.
        if (document->davObject()->needsFullUpdate(s_staleAge)) {
            waitForRefresh(document, client, false);
        } else {
            fillTags(document, client);
        }
    } else if (document) {
        // Without a server object or a client, fillTags only logs and returns, so the sheet still
        // opens but without this document's rows.
        fillTags(document, client);
    }
    return showDialogInWindow(window);
}

// Starts one wait: sets the waiting state, connects the listener, starts the poll and only then
// sends the request. Either watcher can end the wait through onDavObjectRefreshed; a failure ends
// it through onRefreshFailed.
void CheckinDialog::waitForRefresh(const GuiDavObjectPtr& document, GuiDavClient* client, bool force)
{
    m_waitingForRefresh = true;
    m_refreshDocument = document;
    m_refreshClient = client;
    // A retry raises the number from 1 to 2, so a call posted during the first wait still carries
    // 1, fails the comparison and is dropped.
    const int round = ++m_refreshRound;
    const auto wanted = document->davObject();
    const QPointer<CheckinDialog> dialog(this);
    const QPointer<GuiDavClient> connection(client);
    // Copied into a local because the listener runs on another thread and must not read the
    // dialog's members, which may be gone by then.
    Platform::MainThread* mainThread = m_services.mainThread;
    // Shared, so that copies of the listener see the same flag. Atomic, because the listener runs
    // off the main thread.
    auto fired = std::make_shared<std::atomic<bool>>(false);
    // On the job-queue worker: only the hand-over to the main thread happens here.
    m_tagListener = client->client()->getRefreshManager()->addListener(
        [wanted, dialog, connection, mainThread, fired, document, round](
            const std::shared_ptr<DavClient::DavObject>& object, const DavClient::DavClientException& error) {
            if (!object) {
                // A failure names no object; a failed refresh marks its object fresh before telling, so
                // a document still stale means another object's refresh failed.
                if (fired->load() || wanted->needsFullUpdate(s_staleAge))
                    return;
                // The reason is turned into text here, since the error is only a reference passed
                // to this call. The dialog and the round are checked on the main thread, where the
                // dialog lives.
                mainThread->post([dialog, round, reason = refreshFailureReason(error)] {
                    if (dialog && dialog->m_refreshRound == round)
                        dialog->onRefreshFailed(reason);
                });
                return;
            }
            // By path: a refresh of the folder meanwhile may have replaced the cached object. Only the full
            // read counts: a basic one (the folder's listing, a check-out's re-read) brings the columns'
            // tags alone, and the rows would show the others blank.
            if (object->getUrl().getPath() != wanted->getUrl().getPath() || object->needsFullUpdate(s_staleAge) ||
                fired->exchange(true))
                return;
            mainThread->post([dialog, connection, document, round] {
                if (dialog && connection && dialog->m_refreshRound == round)
                    dialog->onDavObjectRefreshed(document, connection);
            });
        });
    // The waiting flag is already set, so this turns OK off.
    updateControls();
    if (!m_freshnessPoll) {
        m_freshnessPoll = new QTimer(this);
        m_freshnessPoll->setInterval(250);
    }
    // The timer is reused over retries. Without this the slot of the previous wait, with its old
    // document and round, would stay connected and run on each tick as well.
    m_freshnessPoll->disconnect();
    connect(m_freshnessPoll, &QTimer::timeout, this, [this, dialog, connection, document, round] {
        if (!dialog || !connection || m_refreshRound != round || !m_waitingForRefresh)
            return;
        // Asks the document for its object on each tick instead of keeping the one from the start,
        // because a folder refresh may have put another object in its place.
        const auto current = document->davObject();
        if (current && !current->needsFullUpdate(s_staleAge))
            onDavObjectRefreshed(document, connection);
    });
    m_freshnessPoll->start();
    // Sent last, when the listener and the poll are both in place, so a quick answer is not
    // missed.
    if (force)
        client->forceFullUpdate(document);
    else
        client->requestFullUpdate(document);
}

// Clears both the waiting and the failed state before it fills the rows. The controls come last
// because OK depends on those flags and on the validity of the new rows.
void CheckinDialog::onDavObjectRefreshed(const GuiDavObjectPtr& document, GuiDavClient* client)
{
    disconnectListener();
    m_refreshFailed = false;
    m_refreshStatusText->hide();
    m_tryAgainButton->hide();
    fillTags(document, client);
    updateControls();
}

void CheckinDialog::onRefreshFailed(const QString& reason)
{
    // The poll may have ended the wait between the posting of a failure and its arrival. The rows
    // are filled by then, so the failure is not shown.
    if (!m_waitingForRefresh)
        return;
    NorvikLog(7, "CheckinDialog: the properties could not be read: {}", reason);
    disconnectListener();
    // disconnectListener has just cleared the waiting flag, so from here on this flag is what
    // keeps OK disabled.
    m_refreshFailed = true;
    m_refreshStatusText->setText(
        tr("The properties of this document could not be read: %1\nTry again, or cancel.").arg(reason));
    m_refreshStatusText->show();
    m_tryAgainButton->show();
    // OK is disabled now, so the Enter key is given to the retry; onTryAgain hands it back to OK.
    m_tryAgainButton->setDefault(true);
    updateControls();
}

// Asks again for the properties; the rows the user has filled in meanwhile stay as they are.
void CheckinDialog::onTryAgain()
{
    // The client is held by a QPointer that turns null when the client is destroyed; the button
    // then does nothing.
    if (!m_refreshDocument || !m_refreshDocument->davObject() || !m_refreshClient ||
        !m_refreshClient->client())
        return;
    m_refreshFailed = false;
    m_refreshStatusText->hide();
    m_tryAgainButton->hide();
    m_okButton->setDefault(true);
    waitForRefresh(m_refreshDocument, m_refreshClient, true);
}

// Copies the document's values under its lock, then adds rows in a fixed order: editable
// properties, the caller's tags, the group items, and last the remembered values. The set of shown
// names keeps a name that occurs in more than one of these sources from getting a second set of
// rows.
void CheckinDialog::fillTags(const GuiDavObjectPtr& document, GuiDavClient* client)
{
    if (!document) {
        NorvikLog(3, "fillTags: theDavObject is nil");
        return;
    }
    const auto davObject = document->davObject();
    if (!davObject) {
        NorvikLog(3, "fillTags: theDavObject.davObject is null");
        return;
    }
    if (!client) {
        NorvikLog(3, "fillTags: theClient is nil");
        return;
    }
    if (!client->client()) {
        NorvikLog(3, "fillTags: theClient.client is null");
        return;
    }
    const auto definitions = client->client()->getAllPropertyDefList();
    // Every value of a tag gets a row of its own: a tag of several values written back from one row would
    // keep only that row's value.
    std::vector<std::pair<QString, QStringList>> editable;
    // Holds one value for each property name, editable or not: the remembered one if there is one,
    // else the first stored.
    auto overrides = std::make_shared<TagEditController::Answers>();
    m_tagsController->setCarriedValues({});
    {
        // Held only while the values are copied out; the rows are built after it is released.
        std::lock_guard lock(davObject->propertyMutex());
        for (const auto& [name, value] : davObject->getProperties()) {
            const QString key = QString::fromStdString(name.str());
            const QString stored = value ? QString::fromStdString(value.getUtf8()) : QString();
            m_tagsController->addCarriedValue(key, stored);
            // A property with several values appears once for each of them under the same name.
            // For stored values A and B, the first pass records A as the override and opens the
            // row list, and the second pass only appends B, which gives two rows.
            const bool first = !overrides->contains(key);
            const bool remembered = m_remembered.hasString(name.str());
            if (first)
                overrides->insert(key, remembered ? QString::fromStdString(m_remembered.getString(name.str()))
                                                  : stored);
            const auto definition = definitions.find(name.str());
            // A property that is unknown or not editable gets no row here, but it has already been
            // recorded as a carried value and an override.
            if (!definition || !definition->isEditable())
                continue;
            if (first)
                editable.emplace_back(key, QStringList());
            QStringList& values = std::find_if(editable.begin(), editable.end(), [&](const auto& entry) {
                                      return entry.first == key;
                                  })->second;
            // Remembered values replace the stored ones as a whole. With A and B stored and X
            // remembered, the first pass adds X and the second adds nothing, so there is one row
            // and not three.
            if (!remembered)
                values.append(stored);
            else if (first)
                for (auto [it, end] = m_remembered.get_stringProps().equal_range(name.str()); it != end; ++it)
                    values.append(QString::fromStdString(it->second));
        }
    }
    m_tagsController->setPossibleOverrides(overrides);
    QSet<QString> shown;
    for (const auto& [name, values] : editable) {
        shown.insert(name);
        m_tagsController->addTagValues(name, values, false);
    }
    for (const QString& tag : m_tags) {
        if (shown.contains(tag))
            continue;
        shown.insert(tag);
        m_tagsController->addTag(tag, QString(), false);
    }
    for (QString group : m_groups) {
        // The loop works on a copy, so an item "Key?" gets a row "Key1" while m_groups keeps the
        // "?" for the addGroup call below.
        group.replace(QLatin1Char('?'), QLatin1Char('1'));
        if (shown.contains(group))
            continue;
        shown.insert(group);
        m_tagsController->addTag(group, QString(), false);
    }
    m_tagsController->addGroup(m_groups, m_maxGroups);
    // The rest of what the user gave (the comment among it) fills the rows the table made itself.
    for (const auto& [name, value] : m_remembered.get_stringProps()) {
        const QString key = QString::fromStdString(name);
        if (!shown.contains(key) && !value.empty())
            m_tagsController->mergeTag(key, QString::fromStdString(value), false);
    }
}

// Fills the table with the tags of several documents. A tag whose values are the same in all of
// them gets its normal rows; a tag that differs gets one row and is marked as having multiple
// values.
bool CheckinDialog::runModalWithWindow(QWidget* window, GuiDavClient* client,
                                       const QList<GuiDavObjectPtr>& documents)
{
    if (documents.isEmpty())
        return false;
    // The first document's folder sets the collection for the table; the folders of the others are
    // not looked at.
    prepare(client, documents.front()->parent());
    const auto definitions = client->client()->getAllPropertyDefList();
    // Four collections build up over the documents: the first value of each tag, its full list of
    // values, the supported tags in the order they were met, and the tags that differ.
    auto values = std::make_shared<TagEditController::Answers>();
    QHash<QString, QStringList> lists;
    QStringList stored;
    QSet<QString> several;
    m_tagsController->setCarriedValues({});
    for (const GuiDavObjectPtr& document : documents) {
        const auto davObject = document->davObject();
        QHash<QString, QStringList> mine;
        // A QHash has no defined order, so the names are also kept in the order the document gave
        // them.
        QStringList order;
        {
            std::lock_guard lock(davObject->propertyMutex());
            for (const auto& [name, value] : davObject->getProperties()) {
                const auto definition = definitions.find(name.str());
                if (!definition || !definition->isEditable())
                    continue;
                const QString key = QString::fromStdString(name.str());
                const QString text = value ? QString::fromStdString(value.getUtf8()) : QString();
                m_tagsController->addCarriedValue(key, text);
                if (!mine.contains(key))
                    order.append(key);
                mine[key].append(text);
            }
        }
        // The whole list of values is compared: documents that share a first value may differ in the rest.
        for (const QString& key : order) {
            // The first document that has a tag sets the list the later ones are compared with. If
            // it has A and B and the next has A and C, the lists differ and the tag is marked,
            // although both start with A.
            if (!lists.contains(key)) {
                lists.insert(key, mine.value(key));
                // front() is valid because a name enters the order list only together with its
                // first value.
                values->insert(key, mine.value(key).front());
                if (m_tagsController->isSupportedTag(key))
                    stored.push_back(key);
            } else if (lists.value(key) != mine.value(key)) {
                several.insert(key);
            }
        }
    }
    m_tagsController->setPossibleOverrides(values);
    m_tagsController->refresh();
    for (const QString& name : stored) {
        // The comparison above sees only documents that have the tag. One that lacks it is found
        // here and also makes the tag count as differing.
        for (const GuiDavObjectPtr& document : documents)
            if (!document->davObject()->hasProperty(name.toStdString()))
                several.insert(name);
        // A differing tag shows only the first value found, in a single row; an equal one gets a
        // row for each of its values.
        if (several.contains(name))
            m_tagsController->addTag(name, values->value(name), false);
        else
            m_tagsController->addTagValues(name, lists.value(name), false);
    }
    if (!several.isEmpty())
        m_tagsController->setMultipleValueTags(several);
    return showDialogInWindow(window);
}

bool CheckinDialog::showDialogInWindow(QWidget* window)
{
    updateControls();
    // Blocks until the sheet closes. Refresh results posted meanwhile are handled inside this
    // loop.
    const int result = runSheetModally(*this, window, m_services.modalGate);
    // Needed when the user cancels during a wait: the dialog object can outlive the sheet, and the
    // listener and timer would otherwise keep running.
    disconnectListener();
    return result == QDialog::Accepted;
}

void CheckinDialog::disconnectListener()
{
    // The timer does not exist before the first wait, and disconnecting an empty connection does
    // nothing, so this can be called at any time and more than once.
    if (m_freshnessPoll)
        m_freshnessPoll->stop();
    m_tagListener.disconnect();
    m_waitingForRefresh = false;
}

// Reads the rows at the time of the call, not when OK was pressed. The result refers to a member,
// so a caller that needs it after the dialog is gone must copy it.
Properties::PropPatchProperties& CheckinDialog::getProperties()
{
    m_tagsController->getProperties(m_properties);
    return m_properties;
}

void CheckinDialog::onOk()
{
    // Drops what an earlier getProperties call left, so the next call starts from an empty set.
    m_properties.clear();
    accept();
}

void CheckinDialog::onCancel()
{
    reject();
}

void CheckinDialog::onHelp()
{
    GotoHelpPage::withPath(m_services, QStringLiteral("pgs/taskAddFile.html"), QString());
}

void CheckinDialog::updateControls()
{
    // Call this after a change to either flag or to the rows, since the button does not follow
    // them by itself.
    m_okButton->setEnabled(!m_waitingForRefresh && !m_refreshFailed && m_tagsController->areAllTagsValid());
}

CheckinTagPrompt CheckinDialog::tagPrompt(const Platform::Services& services)
{
    // The services are captured by value, so the prompt does not depend on the lifetime of the
    // reference passed in.
    return [services](const CheckinTagRequest& request) -> std::optional<Properties::PropPatchProperties> {
        // A new dialog for each question keeps tags and answers of one request out of the next.
        CheckinDialog dialog(services);
        dialog.setFileText(request.fileText);
        dialog.setRememberedAnswers(request.remembered);
        if (!dialog.runModalWithWindow(request.window, request.client, request.folder, request.document))
            return std::nullopt;
        // Copied into the optional before the local dialog is destroyed; a cancelled dialog gives
        // an empty optional instead, which differs from an empty change set.
        return dialog.getProperties();
    };
}

} // namespace VelLox::Gui
