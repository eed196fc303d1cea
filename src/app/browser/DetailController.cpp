/*
 * Drives a two-part pane: tabs and a button row on the left, and on the right one grid cell shared
 * by an information card and a preview. An object enters through setDavObject, which records it
 * and, when the pane is shown and has a client, passes it to setViewedDavObject and then picks the
 * card or the preview. updatePreview swaps the preview's item and queues a download if the item
 * needs one; the worker's events come back through PreviewMonitor to onTaskError and
 * onTaskComplete on the main thread. Widgets are built on the first call of view(), so code that
 * touches them has to run after it. Much of the command interface is handed on to m_delegate,
 * which may be null.
 */
#include "app/browser/DetailController.h"

#include "app/browser/DetailTabStyle.h"
#include "app/browser/ViewPaneController.h"
#include "common/DateTime.h"
#include "common/FileName.h"
#include "common/FileSize.h"
#include "davclient/client/DavClientException.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/GetDocumentTask.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/ErrorAlert.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/VelLoxStyle.h"
#include "guilib/commands/GuiAction.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/quicklook/DavObjectQuickViewItem.h"
#include "guilib/quicklook/QuickLookDavTaskMonitor.h"
#include "guilib/tasks/GuiTaskMonitor.h"
#include "guilib/widgets/WidgetImages.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"
#include "platform/Preview.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

// Stands outside the namespaces because Q_INIT_RESOURCE declares an external function and does not
// work inside one.
static void initBrowserResources()
{
    Q_INIT_RESOURCE(browser);
}

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

// Compared character for character with the server's message to recognise a quota error, and also
// shown as the title of the card and the alert. Changing the wording stops the match.
const QString s_quotaMessage = QStringLiteral("Download Quota Exceeded");
constexpr int s_cardTextWidth = 252;
constexpr int s_cardInset = 24;
constexpr int s_previewInset = 12;
constexpr int s_toolbarMargin = 12;
constexpr int s_toolbarSpacing = 8;
constexpr int s_tabBarTop = 5;
constexpr int s_tabRowHeight = 35;

// Holds the one factory shared by the panes. A function-local static is built on first use, so it
// does not depend on the order in which other statics are set up. It is empty until setTabFactory
// runs, and loadView tests for that.
DetailTabFactory& tabFactory()
{
    static DetailTabFactory installed;
    return installed;
}

// A plain child widget does not paint its palette's window colour unless auto-fill is on, so the
// flag and the colour are set together.
void fill(QWidget* widget, const QColor& colour)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

} // namespace

// What the preview monitor reports to. Runs on the job-queue worker and moves each event to the main thread,
// where it reaches the pane only while the pane still exists.
class DetailController::PreviewMonitor : public GuiTaskMonitor
{
public:
    PreviewMonitor(DetailController* pane, Platform::MainThread* mainThread)
        : m_pane(pane), m_mainThread(mainThread)
    {
    }

    // Copies the texts out before posting: the task and the error belong to the caller and may be
    // gone by the time the main thread runs the lambda.
    void monitorError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error) override
    {
        const QString title = QString::fromStdString(task->getDescription());
        const QString message = QString::fromUtf8(error.what());
        const QString extra = QString::fromStdString(error.m_serverMessage);
        post([title, message, extra](DetailController& pane) {
            // Once the flag is set, a quota error ends here and does not reach onTaskError, so its
            // alert is not run again. Other errors pass through.
            if (extra == s_quotaMessage && PreferenceController::showQuotaExceeded())
                return;
            pane.onTaskError(title, message, extra);
        });
    }
    void monitorProgress(DavClient::MonitoredTask*, int, int) override {}
    void monitorCompletedTask(DavClient::MonitoredTask*) override
    {
        post([](DetailController& pane) { pane.onTaskComplete(); });
    }
    void monitorMessage(DavClient::MonitoredTask*, const QString&) override {}

private:
    // Without a main thread the event is dropped. shared_from_this requires that the monitor is
    // owned by a shared_ptr, which is how updatePreview makes it.
    void post(std::function<void(DetailController&)> call)
    {
        if (!m_mainThread)
            return;
        // The pane pointer is read on the main thread only, where the pane is deleted.
        auto self = std::static_pointer_cast<PreviewMonitor>(shared_from_this());
        // The lambda holds a reference to the monitor, so m_pane can still be tested when the
        // event runs, however late that is.
        m_mainThread->post([self, call = std::move(call)] {
            if (DetailController* pane = self->m_pane.data())
                call(*pane);
        });
    }

    // Turns null by itself when the pane is destroyed, which is what the test in post() relies on.
    QPointer<DetailController> m_pane;
    Platform::MainThread* m_mainThread;
};

