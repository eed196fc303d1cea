/*
 * Shows a document's versions in a window with a button bar and runs the commands started there.
 * The version list supplies the selection, updateButtons derives the buttons from it, and longer
 * work goes on from step to step in the completion blocks of task processors. A compare first
 * brings its versions into the cache, then calls the comparer. Set to Latest runs in
 * PromoteSequence, which keeps itself alive and may outlast the window. Closing, Escape and
 * destruction of the window all meet in windowWillClose, which does its work once.
 */
#include "app/history/HistoryDialog.h"
#include "app/browser/SidebarNavigationDelegate.h"

#include "app/browser/ContentOutlineView.h"
#include "app/browser/ViewPaneController.h"
#include "app/commands/CancelCheckoutProcessor.h"
#include "app/commands/CommandSupport.h"
#include "app/commands/DownloadCompletedDialog.h"
#include "app/commands/TransferCommandSupport.h"
#include "app/history/CompareScripter.h"
#include "app/history/DocumentContentPaneDataSource.h"
#include "app/history/FooterStampCommands.h"
#include "app/history/GuiAction_createEmail.h"
#include "app/history/GuiAction_print.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GotoHelpPage.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/model/GuiDavVersion.h"
#include "guilib/model/PropertyDefArray.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/quicklook/QuickLookController.h"
#include "guilib/transfer/CheckinProcessor.h"
#include "guilib/transfer/CheckoutObjectProcessor.h"
#include "guilib/transfer/ViewObjectProcessor.h"
#include "guilib/widgets/HistoryDialogDoubleButton.h"
#include "guilib/widgets/WidgetImages.h"
#include "guilib/widgets/WindowPlacement.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Stands outside the namespace because Q_INIT_RESOURCE declares an external function and does not
// work inside one.
static void initHistoryImages()
{
    Q_INIT_RESOURCE(history);
}

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

constexpr int s_rowHeight = 28;
// Height of one line of buttons; arrangeButtonBar doubles it to 80 when Done and Help take a
// second line.
constexpr int s_barHeight = 40;
constexpr int s_buttonWidth = 52;
constexpr int s_buttonHeight = 25;
constexpr int s_doubleWidth = 100;
constexpr int s_doubleHeight = 26;
constexpr int s_gap = 30;

// Looks up an image by name after making sure that this module's resources are registered.
QIcon historyIcon(const QString& name)
{
    // The initialiser of a local static runs once, on the first call, so the resources are in
    // place before the first lookup and are not registered again for later icons.
    static const bool registered = (initHistoryImages(), true);
    (void)registered;
    return Gui::WidgetImages::icon(name);
}

// Set to Latest: check the document out, put the chosen version's content in place of the working copy,
// and check that in as the newest version. The document, version and folder are taken when it starts; a
// step starts only when the one before ended without error (a failed download of the version releases the
// check-out again); it lives until its last step has ended, whether or not the window is still open.
class PromoteSequence : public std::enable_shared_from_this<PromoteSequence>
{
public:
    // Only stores what the run needs; nothing happens before start(). The object must be owned by
    // a shared_ptr by then, since the steps call shared_from_this().
    PromoteSequence(GuiDavClient& client, GuiDavDocumentPtr document, GuiDavObjectPtr version, QString folder,
                    std::shared_ptr<ProgressMonitor> progress, QWidget* mainWindow, QWidget* historyWindow,
                    std::function<void(int)> finished)
        : m_client(&client), m_document(std::move(document)), m_version(std::move(version)),
          m_folder(std::move(folder)), m_progress(std::move(progress)), m_mainWindow(mainWindow),
          m_historyWindow(historyWindow), m_finished(std::move(finished))
    {
    }

    // Step 1, the check-out. The lambdas given to run() hold a shared pointer to the sequence, so
    // the caller may drop its own pointer as soon as start() returns.
    void start()
    {
        removeWorkingCopy();
        NorvikLog(3, "Promote {} to {}", m_version->displayName().toStdString(), m_folder.toStdString());
        auto processor = CheckoutObjectProcessor::createWithClient(*m_client);
        processor->setMainWindow(m_mainWindow);
        processor->setProgressWindow(m_progress, false);
        run(processor, [processor, self = shared_from_this()] {
            return processor->startWithObjects({self->m_document}, self->m_folder,
                                               DavGuiAction::localized("Promote (1 of 3)"));
        }, [self = shared_from_this()] { self->onCheckoutComplete(); });
    }

private:
    // Step 2, entered with m_stepsDone at 1: fetches the chosen version into the folder recorded
    // at the start.
    void onCheckoutComplete()
    {
        PreferenceController::setApplyToAllSetting(0);
        // The file is removed a second time because the check-out has run since start() removed
        // it, and the version's content is to take that place.
        removeWorkingCopy();
        NorvikLog(3, "Getting {} to {}", m_version->displayName().toStdString(), m_folder.toStdString());
        auto processor = ViewObjectProcessor::createWithClient(*m_client);
        processor->setMainWindow(m_mainWindow);
        processor->setProgressWindow(m_progress, false);
        // Tells the processor that this version is meant for the working copy's place; the
        // downloads in startView and fetchThen do not set it.
        processor->setVersionReplacesWorkingCopy(true);
        run(processor, [processor, self = shared_from_this()] {
            return processor->startWithObjects({self->m_version}, self->m_folder, QStringLiteral("Promote (2 of 3)"));
        }, [self = shared_from_this()] { self->onGetVersionComplete(); });
    }