// The quick-view item of the viewed object as the preview view's item.
class DetailController::PreviewItem : public Platform::PreviewItem
{
public:
    // Shares ownership, because updatePreview's own pointer to the item goes out of scope while
    // the preview still needs it. The pointer must not be null: the accessors use it unchecked.
    explicit PreviewItem(std::shared_ptr<DavObjectQuickViewItem> item) : m_item(std::move(item)) {}

    QUrl previewItemUrl() override { return m_item->previewItemURL(); }
    QString previewItemTitle() override { return m_item->previewItemTitle(); }
    DavObjectQuickViewItem& item() const { return *m_item; }

private:
    std::shared_ptr<DavObjectQuickViewItem> m_item;
};

// The factory is read when a pane builds its view, so it has to be installed before that. A later
// change affects only panes whose view is not built yet.
void DetailController::setTabFactory(DetailTabFactory factory)
{
    tabFactory() = std::move(factory);
}

// Creates no widgets; they wait for the first call of view().
DetailController::DetailController(GuiActionController* delegate, QObject* parent)
    : GuiActionController(parent), m_delegate(delegate)
{
    NorvikLog(3, "DetailController::init");
}

DetailController::~DetailController()
{
    NorvikLog(3, "DetailController dealloc");
    // The preview view holds a plain pointer to the item that m_previewItem owns, so it lets go of
    // it before either is destroyed.
    if (m_previewView)
        m_previewView->setPreviewItem(nullptr);
    // The tabs' views live in the pane's view.
    delete m_view;
    // Released only after the view is deleted, so the tab objects outlive the widgets they
    // supplied.
    m_tabs.clear();
}

// Until the first call the pane's widget members are unset. The widget starts without a parent;
// whoever shows the pane places it.
QWidget* DetailController::view()
{
    if (!m_view)
        loadView();
    return m_view;
}

void DetailController::loadView()
{
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("detailController"));
    m_view->resize(640, 480);
    // The splitter above may shrink the pane to a sliver (48 points when dragged small): what does not fit
    // is cut, never a reason to hold the divider.
    m_view->setMinimumSize(1, 1);
    // The divider's light grey would glare on a dark palette; there the palette's shadow parts the halves.
    const QColor window = m_view->palette().color(QPalette::Window);
    // Lightness runs from 0 to 1: a window colour at 0.2 takes the palette's shadow, one at 0.9
    // the divider colour.
    fill(m_view, window.lightnessF() < 0.5f ? m_view->palette().color(QPalette::Shadow)
                                            : VelLoxStyle::panelDividerColor());
    auto* halves = new QHBoxLayout(m_view);
    halves->setContentsMargins(0, 0, 0, 0);
    // The one-pixel gap shows the divider colour.
    halves->setSpacing(1);
    // Has to come before the tabs are made, since it creates the tab bar and the stack they are
    // added to.
    m_leftPane = buildLeftPane();
    m_rightPane = buildRightPane();
    halves->addWidget(m_leftPane, 1);
    halves->addWidget(m_rightPane, 1);

    m_tabs = tabFactory() ? tabFactory()(this) : DetailTabList{};
    // Each tab goes into the bar and the stack at its position in m_tabs, so one index serves all
    // three. updateTabBar and the currentChanged connection depend on that.
    for (const auto& tab : m_tabs) {
        m_tabBar->addTab(tab->title());
        m_tabView->addWidget(tab->view());
    }
    updateTabBar();
    if (!m_tabs.empty())
        m_tabBar->setCurrentIndex(0);
}

QWidget* DetailController::buildLeftPane()
{
    auto* left = new QWidget;
    left->setObjectName(QStringLiteral("detailLeftPane"));
    // Its light grey turns to a shade of a dark palette's window, and its texts stay readable on it.
    VelLoxStyle::fillBackground(left, VelLoxStyle::detailNavBarColor());
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, s_tabBarTop, 0, 0);
    column->setSpacing(0);

    m_tabBar = new QTabBar;
    m_tabBar->setObjectName(QStringLiteral("detailTabBar"));
    DetailTabStyle style;
    style.tabBackgroundColor = QColor();
    style.borderColor = QColor();
    // Worked out after the background is filled, because the readable colour is judged against the
    // pane's window colour at this point.
    style.textColor = VelLoxStyle::readableTextOn(left->palette().color(QPalette::Window),
                                                  VelLoxStyle::detailTabFontColor());
    style.font = VelLoxStyle::detailToolbarButtonFont();
    style.topMargin = 5;
    style.horizontalMargin = 12;
    // Half of the height the text leaves free: with an 11 point font, (35 - 11) * 0.5 = 12 above
    // and below. The font needs a size in points, as one set in pixels reports -1.
    style.verticalPadding = (s_tabRowHeight - style.font.pointSizeF()) * 0.5;
    style.horizontalPadding = 2;
    style.applyTo(m_tabBar);
    m_tabBar->setUsesScrollButtons(false);
    m_tabView = new QStackedWidget;
    m_tabView->setObjectName(QStringLiteral("detailTabView"));
    connect(m_tabBar, &QTabBar::currentChanged, m_tabView, &QStackedWidget::setCurrentIndex);

    m_buttonBar = new QWidget;
    m_buttonBar->setObjectName(QStringLiteral("detailButtonBar"));
    auto* bar = new QHBoxLayout(m_buttonBar);
    bar->setContentsMargins(s_toolbarMargin, 0, s_toolbarMargin, 0);
    bar->setSpacing(s_toolbarSpacing);

    // The buttons sit at the right end of the tab row.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_tabBar, 0, Qt::AlignBottom);
    row->addStretch(1);
    row->addWidget(m_buttonBar, 0, Qt::AlignVCenter);
    column->addLayout(row);
    column->addWidget(m_tabView, 1);
    return left;
}

// The card, the busy indicator and, later, the preview are put in the same grid cell, so they
// overlap and visibility decides which is seen. ensurePreviewView casts this layout to a grid, so
// its type must stay.
QWidget* DetailController::buildRightPane()
{
    auto* right = new QWidget;
    right->setObjectName(QStringLiteral("detailRightPane"));
    fill(right, VelLoxStyle::detailRightBackgroundColor());
    auto* stack = new QGridLayout(right);
    stack->setContentsMargins(0, 0, 0, 0);

    m_folderInfoView = new QWidget;
    m_folderInfoView->setObjectName(QStringLiteral("folderInfoView"));
    auto* inset = new QVBoxLayout(m_folderInfoView);
    inset->setContentsMargins(s_cardInset, s_cardInset, s_cardInset, s_cardInset);
    auto* background = new DetailFolderBackgroundView;
    background->setObjectName(QStringLiteral("detailFolderBackgroundView"));
    inset->addWidget(background);
    auto* centre = new QGridLayout(background);
    auto* box = new QWidget;
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(s_cardInset, s_cardInset / 2, s_cardInset, s_cardInset / 2);
    m_folderInformationView = new QLabel;
    m_folderInformationView->setObjectName(QStringLiteral("folderInformationView"));
    // updateInformation supplies markup and escapes the names in it; the fixed format spares Qt
    // from guessing whether a text is rich.
    m_folderInformationView->setTextFormat(Qt::RichText);
    m_folderInformationView->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_folderInformationView->setWordWrap(true);
    m_folderInformationView->setFixedWidth(s_cardTextWidth);
    m_folderInformationView->setAlignment(Qt::AlignCenter);
    boxLayout->addWidget(m_folderInformationView);
    centre->addWidget(box, 0, 0, Qt::AlignCenter);
    stack->addWidget(m_folderInfoView, 0, 0);

    m_previewBusyIndicator = new QProgressBar;
    m_previewBusyIndicator->setObjectName(QStringLiteral("previewBusyIndicator"));
    // An equal minimum and maximum of 0 makes the bar show a running animation instead of a
    // percentage.
    m_previewBusyIndicator->setRange(0, 0);
    m_previewBusyIndicator->setTextVisible(false);
    m_previewBusyIndicator->setFixedSize(96, 8);
    m_previewBusyIndicator->hide();
    stack->addWidget(m_previewBusyIndicator, 0, 0, Qt::AlignCenter);
    return right;
}