    // Step 3, the check-in of the document, whose local file now has the old version's content.
    void onGetVersionComplete()
    {
        // The tag question belongs to the window the user asked from, while that window is still open.
        QWidget* asking =
            m_historyWindow && m_historyWindow->isVisible() ? m_historyWindow.data() : m_mainWindow.data();
        auto processor = std::make_shared<CheckinProcessor>(*m_client, asking);
        processor->forceCheckin(true);
        // The begin function reports true whatever happens, so the "nothing to do" message of
        // run() cannot appear for this step. The follow-up is empty because the third success ends
        // the sequence before `next` would be called.
        run(processor, [processor, self = shared_from_this()] {
            processor->startWithObjects({self->m_document}, self->m_folder);
            return true;
        }, [] {});
    }

    // Starts the step; `next` follows only when it completed without error.
    void run(const std::shared_ptr<TaskProcessor>& processor, const std::function<bool()>& begin,
             std::function<void()> next)
    {
        // Keeps the processor alive while it works. Processor and sequence hold each other through
        // the completion block until that block resets this pointer.
        m_processor = processor;
        processor->setOnCompleteBlock([self = shared_from_this(), next](TaskProcessor& done) {
            // Completion alone is not success: a processor can also end with an error or by being
            // cancelled, and neither may lead on to the next step.
            const bool ok = done.isComplete() && !done.hadError() && !done.wasCancelled();
            self->m_processor.reset();
            // m_stepsDone counts finished steps, so 1 here means that the check-out succeeded and
            // the download did not. The document is checked out for nothing and has to be
            // released.
            if (!ok && self->m_stepsDone == 1 && self->m_client)
                return self->releaseCheckout();
            // Asks the client about the document rather than the processor about a cancel: a
            // check-in that ended without error but left the document checked out to us did not
            // take place. A check-in that ended with an error does not come in here; it falls
            // through to finish() with the working copy and the check-out left as they are.
            if (self->m_stepsDone == 2 && self->m_client && !done.hadError() &&
                self->m_client->isObjectCheckedOutToUs(self->m_document)) {
                // The check-in was cancelled (its tag question): the old content must not stay in place
                // of the working copy, nor the document checked out for it.
                NorvikLog(3, "Promote: the check-in of {} was cancelled",
                          self->m_document->displayName().toStdString());
                // The file goes before the check-out is released, so the old version's content is
                // not left behind as if it were the document's current content.
                self->removeWorkingCopy();
                return self->releaseCheckout();
            }
            // Reached by a failed check-out, where nothing was checked out and nothing needs
            // undoing, by a failed check-in, and by any step that ends after the client has gone.
            if (!ok || !self->m_client)
                return self->finish();
            // Raised before `next` runs, so the following step's completion block sees the right
            // number: 1 during the download, 2 during the check-in, 3 when all is done.
            ++self->m_stepsDone;
            if (self->m_stepsDone == 3)
                return self->finish();
            next();
        });
        // m_processor is still set here only if the completion block has not run yet; a step that
        // ended inside begin() has already cleared it and is not logged as idle.
        if (!begin() && m_processor) {
            // Nothing was planned: the processor has ended by itself.
            NorvikLog(7, "Promote: step {} had nothing to do", m_stepsDone + 1);
        }
    }

    // The old content never arrived: the check-out made for it would otherwise hold the document, with no
    // working copy, until the user noticed and undid it.
    void releaseCheckout()
    {
        // Does not raise m_stepsDone: the release is a recovery and not a step, so the caller is
        // told 1 after a failed download and 2 after a cancelled check-in.
        NorvikLog(3, "Promote: releasing {} after a failed step", m_document->displayName().toStdString());
        auto processor = std::make_shared<CancelCheckoutProcessor>(*m_client);
        processor->setProgressWindow(m_progress, false);
        m_processor = processor;
        // The outcome of the release is not looked at; the sequence ends either way.
        processor->setOnCompleteBlock([self = shared_from_this()](TaskProcessor&) {
            self->m_processor.reset();
            self->finish();
        });
        // When the processor does not start, the sequence is ended from here. Should the
        // completion block have run as well, the second finish() does nothing.
        if (!processor->startWithObjects({m_document})) {
            m_processor.reset();
            finish();
        }
    }

    // Deletes the local file of the document, not of the version. The result of the removal is
    // ignored, and without a client there is no path to ask for.
    void removeWorkingCopy()
    {
        // The file may well be missing.
        if (m_client)
            QFile::remove(m_client->localPathOfDavObject(m_document));
    }

    void finish()
    {
        // The callback is moved out before it is called, so it runs at most once however many
        // paths lead here, and what it captured is freed afterwards. It gets the number of
        // finished steps; 3 means that the version became the latest.
        if (m_finished)
            std::exchange(m_finished, {})(m_stepsDone);
    }

    // A QPointer, because the sequence does not own the client and can outlive it; it turns null
    // when the client is destroyed. The two windows below are held the same way.
    QPointer<GuiDavClient> m_client;
    GuiDavDocumentPtr m_document;
    GuiDavObjectPtr m_version;
    QString m_folder;
    std::shared_ptr<ProgressMonitor> m_progress;
    QPointer<QWidget> m_mainWindow;
    QPointer<QWidget> m_historyWindow;
    std::function<void(int)> m_finished;
    // The processor of the step under way, or of the release; null between steps.
    std::shared_ptr<TaskProcessor> m_processor;
    // Steps ended without error, from 0 to 3. The completion block in run() chooses between
    // recovery, the next step and the end by this number.
    int m_stepsDone = 0;
};

} // namespace

std::shared_ptr<HistoryDialog> HistoryDialog::createWithDavClient(GuiDavClient* client, const GuiDavDocumentPtr& document,
                                                                  ProgressMonitor* progressWindow,
                                                                  QuickLookController* qlController)
{
    NorvikLog(3, "HistoryDialog:create");
    return std::make_shared<HistoryDialog>(client, document, progressWindow, qlController);
}