// Creates the preview once, as soon as there is a client with a preview service; further calls do
// nothing. Without that service m_previewView stays null, and the methods that use it test for
// that.
void DetailController::ensurePreviewView()
{
    if (m_previewView || !m_davClient || !m_davClient->services().preview)
        return;
    // m_rightPane becomes the preview's parent, so the widgets have to exist first.
    view();
    m_previewView = m_davClient->services().preview->createPreviewView(m_rightPane);
    m_previewView->setContentsMargins(s_previewInset, s_previewInset, s_previewInset, s_previewInset);
    auto* stack = static_cast<QGridLayout*>(m_rightPane->layout());
    stack->addWidget(m_previewView, 0, 0);
    // The indicator stays over the preview.
    m_previewBusyIndicator->raise();
    // isVisibleTo asks whether the card would show if the pane were on screen. Plain isVisible is
    // false for a pane not yet shown, and would make the preview visible together with the card.
    m_previewView->setVisible(!m_folderInfoView->isVisibleTo(m_view));
}

// The height of the tab row alone, without any tab content: 5 + 35 = 40.
int DetailController::fittingHeight() const
{
    return s_tabBarTop + s_tabRowHeight;
}

bool DetailController::hidden() const
{
    return m_hidden;
}

// Keeps the state in m_hidden instead of reading it from the widget. Hiding lets updatePreview
// drop the item; showing replays the object that was recorded while the pane was hidden.
void DetailController::setHidden(bool hide)
{
    view();
    if (hide != hidden()) {
        // Set before setDavObject is called below, which returns early while the pane counts as
        // hidden.
        m_hidden = hide;
        // A view without a parent is a test's window, shown by the test.
        if (m_view->parentWidget())
            m_view->setHidden(hide);
        if (!hide) {
            setDavObject(m_parentDavObject, m_davClient);
            // Comes after setDavObject, since that clears the wish when the viewed object changes.
            m_wantFocus = true;
            setKeyboardFocus();
        }
        updatePreview();
    }
    // Also runs when the pane was already shown, so asking for it again brings the focus back to
    // its button.
    if (!hide) {
        m_wantFocus = true;
        setKeyboardFocus();
    }
}

// Keeps the card and the preview mutually exclusive. updatePreview reads this visibility, so
// switch here before calling it.
void DetailController::showCard(bool card)
{
    m_folderInfoView->setVisible(card);
    if (m_previewView)
        m_previewView->setVisible(!card);
}

void DetailController::setDavObject(const GuiDavObjectPtr& object, GuiDavClient* client)
{
    view();
    // Recorded before the checks below, so that setHidden can show this object later. With a null
    // object, a hidden pane or no client, nothing else changes.
    m_parentDavObject = object;
    m_davClient = client;
    if (!object || hidden() || !client)
        return;
    ensurePreviewView();
    client->requestFullUpdate(object);
    setViewedDavObject(object);

    const bool document = object->isDocument() || object->isDocumentVersion();
    // Null when there is no preview, no item or an item of another class; the size test below is
    // then passed over.
    PreviewItem* item = m_previewView ? dynamic_cast<PreviewItem*>(m_previewView->previewItem()) : nullptr;
    if (document && item && item->previewItemUrl() == DavObjectQuickViewItem::fileTooBigUrl()) {
        showCard(true);
        setupDocumentToolbar();
        updateInformation(QStringLiteral("File Size Too Large\r"), object->displayName());
        return;
    }
    // onTaskError sets this flag after a quota error. While it stays set, documents get the card
    // in place of a preview.
    if (document && PreferenceController::showQuotaExceeded()) {
        showCard(true);
        setupDocumentToolbar();
        updateInformation(s_quotaMessage + QLatin1Char('\r'), object->displayName());
        return;
    }
    if (document) {
        // The preview has to be visible before updatePreview runs. Coming from a folder, the call
        // inside setViewedDavObject still found the card up and cleared the item, so the one below
        // creates it. Coming from another document, the item is already in place and the second
        // call returns early.
        showCard(false);
        setupDocumentToolbar();
        updatePreview();
        return;
    }
    if (object->isCollection()) {
        showCard(true);
        setupFolder();
        // The card above shows what is known so far; onDavObjectChanged rewrites it when a change
        // to the folder or anything below it is reported.
        client->requestChildUpdate(object);
    }
}

void DetailController::setViewedDavObject(const GuiDavObjectPtr& object)
{
    // Another object (null matches nothing) loses the focus wish: the user chose something else.
    if (!object || !m_viewedDavObject || !object->isDavObject(m_viewedDavObject.get()))
        m_wantFocus = false;
    // Stored before the three updates below, which read it from the member.
    m_viewedDavObject = object;
    if (object && m_davClient)
        m_davClient->requestFullUpdate(object);
    updatePreview();
    updateDocumentToolbar();
    reloadTabs();
}