// Builds the whole window but does not show it; beginWithWindow does that once the parent and the
// end callback are known.
HistoryDialog::HistoryDialog(GuiDavClient* client, const GuiDavDocumentPtr& document, ProgressMonitor* progressWindow,
                             QuickLookController* qlController)
    : m_davClient(client), m_davDocument(document), m_progressWindow(progressWindow), m_qlController(qlController)
{
    NorvikLog(3, "HistoryDialog:init");
    buildWindow();
}

// Cuts the ways back into this object before the window is deleted, because deleting it emits
// destroyed, which is connected to windowWillClose. A dialog destroyed without having been closed
// neither saves its frame nor calls the end callback.
HistoryDialog::~HistoryDialog()
{
    NorvikLog(3, "HistoryDialog:dealloc");
    if (m_davClient)
        m_davClient->unregisterForObjectChange(this);
    if (m_viewPaneController)
        m_viewPaneController->setDelegate(nullptr);
    // Set before the window goes, so that a late windowWillClose returns at once.
    m_ended = true;
    if (m_window) {
        m_window->removeEventFilter(this);
        m_window->disconnect(this);
    }
    delete m_window.data();
}

// Creates the list, the button bar and the connections, in an order that matters in places: the
// one-line width is measured with all buttons in one row, and m_printSpecial is worked out before
// the first updateButtons.
void HistoryDialog::buildWindow()
{
    m_window = new QDialog(nullptr, Qt::Window);
    m_window->setObjectName(QStringLiteral("HistoryDialog"));
    // Closing hides the window and leaves it in existence; the destructor of HistoryDialog deletes
    // it.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->setMinimumSize(650, 600);
    m_window->resize(690, 600);
    // eventFilter compares the watched object with this pointer.
    m_windowObject = m_window;
    m_window->installEventFilter(this);
    // A window taken down with its parent ends as if closed.
    connect(m_window, &QObject::destroyed, this, [this] { windowWillClose(); });
    // Escape rejects the dialog, which hides it without a close event: it ends the window all the same, or
    // the hidden window would still be taken for the one the commands act on.
    connect(m_window, &QDialog::finished, this, [this] { windowWillClose(); });
    auto* layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_viewPaneController = std::make_unique<ViewPaneController>();
    m_viewPaneController->setDelegate(this);
    m_viewPaneController->setDavClient(m_davClient);
    // A first sort order, taken from the client's property definitions. It is replaced further
    // down once the columns are known and the second one has a sort key.
    if (m_davClient)
        m_viewPaneController->setSortDescriptors(sortDescriptors());
    layout->addWidget(m_viewPaneController->view(), 1);
    m_viewPaneController->setDataSource(
        std::make_shared<DocumentContentPaneDataSource>(m_davClient, m_davDocument, this));
    m_viewPaneController->setRowHeight(s_rowHeight);
    QAbstractItemModel* versions = &m_viewPaneController->rows();
    // A reload can show itself as inserted rows, a changed layout or a reset model, so all three
    // are watched. Outside a finished promotion the call returns at once, because m_revealNewest
    // is false.
    connect(versions, &QAbstractItemModel::rowsInserted, this, [this] { revealNewestVersion(); });
    connect(versions, &QAbstractItemModel::layoutChanged, this, [this] { revealNewestVersion(); });
    connect(versions, &QAbstractItemModel::modelReset, this, [this] { revealNewestVersion(); });
    // Newest first: by the version-name column's own sort key, descending.
    const auto& columns = m_viewPaneController->rows().tableColumns();
    // The size is checked before columns[1] is read; without that column or its sort key the order
    // set above stays.
    if (m_davClient && columns.size() > 1 && columns[1].sortPrototype)
        m_viewPaneController->setSortDescriptors({{columns[1].sortPrototype->key, false}});

    auto* separator = new QFrame(m_window);
    separator->setFrameShape(QFrame::HLine);
    separator->setFixedHeight(1);
    separator->setMinimumWidth(100);
    layout->addWidget(separator);

    auto* bar = new QWidget(m_window);
    bar->setObjectName(QStringLiteral("historyButtonBar"));
    bar->setFixedHeight(s_barHeight);
    layout->addWidget(bar);
    auto* lines = new QVBoxLayout(bar);
    lines->setContentsMargins(12, 0, 12, 0);
    lines->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    lines->addLayout(row);

    const auto makeButton = [bar](const QString& title, const QString& image, const QString& name) {
        auto* button = new QPushButton(bar);
        button->setObjectName(name);
        button->setFixedSize(s_buttonWidth, s_buttonHeight);
        button->setIcon(historyIcon(image));
        button->setToolTip(title);
        button->setAccessibleName(title);
        // In a QDialog an auto-default button becomes the default one when it gets the focus;
        // switched off, Return stays with Done unless it is handled elsewhere.
        button->setAutoDefault(false);
        return button;
    };
    // Builds a two-part button whose halves share one member function: the first half calls it
    // with 0, the second with 1. The on...Segmented methods choose between the plain and the
    // special command by that number.
    const auto makeDouble = [this, bar](const QString& tip1, const QString& image1, const QString& tip2,
                                        const QString& image2, const QString& name, void (HistoryDialog::*action)(int)) {
        auto* box = HistoryDialogDoubleButton::createDoubleButtonWithToolTip(tip1, image1, tip2, image2, nullptr,
                                                                             nullptr, bar);
        box->setObjectName(name);
        box->setFixedSize(s_doubleWidth, s_doubleHeight);
        // The images of this window are ours; the box's own lookup only knows the shared ones.
        box->firstButton()->setIcon(historyIcon(image1));
        box->secondButton()->setIcon(historyIcon(image2));
        box->firstButton()->setAccessibleName(tip1);
        box->secondButton()->setAccessibleName(tip2);
        connect(box->firstButton(), &QToolButton::clicked, this, [this, action] { (this->*action)(0); });
        connect(box->secondButton(), &QToolButton::clicked, this, [this, action] { (this->*action)(1); });
        return box;
    };

    m_promoteButton = makeButton(QStringLiteral("Set to Latest"), QStringLiteral("Latest"), QStringLiteral("promoteButton"));
    connect(m_promoteButton, &QPushButton::clicked, this, [this] { onPromote(); });
    m_quickLookButton =
        makeButton(QStringLiteral("Quick Look"), QStringLiteral("quick-look"), QStringLiteral("quickLookButton"));
    connect(m_quickLookButton, &QPushButton::clicked, this, [this] { onQuicklook(); });
    m_compareButton = makeButton(QStringLiteral("Compare"), QStringLiteral("compare"), QStringLiteral("compareButton"));
    connect(m_compareButton, &QPushButton::clicked, this, [this] { onCompare(); });
    m_printSegmented = makeDouble(QStringLiteral("Print"), QStringLiteral("print"), QStringLiteral("Print Special"),
                                  QStringLiteral("print-special"), QStringLiteral("printSegmented"),
                                  &HistoryDialog::onPrintSegmented);
    m_downloadSegmented = makeDouble(QStringLiteral("Download"), QStringLiteral("download"),
                                     QStringLiteral("Download Special"), QStringLiteral("download-special"),
                                     QStringLiteral("downloadSegmented"), &HistoryDialog::onDownloadSegmented);
    m_attachSegmented = makeDouble(QStringLiteral("Attach"), QStringLiteral("attach"), QStringLiteral("Attach Special"),
                                   QStringLiteral("attach-special"), QStringLiteral("attachSegmented"),
                                   &HistoryDialog::onAttachSegmented);
    m_doneButton = new QPushButton(QStringLiteral("Done"), bar);
    m_doneButton->setObjectName(QStringLiteral("doneButton"));
    m_doneButton->setFixedHeight(s_buttonHeight);
    m_doneButton->setDefault(true);
    connect(m_doneButton, &QPushButton::clicked, this, [this] {
        NorvikLog(3, "HistoryDialog: onClose");
        close();
    });
    m_helpButton = new QToolButton(bar);
    m_helpButton->setObjectName(QStringLiteral("helpButton"));
    m_helpButton->setText(QStringLiteral("?"));
    m_helpButton->setToolTip(QStringLiteral("Help"));
    connect(m_helpButton, &QToolButton::clicked, this, [this] { onHelp(); });

    row->addWidget(m_promoteButton);
    row->addSpacing(s_gap);
    row->addWidget(m_quickLookButton);
    row->addSpacing(s_gap);
    row->addWidget(m_compareButton);
    row->addSpacing(s_gap);
    row->addWidget(m_printSegmented);
    row->addSpacing(s_gap);
    row->addWidget(m_downloadSegmented);
    row->addSpacing(s_gap);
    row->addWidget(m_attachSegmented);
    row->addStretch(1);
    // Done and Help sit in a widget of their own so that arrangeButtonBar can move them between
    // the lines as one item.
    m_barEnd = new QWidget(bar);
    auto* end = new QHBoxLayout(m_barEnd);
    end->setContentsMargins(0, 0, 0, 0);
    end->setSpacing(0);
    end->addSpacing(8);
    end->addWidget(m_doneButton);
    end->addSpacing(8);
    end->addWidget(m_helpButton);
    row->addWidget(m_barEnd);
    m_buttonBar = bar;
    m_buttonLines = lines;
    m_buttonRow = row;
    // Has to be measured now, while all buttons are in one row and none is hidden. The fixed parts
    // make 646: three buttons of 52, three doubles of 100, five gaps of 30, margins of 24 and two
    // spacings of 8; the widths of Done and Help come on top. At the window's minimum width of 650
    // the two would have 4 pixels left, so the bar wraps.
    m_oneLineWidth = lines->minimumSize().width();
    // Installed last, when the bar, its layouts and the measured width that arrangeButtonBar reads
    // are all set.
    bar->installEventFilter(this);
    for (QWidget* tabStop : {static_cast<QWidget*>(m_promoteButton), static_cast<QWidget*>(m_quickLookButton),
                             static_cast<QWidget*>(m_compareButton), static_cast<QWidget*>(m_doneButton)})
        tabStop->setFocusPolicy(Qt::StrongFocus);

    m_window->setWindowTitle(QStringLiteral("Versions - %1").arg(m_davDocument ? m_davDocument->baseName() : QString()));

    // Worked out once for the life of the window; updateButtons and the segmented handlers read
    // the stored answer.
    m_printSpecial = m_davClient && DavGuiAction_MakeSpecial::canStamp(*m_davClient, m_davDocument);
    updateButtons();
    // The registration is keyed by this object and captures it, so it has to be undone before the
    // dialog goes: windowWillClose does that, and the destructor as well for a window that was not
    // closed.
    if (m_davClient)
        m_davClient->registerForObjectChange(this, [this](const Platform::Notification& notification) {
            onObjectChange(notification.userInfo.value(GuiDavClient::davObjectKey()).value<GuiDavObjectPtr>());
        });
}

// Sorts by version name, descending (false). The key comes from the client's definition of that
// property, or is derived from the tag name when the client has no definition for it.
QList<SortDescriptor> HistoryDialog::sortDescriptors() const
{
    if (!m_davClient)
        return {};
    const QString tagName = QString::fromStdString(WebDAV::PropertyNames::VersionName);
    const OCPropertyDefPtr definition = m_davClient->propertyDefs().tagFromName(tagName);
    return {{definition ? definition->keyname() : OCPropertyDef::keynameForTagName(tagName), false}};
}

// The document's own version count, not the number of rows loaded in the list, so it can be above
// zero while the list is still empty.
int HistoryDialog::numberOfRows() const
{
    return m_davDocument ? m_davDocument->versionCount() : 0;
}

// Shows the window over `parent`, which may be null. `onEnd` is called once, from windowWillClose.
void HistoryDialog::beginWithWindow(QWidget* parent, OnEnd onEnd)
{
    NorvikLog(3, "HistoryDialog:beginWithWindow");
    m_onEndFunc = std::move(onEnd);
    m_parentWindow = parent;
    if (m_davClient && m_davDocument) {
        const QString local = m_davClient->localPathOfDavObject(m_davDocument);
        // Read once, at opening. A missing local file counts as not writable, so comparing a
        // single version with the working copy stays off until the window is opened again.
        m_writeableLocalDocument = QFileInfo(local).isWritable();
    }
    // Needed again after buildWindow because the compare button depends on
    // m_writeableLocalDocument.
    updateButtons();
    if (parent) {
        // Above the main window, and moved with it by the window manager.
        m_window->setParent(parent, Qt::Window);
        // Puts centre on centre. For a parent centred at (700, 450) and a window of 690 by 600,
        // whose own centre is (344, 299), the window moves to (356, 151).
        m_window->move(parent->geometry().center() - m_window->rect().center());
    }
    // The frame the user left the window with, kept under its autosave name as the platform does; without
    // one, the window centred over a small main window near an edge still opens whole on the screen, its
    // title bar within reach.
    Platform::UserDefaults* defaults = m_davClient ? m_davClient->services().userDefaults : nullptr;
    // A frame that was restored wins over the centring above; fitInto runs only when there is no
    // store or restoreFrame reports false.
    if (!defaults || !Gui::WindowPlacement::restoreFrame(m_window, defaults->dataValue(frameKey()), parent))
        Gui::WindowPlacement::fitInto(m_window,
                                      Gui::WindowPlacement::availableArea(parent ? parent : m_window.data()));
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

// Takes the same way as the title bar's button: the close event reaches eventFilter, which calls
// windowWillClose.
void HistoryDialog::close()
{
    if (m_window)
        m_window->close();
}

// A window narrower than the buttons (a small screen, a large scale) puts Done and Help on a line of their
// own: squeezed into one line, Done lay over the attach buttons.
void HistoryDialog::arrangeButtonBar()
{
    // The bar spans the window's full width, as the outer layout has no margins, so its width can
    // be compared directly with the measured one.
    const bool wrap = m_buttonBar->width() < m_oneLineWidth;
    // indexOf finds the end widget among the direct items of the vertical layout only when it is
    // on its own line. Equal values mean that the bar is already arranged as needed. Without this
    // return the height set below, which causes another resize event, would lead to the same work
    // again.
    if (wrap == (m_buttonLines->indexOf(m_barEnd) >= 0))
        return;
    if (wrap) {
        m_buttonRow->removeWidget(m_barEnd);
        m_buttonLines->addWidget(m_barEnd, 0, Qt::AlignRight);
    } else {
        m_buttonLines->removeWidget(m_barEnd);
        m_buttonRow->addWidget(m_barEnd);
    }
    m_buttonBar->setFixedHeight(wrap ? 2 * s_barHeight : s_barHeight);
}

// Watches the bar for resizes and the window for its close event, and passes both on to the base
// class, so the window still closes in the usual way.
bool HistoryDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_buttonBar && event->type() == QEvent::Resize)
        arrangeButtonBar();
    // Runs before the dialog handles the event itself. QDialog then rejects and emits finished,
    // which calls windowWillClose a second time without effect.
    if (watched == m_windowObject && event->type() == QEvent::Close)
        windowWillClose();
    return GuiActionController::eventFilter(watched, event);
}