// The tabs take the new object first, because their titles and whether they can be enabled are
// asked for again afterwards.
void DetailController::reloadTabs()
{
    for (const auto& tab : m_tabs)
        tab->reloadWithDavObject(m_viewedDavObject, m_davClient);
    updateTabBar();
}

void DetailController::updateTabBar()
{
    for (int index = 0; index < int(m_tabs.size()); ++index) {
        m_tabBar->setTabText(index, m_tabs.at(index)->title());
        m_tabBar->setTabEnabled(index, m_tabs.at(index)->canEnable());
    }
}

// May be called as often as needed: it keeps the current item while object and version are
// unchanged, and otherwise clears it or replaces it.
void DetailController::updatePreview()
{
    if (!m_previewView)
        return;
    // isVisibleTo leaves the pane's own hidden state out of account, so hidden() is asked
    // separately.
    const bool shown = !hidden() && m_previewView->isVisibleTo(m_view);
    if (!m_viewedDavObject || !m_davClient || !shown) {
        // Detached from the view first, as the view would otherwise keep a pointer to a deleted
        // item.
        m_previewView->setPreviewItem(nullptr);
        m_previewItem.reset();
        return;
    }
    const QString versionKey = QString::fromStdString(WebDAV::PropertyNames::VersionName);
    std::optional<QString> version;
    if (m_viewedDavObject->hasProperty(versionKey))
        version = m_viewedDavObject->propertyString(versionKey);
    // An object without a version counts as unchanged, so its identity alone decides. With a last
    // version of "3", "3" keeps the item and "4" replaces it; a version where none was recorded
    // replaces it too.
    const bool sameVersion = !version || (m_lastPreviewVersion && *version == *m_lastPreviewVersion);
    if (m_previewItem && m_previewView->previewItem() == m_previewItem.get() &&
        m_previewItem->item().davObject()->isDavObject(m_viewedDavObject.get()) && sameVersion)
        return;

    m_lastPreviewVersion = version;
    auto quickView = std::make_shared<DavObjectQuickViewItem>(m_viewedDavObject, m_davClient);
    auto item = std::make_unique<PreviewItem>(quickView);
    // The view gets the new item before the assignment below destroys the old one; the other way
    // round it would point at a deleted item for a moment. Since the item is in place before the
    // download starts, a repeated call returns early instead of queueing a second task.
    m_previewView->setPreviewItem(item.get());
    m_previewItem = std::move(item);
    if (!quickView->needsDownload())
        return;
    const QString path = quickView->downloadPath();
    // Made at the first download and used again for later ones.
    if (!m_quicklookMonitor) {
        m_monitorTarget = std::make_shared<PreviewMonitor>(this, m_davClient->services().mainThread);
        m_quicklookMonitor = std::make_shared<QuickLookDavTaskMonitor>(m_monitorTarget);
    }
    startBusyIndicator();
    auto task = DavClient::GetDocumentTask::create(m_davClient->client(), m_viewedDavObject->davObject(),
                                                   FileName(path.toStdString()));
    // Added before the task is queued, so that a task which ends quickly is still observed.
    task->addMonitor(m_quicklookMonitor);
    m_davClient->client()->addTask(task);
}

void DetailController::startBusyIndicator()
{
    m_previewBusyIndicator->show();
    m_previewBusyIndicator->raise();
}

void DetailController::stopBusyIndicator()
{
    m_previewBusyIndicator->hide();
}

void DetailController::onTaskError(const QString& title, const QString& message, const QString& extra)
{
    NorvikLog(3, "onTaskError('{}', '{}', '{}')", title, message, extra);
    // Stops the indicator before the client is tested, so it does not keep running when the client
    // is gone.
    stopBusyIndicator();
    if (!m_davClient)
        return;
    const Platform::Services& services = m_davClient->services();
    if (extra == s_quotaMessage) {
        if (services.alerts) {
            Platform::AlertRequest request;
            request.objectName = QStringLiteral("quotaExceeded");
            request.title = extra;
            request.message = QStringLiteral("You have exceeded the limit set on your account for the number "
                                             "of documents you can download (including QuickLook).\n\n"
                                             "Contact the Administrator if you need this limit raising.");
            request.buttons = {QStringLiteral("OK")};
            services.alerts->run(request);
        }
        // Set even when there is no alert service. From now on monitorError drops further quota
        // errors and setDavObject shows the card for documents.
        PreferenceController::setShowQuotaExceeded(true);
        return;
    }
    ErrorAlert::runErrorAlertWithTitle(services, title, message, extra);
}