// The one end of the window, reached from the close event, from finished (Escape) and from
// destroyed. It saves the frame, stops the change notices and tells the owner.
void HistoryDialog::windowWillClose()
{
    if (m_ended)
        return;
    // Set before anything else, since one closing can come through here more than once.
    m_ended = true;
    NorvikLog(3, "HistoryDialog: windowWillClose");
    // When the window is being destroyed, its QPointer is cleared before destroyed is emitted, so
    // m_window is null then and no frame is saved.
    if (Platform::UserDefaults* defaults = m_davClient ? m_davClient->services().userDefaults : nullptr;
        defaults && m_window)
        defaults->setValue(frameKey(), m_window->saveGeometry());
    if (m_davClient)
        m_davClient->unregisterForObjectChange(this);
    // Emptied before the call, so the owner is told once and the callback's captures are released.
    // It comes last, when the frame is saved and the registration undone.
    if (m_onEndFunc)
        std::exchange(m_onEndFunc, {})(*this);
}

void HistoryDialog::onObjectChange(const GuiDavObjectPtr& object)
{
    if (object && m_viewPaneController)
        m_viewPaneController->onDavObjectChanged(object);
}

// Derives every button's state from the number of selected rows. With nothing selected, the
// command buttons are off. With two versions, Quick Look and Compare are on, and Print too if its
// command can run, while Set to Latest, Download and Attach wait for a single one. Call it after
// any change to what it reads.
void HistoryDialog::updateButtons()
{
    const int n = numberOfSelectedRows();
    const bool canDownload = PreferenceController::canDownload();
    m_downloadSegmented->setVisible(canDownload);
    m_downloadSegmented->setEnabledFirst(canDownload && n == 1);
    // Needs an older version to go back to, hence more than one, and a document that nobody has
    // checked out, because the sequence begins with its own check-out.
    m_promoteButton->setEnabled(n == 1 && numberOfRows() > 1 && m_davDocument && !m_davDocument->isCheckedOut());
    // The button stays in its place without a comparer, so that the buttons never move under the pointer;
    // pressed, it says what is missing.
    m_compareButton->setEnabled(n == 2 || (n == 1 && m_writeableLocalDocument));
    m_quickLookButton->setEnabled(n >= 1);
    // The mail command is off without mail automation: the button follows it rather than take a click that
    // does nothing.
    m_attachSegmented->setEnabledFirst(n == 1 && GuiAction_createEmail::createWithController(this)->can());
    // While a print run goes on the button waits, as the menu item does.
    m_printSegmented->setEnabledFirst(n >= 1 && GuiAction_print::createWithController(this)->can());
    // The special halves need exactly one version and a document that can be stamped; download and
    // mail add their own conditions.
    const bool special = m_printSpecial && n == 1;
    m_printSegmented->setEnabledSecond(special);
    m_downloadSegmented->setEnabledSecond(special && canDownload);
    m_attachSegmented->setEnabledSecond(special && PreferenceController::mailAutomationSupported());
}

// Called by commands when they start and end, as GuiAction_print does around a run, so that the
// Print button goes off and comes back without a change of selection.
void HistoryDialog::validateToolbar()
{
    updateButtons();
    // Its commands' ends are told to this window now: the main window's toolbar follows them too.
    if (auto* main = dynamic_cast<SidebarNavigationDelegate*>(m_parentWindow.data()))
        main->validateToolbar();
}

// The version list calls this when its selection changes; the buttons and the Quick Look panel
// both follow.
void HistoryDialog::onSelectContentObjects(const QList<GuiDavObjectPtr>& objects)
{
    updateButtons();
    if (m_qlController)
        m_qlController->setSelectedObjects(objects, m_davClient);
}

// The selection the commands work on, since they get this dialog as their controller. Empty when
// there is no list.
QList<GuiDavObjectPtr> HistoryDialog::selectedObjects() const
{
    return m_viewPaneController ? m_viewPaneController->selectedObjects() : QList<GuiDavObjectPtr>();
}

GuiDavObjectPtr HistoryDialog::singleSelectedObjectOnly() const
{
    return m_viewPaneController ? m_viewPaneController->singleSelectedObjectOnly() : nullptr;
}

GuiDavObjectPtr HistoryDialog::singleObjectOrContainer() const
{
    return m_viewPaneController ? m_viewPaneController->singleObjectOrContainer() : nullptr;
}

void HistoryDialog::forceRefresh()
{
    if (m_viewPaneController)
        m_viewPaneController->forceRefresh();
}

void HistoryDialog::expandFolder(const GuiDavFolderPtr& folder)
{
    if (m_viewPaneController)
        m_viewPaneController->expandFolder(folder);
}

void HistoryDialog::selectDavObject(const GuiDavObjectPtr& object)
{
    if (m_viewPaneController)
        m_viewPaneController->selectDavObject(object);
}

void HistoryDialog::showDavObject(const GuiDavObjectPtr& object)
{
    if (m_viewPaneController)
        m_viewPaneController->showDavObject(object);
}

// Starts Set to Latest with the first selected version and prepares the list to jump to the new
// one when it appears.
void HistoryDialog::onPromote()
{
    NorvikLog(3, "HistoryDialog: onPromote");
    const QList<GuiDavObjectPtr> selection = selectedObjects();
    if (!m_davClient || !m_davDocument || selection.isEmpty())
        return;
    const GuiDavObjectPtr version = selection.first();
    const QString folder = m_davClient->localFolderOfDavObject(version);
    auto& rows = m_viewPaneController->rows();
    // The top row before the run. revealNewestVersion waits until another object is there, which
    // is how it knows that the list has been reloaded.
    m_topBeforePromote = rows.davObjectForIndex(rows.index(0, 0));
    // Turns off a reveal still pending from an earlier run, so that reloads during the steps do
    // not move the selection.
    m_revealNewest = false;
    QPointer<HistoryDialog> self(this);
    // m_promoteFinished is copied into the callback so that it is told the number of steps even
    // when the dialog has gone; `self` guards the part that needs the dialog.
    auto finished = [self, told = m_promoteFinished](int steps) {
        if (self && steps == 3) {
            self->m_revealNewest = true;
            // Called directly in case the list was reloaded before the sequence ended. If it was
            // not, the model signals connected in buildWindow call it later.
            self->revealNewestVersion();
        }
        if (told)
            told(steps);
    };
    auto sequence = std::make_shared<PromoteSequence>(*m_davClient, m_davDocument, version, folder,
                                                      borrowedProgressWindow(this), m_parentWindow.data(),
                                                      window(), std::move(finished));
    // The local pointer may go after this, because the sequence is held by its own processor
    // callbacks.
    sequence->start();
    updateButtons();
}

// Selects and scrolls to the version a promotion has made. It may be called on every model change:
// it acts once, when a reveal is pending and the top row has changed.
void HistoryDialog::revealNewestVersion()
{
    if (!m_revealNewest || !m_viewPaneController)
        return;
    auto& rows = m_viewPaneController->rows();
    const GuiDavObjectPtr top = rows.davObjectForIndex(rows.index(0, 0));
    // An empty list or the old top row means that the reload is still to come; the flag stays set
    // for the next signal.
    if (!top || top == m_topBeforePromote)
        return;
    // Cleared before the selection is posted, so several signals from one reload post it once.
    m_revealNewest = false;
    m_topBeforePromote.reset();
    // The list keeps the old version's row, far down, and its place: the version just made is at the top.
    // After the reload that brought it, which puts the old selection back when it ends.
    QTimer::singleShot(0, this, [this, top] {
        if (!m_viewPaneController)
            return;
        // Looked up when the timer fires and not before, since rows may have moved or gone in
        // between.
        const QModelIndex row = m_viewPaneController->rows().indexForDavObject(top);
        if (!row.isValid())
            return;
        QAbstractItemView* list = m_viewPaneController->contentPane();
        list->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        list->scrollTo(row);
        updateButtons();
    });
}