// The view was given the item before its file had arrived, so it is told to load the same item
// again.
void DetailController::onTaskComplete()
{
    stopBusyIndicator();
    if (m_previewView)
        m_previewView->refreshPreviewItem();
}

// The document buttons leave the row but are kept for the next document.
void DetailController::setupFolder()
{
    setButtons({});
    updateFolderInformation();
}

// Adds up the documents of a folder and of the folders below it, or gives no value if one of those
// was never listed. Documents of 300 and 200 bytes plus a listed subfolder of 500 make 1000; with
// that subfolder unlisted the result is empty, not 500. A listed folder with nothing in it gives
// 0.
std::optional<long long> DetailController::listedSize(const std::shared_ptr<DavClient::DavCollection>& folder)
{
    if (!folder || !folder->hasReadChildList())
        return std::nullopt;
    // Stays locked during the recursion, so mutexes are taken from parent to child. Code that
    // holds a child's mutex while taking its parent's could deadlock with this.
    std::lock_guard lock(folder->propertyMutex());
    long long total = 0;
    for (const auto& child : folder->getCollectionList()) {
        const std::optional<long long> below = listedSize(child);
        if (!below)
            return std::nullopt;
        total += *below;
    }
    for (const auto& document : folder->getDocumentList())
        total += DavClient::FileUtils::fileSizeOnServer(document);
    return total;
}

// Builds the card from up to two lines below the name: size and item count joined by a comma, then
// the date. Without a folder the card is emptied.
void DetailController::updateFolderInformation()
{
    const GuiDavFolderPtr folder =
        m_parentDavObject && m_parentDavObject->isCollection() ? m_parentDavObject->asCollection() : nullptr;
    if (!folder) {
        updateInformation(QString(), QString());
        return;
    }
    // Only what the listings told: a folder whose children were never read has no count, and its size is
    // known only once every folder below it has been listed.
    QStringList facts;
    if (const std::optional<long long> size = listedSize(folder->davFolder()))
        facts << QString::fromStdString(FileSize(*size).toString());
    if (folder->davFolder() && folder->davFolder()->hasReadChildList()) {
        // Counts direct children only, whereas the size covers the whole tree below.
        const int items = folder->folderCount() + folder->documentCount();
        facts << (items == 1 ? tr("1 item") : tr("%1 items").arg(items));
    }
    QString modified;
    // A date that cannot be read must not cost the user the rest of the card: the exception is
    // logged, and the empty text becomes "Unknown" below.
    try {
        modified = QString::fromStdString(datetimeForDisplayFromString(
            folder->propertyString(QString::fromStdString(WebDAV::PropertyNames::GetLastModified))
                .toStdString()));
    } catch (const std::exception& e) {
        NorvikLog(3, "Folder {} raw date failed: {}", folder->displayName(), e.what());
    }
    if (modified.isEmpty())
        modified = QStringLiteral("Unknown");
    // The carriage returns become line breaks in updateInformation. With no facts their line is
    // left out entirely, so the date moves up.
    updateInformation(folder->displayName() + QLatin1Char('\r'),
                      (facts.isEmpty() ? QString() : facts.join(QStringLiteral(", ")) + QLatin1Char('\r')) +
                          tr("Last modified %1").arg(modified));
}

void DetailController::updateInformation(const QString& title, const QString& info)
{
    // Server names are shown as typed: escaped, each carriage return a new line.
    const auto html = [](QString text) {
        // A closing carriage return would add an empty line, so one is cut: "A\rB\r" becomes A and
        // B on two lines.
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        // Escaping comes first; done afterwards, it would turn the inserted line breaks into
        // visible text.
        return text.toHtmlEscaped().replace(QLatin1Char('\r'), QStringLiteral("<br>"));
    };
    // The other measures follow from the label's font: at 12 points the title gets 18 and the gap
    // below it 6.
    const qreal size = m_folderInformationView->font().pointSizeF();
    // One arg call: a chained one would fill a marker typed in the folder's name.
    m_folderInformationView->setText(
        QStringLiteral(
            "<p align=\"center\" style=\"margin-bottom:%1pt; font-size:%2pt; color:#ffffff\">%3</p>"
            "<p align=\"center\" style=\"font-size:%4pt; color:#cccccc\">%5</p>")
            .arg(QString::number(size / 2), QString::number(size * 1.5), html(title), QString::number(size),
                 html(info)));
}