void HistoryDialog::onQuicklook()
{
    NorvikLog(3, "HistoryDialog: onQuicklook");
    if (m_qlController) {
        // The main window's list may have handed its rows over since this window's selection did.
        if (m_davClient)
            m_qlController->setSelectedObjects(selectedObjects(), m_davClient);
        m_qlController->toggle();
    }
    updateButtons();
}

// `tag` is 0 for the plain half and 1 for the special one; another value, or a document that
// cannot be stamped, gives no command and does nothing.
void HistoryDialog::onPrintSegmented(int tag)
{
    std::shared_ptr<GuiAction> command;
    if (tag == 0)
        command = GuiAction_print::createWithController(this);
    else if (tag == 1 && m_printSpecial)
        command = GuiAction_printSpecial::createWithController(this);
    // can() is asked again, as the state may have changed since the buttons were last updated. The
    // pointer here is local; GuiAction_print keeps itself alive through its run.
    if (command && command->can())
        command->invoke();
}

// Works like onPrintSegmented, with the mail commands.
void HistoryDialog::onAttachSegmented(int tag)
{
    std::shared_ptr<GuiAction> command;
    if (tag == 0)
        command = GuiAction_createEmail::createWithController(this);
    else if (tag == 1 && m_printSpecial)
        command = GuiAction_createEmailSpecial::createWithController(this);
    if (command && command->can())
        command->invoke();
}

// The plain half downloads the selection directly through startView, the special half goes through
// a command of its own.
void HistoryDialog::onDownloadSegmented(int tag)
{
    if (tag == 0) {
        NorvikLog(3, "HistoryDialog: onDownload");
        startView(selectedObjects());
    } else if (tag == 1) {
        NorvikLog(3, "HistoryDialog: onDownloadSpecial");
        auto command = DavGuiAction_DownloadSpecial::createWithController(this);
        if (command->can())
            command->invoke();
    }
    updateButtons();
}

// Downloads the versions and shows the result in a dialog at the end. Does nothing without a
// client or with an empty list.
void HistoryDialog::startView(const QList<GuiDavObjectPtr>& versions)
{
    NorvikLog(3, "StartView: {} objects", versions.size());
    if (!m_davClient || versions.isEmpty())
        return;
    PreferenceController::setApplyToAllSetting(0);
    NorvikLog(3, "Getting {} to {}", versions.first()->displayName().toStdString(),
              m_davClient->viewPathOfDavObject(versions.first()).toStdString());
    auto processor = ViewObjectProcessor::createWithClient(*m_davClient);
    processor->setMainWindow(m_window);
    processor->setProgressWindow(borrowedProgressWindow(this), false);
    QPointer<HistoryDialog> guard(this);
    // The block holds the dialog by a guard and the versions by copy, so a download that ends
    // after the window has gone shows nothing and touches no member.
    processor->setOnCompleteBlock([guard, versions](TaskProcessor& done) {
        NorvikLog(3, "onTaskComplete");
        // The cast holds because the block is set on the ViewObjectProcessor created just above.
        auto& view = static_cast<ViewObjectProcessor&>(done);
        if (!guard)
            return;
        if (view.isComplete() && !view.dlPaths().isEmpty())
            DownloadCompletedDialog::run(guard->m_window, guard->m_davClient, versions, view.dlPaths(),
                                         view.verbPastTense());
        guard->m_processor.reset();
    });
    // Stored before the start: a completion that comes during the start call would otherwise clear
    // the member first and have it set again afterwards.
    m_processor = processor;
    // Each version to its own folder beside the compare copies: the document's folder holds the working copy.
    if (!processor->startWithObjects(versions, QString(), DavGuiAction::localized("Download Version")))
        m_processor.reset();
}

// Puts the second selected version first. When the selection comes newest first, V5 and V3 give
// V3, V5, so the compare runs from old to new. Of more than two the first two are taken; a single
// version is returned alone, and onCompare3 adds the working copy.
QList<GuiDavObjectPtr> HistoryDialog::comparePair() const
{
    const QList<GuiDavObjectPtr> selection = selectedObjects();
    if (selection.size() >= 2)
        return {selection.at(1), selection.at(0)};
    return selection;
}

QString HistoryDialog::cachePathOf(const GuiDavObjectPtr& version) const
{
    // The cache holds decoded names: a second decoding fails on "%" and climbs out on "%2F..".
    return m_davClient ? m_davClient->cachePathOfDavObject(version) : QString();
}

// Makes sure that the version is in the cache, then calls `next`. A readable cached file leads to
// an immediate call, before this method returns; otherwise the call comes from the download's
// completion block. After an error or a cancel `next` is not called, and the chain ends there.
void HistoryDialog::fetchThen(const GuiDavObjectPtr& version, std::function<void()> next)
{
    const QString path = cachePathOf(version);
    if (QFileInfo(path).isReadable())
        return next();
    // The download goes to the folder of the cache path, so the later steps find the file under
    // cachePathOf again.
    const QString folder = QFileInfo(path).absolutePath();
    NorvikLog(3, "Getting {} to {}", version->displayName().toStdString(), folder.toStdString());
    auto processor = ViewObjectProcessor::createWithClient(*m_davClient);
    processor->setMainWindow(m_window);
    processor->setProgressWindow(borrowedProgressWindow(this), false);
    QPointer<HistoryDialog> guard(this);
    processor->setOnCompleteBlock([guard, next](TaskProcessor& done) {
        const bool ok = done.isComplete() && !done.hadError() && !done.wasCancelled();
        if (!guard)
            return;
        // Let go before `next`, which may call fetchThen for the second version and store a new
        // processor here; a reset afterwards would drop that one.
        guard->m_processor.reset();
        if (ok)
            next();
    });
    m_processor = processor;
    if (!processor->startWithObjects({version}, folder, DavGuiAction::localized("Force Download Version")))
        m_processor.reset();
}

// An empty answer from canBeCompareTarget counts as yes. The test uses the document's local path,
// also when two versions are compared.
bool HistoryDialog::compareIsPossible() const
{
    return m_davClient && m_davDocument &&
           CompareScripter::canBeCompareTarget(m_davClient->localPathOfDavObject(m_davDocument)).isEmpty();
}

// First of three stages: checks that a compare can run and fetches the first file. onCompare2
// fetches the second if there is one, and onCompare3 starts the comparer.
void HistoryDialog::onCompare()
{
    const QList<GuiDavObjectPtr> pair = comparePair();
    if (!m_davClient || pair.isEmpty())
        return;
    if (!compareIsPossible()) {
        CommandSupport::ask(m_davClient->services(), QStringLiteral("Compare"),
                            CompareScripter::whyNoComparer(m_davClient->localPathOfDavObject(m_davDocument)),
                            {QStringLiteral("OK")}, QStringLiteral("noComparerAlert"));
        return;
    }
    // Only a compare with the working copy asks, because only there does the user's own document
    // get replaced by a copy in the compare. The copying itself happens in onCompare3, for every
    // path of at least s_longPath characters.
    if (pair.size() == 1 && m_davClient->localPathOfDavObject(m_davDocument).size() >= s_longPath) {
        const Platform::AlertAnswer answer = CommandSupport::ask(
            m_davClient->services(), QStringLiteral("Word Compare Restriction.."),
            QStringLiteral("You cannot compare with this document directly the path is too complex."),
            {QStringLiteral("Compare With Copy"), QStringLiteral("Cancel")}, QStringLiteral("compareLongPathAlert"));
        // Answer 0 is the first button, "Compare With Copy"; any other answer gives up.
        if (answer.button != 0)
            return;
    }
    QPointer<HistoryDialog> guard(this);
    fetchThen(pair.first(), [guard] {
        if (guard)
            guard->onCompare2();
    });
    updateButtons();
}

void HistoryDialog::onCompare2()
{
    NorvikLog(3, "onCompare2");
    const QList<GuiDavObjectPtr> pair = comparePair();
    // A single version is compared with the working copy, which is on disk already, so there is
    // nothing more to fetch.
    if (pair.size() < 2)
        return onCompare3();
    QPointer<HistoryDialog> guard(this);
    fetchThen(pair.at(1), [guard] {
        if (guard)
            guard->onCompare3();
    });
}

void HistoryDialog::onCompare3()
{
    const QList<GuiDavObjectPtr> pair = comparePair();
    if (!m_davClient || pair.isEmpty())
        return;
    // Gives an empty id for an object that is not a version.
    const auto versionID = [](const GuiDavObjectPtr& object) {
        const GuiDavVersionPtr version = object->asVersion();
        return version ? version->versionID() : QString();
    };
    // The label handed to the comparer: "V3" for version 3 against the working copy, "V3 to V5"
    // for versions 3 and 5.
    QString author = QStringLiteral("V%1").arg(versionID(pair.first()));
    QString file1 = cachePathOf(pair.first());
    QString file2;
    if (pair.size() == 1) {
        file2 = m_davClient->localPathOfDavObject(m_davDocument);
    } else {
        file2 = cachePathOf(pair.at(1));
        author = QStringLiteral("%1 to V%2").arg(author, versionID(pair.at(1)));
    }
    // Long paths go through copies in a private folder of this compare, removed once the tool has exited.
    QString temporary;
    // Returns the path unchanged when it is shorter than s_longPath, otherwise the path of a copy,
    // or an empty string when the copy failed. The temporary folder is made on first need and
    // shared by both files.
    const auto copied = [&temporary](const QString& file, const QString& slot) -> QString {
        if (file.size() < s_longPath)
            return file;
        if (temporary.isEmpty())
            temporary = OCUtils::uniqueTemporaryFolderURL().toLocalFile();
        if (temporary.isEmpty())
            return {};
        // Each file gets a subfolder, "1" or "2", so two versions with the same file name do not
        // collide and the copies keep their names.
        const QString folder = QDir(temporary).filePath(slot);
        QDir().mkpath(folder);
        const QString target = QDir(folder).filePath(QFileInfo(file).fileName());
        NorvikLog(3, "copy {} => {}", file.toStdString(), target.toStdString());
        return QFile::copy(file, target) ? target : QString();
    };
    file1 = copied(file1, QStringLiteral("1"));
    file2 = copied(file2, QStringLiteral("2"));
    if (file1.isEmpty() || file2.isEmpty()) {
        // One file may have been copied before the other failed, so the folder is removed here
        // too; the comparer's callback will not run.
        if (!temporary.isEmpty())
            QDir(temporary).removeRecursively();
        CommandSupport::ask(m_davClient->services(), QStringLiteral("Compare"),
                            QStringLiteral("Unable to make a private copy for the compare."), {QStringLiteral("OK")},
                            QStringLiteral("compareTempFolderAlert"));
        return;
    }
    NorvikLog(3, "HistoryDialog: onCompare");
    // The callback holds the folder's path by value and uses no member, so the copies are cleaned
    // up even if the window was closed meanwhile. With two short paths no folder was made and it
    // does nothing.
    CompareScripter::compareFile1(m_davClient->services(), file1, file2, author, [temporary](bool) {
        if (!temporary.isEmpty())
            QDir(temporary).removeRecursively();
    });
}

void HistoryDialog::onHelp()
{
    updateButtons();
    // The page name is given with its length, so it does not have to end in a null character.
    if (m_davClient)
        GotoHelpPage::withPath(m_davClient->services(), QString::fromUtf8(GotoHelpPage::VersionHistory.data(),
                                                                          GotoHelpPage::VersionHistory.size()),
                               QString());
}

} // namespace VelLox::App