QPushButton* DetailController::createToolbarButton(const QString& title, const QString& image)
{
    // Has no parent yet; setButtons gives it one by adding it to the button bar's layout.
    auto* button = new QPushButton(Gui::WidgetImages::fromFile(QStringLiteral(":/browser/") + image), title);
    button->setFont(VelLoxStyle::detailToolbarButtonFont());
    // Inside a dialog a push button could otherwise become the default by itself. Here
    // highlightAction alone chooses which button answers Return.
    button->setAutoDefault(false);
    return button;
}

// Creates both buttons at the first document and reuses them, so a test of m_editButton stands for
// the pair.
void DetailController::setupDocumentToolbar()
{
    if (!m_editButton) {
        // The icons are loaded from the ":/browser/" resources, which have to be registered before
        // that.
        initBrowserResources();
        m_editButton = createToolbarButton(QStringLiteral("Open to Edit"), QStringLiteral("open-to-edit"));
        m_editButton->setObjectName(QStringLiteral("editButton"));
        connect(m_editButton, &QPushButton::clicked, this, &DetailController::onEditDocument);
        m_viewButton = createToolbarButton(QStringLiteral("Open to View"), QStringLiteral("open-to-view"));
        m_viewButton->setObjectName(QStringLiteral("viewButton"));
        connect(m_viewButton, &QPushButton::clicked, this, &DetailController::onViewDocument);
    }
    setButtons({m_viewButton, m_editButton});
    updateDocumentToolbar();
}

// If the document can be checked in, only Edit is enabled; if it can be checked out, both are; if
// neither, only View. Does nothing until the buttons exist.
void DetailController::updateDocumentToolbar()
{
    if (!m_editButton)
        return;
    const bool canCheckin = m_davClient && m_davClient->canCheckinObject(m_viewedDavObject);
    const bool canCheckout = m_davClient && m_davClient->canCheckoutObject(m_viewedDavObject);
    m_editButton->setEnabled(canCheckin || canCheckout);
    // A document checked out to the user is opened to edit, not viewed.
    m_viewButton->setEnabled(!canCheckin);
}

// Replaces the row's buttons. Old ones are hidden, not deleted, since the members still point to
// them. highlightAction consults m_buttons to leave out a button that is not on the row.
void DetailController::setButtons(const QList<QPushButton*>& buttons)
{
    auto* bar = m_buttonBar->layout();
    for (QPushButton* button : std::as_const(m_buttons)) {
        bar->removeWidget(button);
        button->hide();
    }
    m_buttons = buttons;
    for (QPushButton* button : buttons) {
        bar->addWidget(button);
        button->show();
    }
}

void DetailController::onViewDocument()
{
    ViewPaneController::viewObjects(ViewPaneController::installedCommands().get, this);
}

// Tries three ways in turn: check the document out if the command allows it, open it if it can
// already be checked in, and otherwise explain and offer Quick Look.
void DetailController::onEditDocument()
{
    const auto& commands = ViewPaneController::installedCommands();
    // The checkout entry may be empty; the command is then null and the next way is tried.
    if (auto command = commands.checkout ? commands.checkout(this) : nullptr; command && command->can()) {
        command->invoke();
        return;
    }
    if (m_davClient && m_davClient->canCheckinObject(m_viewedDavObject)) {
        if (commands.openDocument)
            commands.openDocument(this, {m_viewedDavObject});
        return;
    }
    if (!m_davClient || !m_davClient->services().alerts)
        return;
    Platform::AlertRequest request;
    request.objectName = QStringLiteral("unableToCheckOut");
    request.title = QStringLiteral("Unable to Check-Out");
    request.message = QStringLiteral(
        "Either this document is already checked out or you do not have permission to edit it");
    request.buttons = {QStringLiteral("Skip"), QStringLiteral("Quick Look")};
    // Buttons are numbered by their place in the list above: Escape gives 0, Skip, and the test
    // below looks for 1, Quick Look. Reordering the list means changing both numbers.
    request.escapeButton = 0;
    if (m_davClient->services().alerts->run(request).button == 1)
        onQuicklook(this);
}

// Gives focus and the Return key to one button. With both enabled, action 1 picks Edit, while 2, 4
// and 11 pick View. If View is disabled, those three pick nothing, even though Edit may be
// enabled.
void DetailController::highlightAction(qint64 action)
{
    clearDefaultButton();
    if (!m_editButton)
        return;
    QPushButton* chosen = nullptr;
    if (m_editButton->isEnabled() && action != 2 && action != 4 && action != 11)
        chosen = m_editButton;
    else if (m_viewButton->isEnabled())
        chosen = m_viewButton;
    // The buttons outlive the document they were made for, so while a folder is shown they exist
    // but are off the row and must not take the focus.
    if (!chosen || !m_buttons.contains(chosen))
        return;
    chosen->setFocus();
    chosen->setDefault(true);
    // Only one button may hold this shortcut: Qt treats a key shared by two enabled buttons as
    // ambiguous and clicks neither. That is why clearDefaultButton runs first.
    chosen->setShortcut(QKeySequence(Qt::Key_Return));
}

void DetailController::clearDefaultButton()
{
    for (QPushButton* button : {m_editButton, m_viewButton})
        if (button) {
            button->setShortcut(QKeySequence());
            button->setDefault(false);
        }
}

// Takes Return away from both buttons even when no focus is wanted, so an earlier choice does not
// linger.
void DetailController::setKeyboardFocus()
{
    clearDefaultButton();
    if (m_wantFocus)
        highlightAction(PreferenceController::actionOnDoubleClick());
}

// One change may concern the card, the viewed object or both, so the two tests are independent.
// The focus is set again after the tabs reload, if it is still wanted, and updatePreview fetches
// again only for a new version.
void DetailController::onDavObjectChanged(const GuiDavObjectPtr& object)
{
    if (hidden() || !object)
        return;
    // The folder's size waits for every folder below it, so a listing further down changes its card too.
    if (m_parentDavObject && m_parentDavObject->isCollection() &&
        (object->isDavObject(m_parentDavObject.get()) || object->isDescendantOf(m_parentDavObject.get())))
        updateFolderInformation();
    if (m_viewedDavObject && object->isDavObject(m_viewedDavObject.get())) {
        reloadTabs();
        setKeyboardFocus();
        updatePreview();
    }
}

// --- The command controller ---

void DetailController::showProgress(const QString& text)
{
    if (m_delegate)
        m_delegate->showProgress(text);
}

void DetailController::hideProgress()
{
    if (m_delegate)
        m_delegate->hideProgress();
}

// Answers false itself instead of asking the delegate, so a caller sees that no tab was added.
bool DetailController::addFolderTab(const GuiDavFolderPtr&)
{
    return false;
}

bool DetailController::showingSearchResults() const
{
    return m_delegate && m_delegate->showingSearchResults();
}

// May be null, as before the first setDavObject; the methods here that use the client test for
// that.
GuiDavClient* DetailController::davClient() const
{
    return m_davClient.data();
}

// For a document this is the folder that holds it, for a folder the folder itself.
GuiDavFolderPtr DetailController::singleCollection() const
{
    if (!m_parentDavObject)
        return nullptr;
    if (m_parentDavObject->isCollection())
        return m_parentDavObject->asCollection();
    return m_parentDavObject->parent();
}

// At most one object, and the viewed one rather than m_parentDavObject. The two can differ while
// the pane is hidden, when setDavObject updates only the latter.
QList<GuiDavObjectPtr> DetailController::selectedObjects() const
{
    return m_viewedDavObject ? QList<GuiDavObjectPtr>{m_viewedDavObject} : QList<GuiDavObjectPtr>{};
}

QWidget* DetailController::mainWindow() const
{
    return m_delegate ? m_delegate->mainWindow() : nullptr;
}

ProgressMonitor* DetailController::progressController() const
{
    return m_delegate ? m_delegate->progressController() : nullptr;
}

DragTaskRunner* DetailController::dragTaskRunner()
{
    return m_delegate ? m_delegate->dragTaskRunner() : nullptr;
}

void DetailController::setCurrentAction(std::int32_t)
{
    NorvikLog(3, "{} unimplemented", "setCurrentAction");
}

void DetailController::onQuicklook(QObject* sender)
{
    // The user asked for Quick Look when the document could not be checked out: the content pane shows it.
    if (m_delegate)
        m_delegate->onQuicklook(sender);
}

QuickLookController* DetailController::quickLookController() const
{
    return m_delegate ? m_delegate->quickLookController() : nullptr;
}

} // namespace VelLox::App
