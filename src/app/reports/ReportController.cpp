/*
 * Drives one report window: it finds and reads a report definition, collects the parameter values,
 * runs the query and shows the answer in a table. setFolderPath and setOverride come before
 * setServer, which reads the definition with their values; showWindow then runs the report or
 * opens the parameter panel. onRun starts a task whose outcome arrives in onDataReturned or
 * onError. The answer is parsed on a worker and installed on the main thread, unless
 * m_buildGeneration has moved on meanwhile. Column widths and window size are saved when a run
 * starts, a drill-in opens or the window closes.
 */
#include "app/reports/ReportController.h"

#include "app/reports/ReportColumnWidths.h"
#include "app/reports/ReportHost.h"
#include "app/reports/ReportRunChecks.h"
#include "app/reports/RunReportMonitor.h"
#include "davclient/client/DavClientException.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/RunReportTask.h"
#include "davlib/Extension.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/GuiDavVersion.h"
#include "guilib/model/OCPropertyDef.h"
#include "guilib/model/StatusImageCache.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/quicklook/QuickLookController.h"
#include "guilib/tags/DateExpressionParser.h"
#include "guilib/tags/TagChoices.h"
#include "guilib/widgets/DatePickerWithPopup.h"
#include "guilib/widgets/ExpansionToolTip.h"
#include "guilib/widgets/ScrollablePopoverViewController.h"
#include "guilib/widgets/SortIndicatorHeader.h"
#include "guilib/widgets/WindowPlacement.h"
#include "guilib/tags/TagValueRange.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"
#include "platform/Pasteboard.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace VelLox::App {

namespace {

using namespace std::chrono_literals;

constexpr int s_sizeHeightAdjustment = 22;
// Divider places in pixels for unfolding the description: from 25 in steps of 20 it reaches 265
// after twelve ticks, which at 200 ms each take 2.4 seconds.
constexpr int s_slideStart = 25;
constexpr int s_slideStep = 20;
constexpr int s_slideEnd = 265;
constexpr auto s_slidePause = 200ms;
// How long a brief status text stands before the row count comes back.
constexpr auto s_statusPause = 1000ms;
// A selection of more rows than this yields no objects at all, not the first ten.
constexpr int s_mostQuickLookRows = 10;
// The room the divider leaves on the left and, in the next constant, on the right: in a splitter
// 1000 wide it can be dragged between 25 and 700.
constexpr int s_dividerMargin = 25;
constexpr int s_dividerRightMargin = 300;
const QString s_reportsFolder = QStringLiteral("VelLoxConfig/Reports");
// Tag names that begin with this are the ones offered for user tag parameters. It also tells a tag
// name from a display name in a parameter's value.
const QString s_userTagPrefix = QStringLiteral("RAZEZE:/");

// The description beside the table. Folded to its strip it shows nothing rather than a column of
// broken words; its tool tip holds it whole.
class DescriptionLabel : public QLabel
{
public:
    using QLabel::QLabel;

    // The whole text is kept in m_text, because the label's own text is empty while the pane is
    // too narrow; showFitting restores it from there.
    void setDescription(const QString& text)
    {
        m_text = text;
        setToolTip(text);
        showFitting();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        showFitting();
    }

private:
    static constexpr int s_fewestShownLetters = 8;

    // Shows either the whole text or nothing, by whether eight letters of average width fit in a
    // line. Both setDescription and each resize come through here.
    void showFitting()
    {
        // The label's margin lies inside contentsRect, so it is taken off once for each side.
        const int room = contentsRect().width() - 2 * margin();
        const QString shown =
            room >= fontMetrics().averageCharWidth() * s_fewestShownLetters ? m_text : QString();
        // Set only on a change: setText asks for a new layout, and a layout can resize the label
        // and lead back here.
        if (text() != shown)
            setText(shown);
    }

    QString m_text;
};

// Cells of typed columns and of the path column are cut in the middle, where a path's least telling part
// is; a cut cell shows its whole text as a tool tip.
class ReportCellDelegate : public QStyledItemDelegate
{
public:
    ReportCellDelegate(const ReportTableModel* model, QObject* parent)
        : QStyledItemDelegate(parent), m_model(model)
    {
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        // A cell with a tool tip of its own (the drill-in button) keeps it.
        if (!event || event->type() != QEvent::ToolTip || !index.isValid() ||
            index.data(Qt::ToolTipRole).isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        // The helper gets the option as initStyleOption below fills it, with the cell's text and
        // elide mode, so it judges the cell as it is painted.
        QStyleOptionViewItem shown = option;
        initStyleOption(&shown, index);
        return Gui::showExpansionToolTip(event, view, shown);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Keeps column() from being asked for a column the model does not have.
        if (index.column() >= m_model->columnCount())
            return;
        const ReportColumn& column = m_model->column(index.column());
        if (column.elideMiddle || column.identifier == m_model->table().pathColumnId)
            option->textElideMode = Qt::ElideMiddle;
    }

private:
    // Borrowed, not owned.
    const ReportTableModel* m_model;
};

// Escapes a path for use in a URL but leaves its slashes: "a b/c" becomes "a%20b/c".
QString percentEncodedPath(const QString& path)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(path, "/"));
}

} // namespace

// One size for all report windows of the process, empty until the first is built. The constructor
// fills it and saveWidths replaces it, so a new window opens at the size last saved.
std::optional<QSize>& ReportController::rememberedSize()
{
    static std::optional<QSize> size;
    return size;
}

// Builds the window but neither loads a report nor shows anything; setServer and showWindow do
// that.
ReportController::ReportController(const Platform::Services& services, Gui::GuiDavClient* connection,
                                   ReportHost* controller, QWidget* parent)
    : QWidget(parent, Qt::Window), m_services(services), m_connection(connection), m_controller(controller)
{
    setObjectName(QStringLiteral("reportWindow"));
    // Closing only hides the window. The object stays with its holder, as m_drillinReport does
    // with the report that opened it, and is deleted there.
    setAttribute(Qt::WA_DeleteOnClose, false);
    buildWindow();
    if (!rememberedSize()) {
        const QVariantMap widths = ReportColumnWidths::read(m_services.userDefaults);
        auto size = ReportColumnWidths::sizeEntry(widths);
        // A missing size entry is normal and passes quietly. One that is there but does not parse
        // is logged, and in both cases the default of 1000 by 800 is taken.
        if (!size && widths.contains(ReportColumnWidths::s_sizeKey))
            NorvikLog(9, "Unexpected ReportColumnWidths value: {}",
                      widths.value(ReportColumnWidths::s_sizeKey).toString());
        rememberedSize() = size.value_or(ReportColumnWidths::s_defaultSize);
    }
    resize(*rememberedSize());
}

ReportController::~ReportController()
{
    NorvikLog(3, "ReportController: dealloc");
    // Closed first, as its own close button would: that keeps its column widths and size.
    if (m_drillinReport) {
        m_drillinReport->closeReport();
        delete m_drillinReport.data();
    }
}

Gui::GuiDavClient* ReportController::connection() const
{
    return m_connection;
}

// Lays out the window from top to bottom: parameter button and heading, path bar, the splitter
// with description and table, then status and buttons. The path bar stays hidden until setPathBar
// fills it.
void ReportController::buildWindow()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_showParameters = new QToolButton(this);
    m_showParameters->setObjectName(QStringLiteral("showParameters"));
    m_showParameters->setText(tr("Parameters"));
    m_showParameters->setToolTip(tr("Show the report's parameters"));
    connect(m_showParameters, &QToolButton::clicked, this, [this] { onShowParameters(); });
    m_pathBar = new QWidget(this);
    m_pathBar->setObjectName(QStringLiteral("pathBar"));
    auto* pathLayout = new QHBoxLayout(m_pathBar);
    pathLayout->setContentsMargins(0, 0, 0, 0);
    m_pathBar->hide();
    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("reportHeader"));
    m_header->setTextFormat(Qt::PlainText);
    m_header->setWordWrap(true);
    QFont bold = m_header->font();
    bold.setBold(true);
    m_header->setFont(bold);
    top->addWidget(m_showParameters);
    top->addWidget(m_header, 1);
    layout->addLayout(top);
    layout->addWidget(m_pathBar);

    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setObjectName(QStringLiteral("parameterSplit"));
    m_info = new DescriptionLabel(m_split);
    m_info->setObjectName(QStringLiteral("reportInfo"));
    m_info->setWordWrap(true);
    // The strip may fold to the divider's smallest place; the words never hold it open.
    m_info->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_info->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_info->setTextFormat(Qt::PlainText);
    m_info->setMargin(6);
    m_table = new Gui::ContentTableView(m_split);
    m_table->setQuickLookTarget([this] { onQuicklook(); });
    m_table->setObjectName(QStringLiteral("reportTable"));
    m_table->setModel(&m_model);
    m_table->setItemDelegate(new ReportCellDelegate(&m_model, m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* header = new Gui::SortIndicatorHeader(Qt::Horizontal, m_table);
    header->setSectionsClickable(true);
    header->setHighlightSections(true);
    m_table->setHorizontalHeader(header);
    m_table->setSortingEnabled(true);
    m_table->verticalHeader()->hide();
    // One fixed height for the rows spares the view from measuring each row of a large answer.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(ReportTableModel::s_rowHeight);
    // Zero lets a section shrink to nothing; chooseStretchColumn passes over columns of that
    // width.
    m_table->horizontalHeader()->setMinimumSectionSize(0);
    // fitColumns does the stretching and may pick another column than the last, so Qt's own
    // stretching has to stay out of it.
    m_table->horizontalHeader()->setStretchLastSection(false);
    // A wider window widens the stretching column; a column the user drags gives or takes its room.
    m_table->viewport()->installEventFilter(this);
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int index, int, int size) {
                // m_fitting is set while fitColumns resizes. Without this test its own change
                // would be taken for the user's, and the lent width would become m_stretchBase.
                if (m_fitting || m_stretchColumn < 0)
                    return;
                if (index == m_stretchColumn)
                    m_stretchBase = size;
                else
                    fitColumns();
            });
    m_table->setWordWrap(false);
    // Tab goes on to the buttons; the arrows move in the table.
    m_table->setTabKeyNavigation(false);
    connect(m_table, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { onDoubleClick(index); });
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex& index) {
        // A click passes its own row on, so what is opened does not depend on the selection.
        if (index.isValid() && m_model.column(index.column()).role == ReportColumnRole::DrillIn)
            drillIn(index.row());
    });
    // Connected after setModel, because that call gives the view a new selection model and a
    // connection to the earlier one would stay silent.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_controller && m_controller->quickLookController() && m_connection)
            // Every click and arrow key comes here: the rows the cache does not know yet are left out
            // rather than asked about.
            m_controller->quickLookController()->setSelectedObjects(knownSelectedObjects(), m_connection);
    });
    m_split->addWidget(m_info);
    m_split->addWidget(m_table);
    // Index 1 is the table: it takes the room a wider window gives, and the description keeps its
    // width.
    m_split->setStretchFactor(1, 1);
    // Starts folded at the place the slide begins from, in step with the unchecked button and its
    // right arrow.
    m_split->setSizes({s_slideStart, 1000});
    layout->addWidget(m_split, 1);

    auto* bottom = new QHBoxLayout;
    m_hideShow = new QToolButton(this);
    m_hideShow->setObjectName(QStringLiteral("hideShow"));
    m_hideShow->setCheckable(true);
    m_hideShow->setArrowType(Qt::RightArrow);
    m_hideShow->setToolTip(tr("Show or hide the report's description"));
    connect(m_hideShow, &QToolButton::clicked, this, [this] { onHideShow(); });
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusText"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    // Equal ends make a busy bar without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(120);
    m_progress->hide();
    // Named for what it does: the table goes to the clipboard as tab-separated text, not to a CSV file.
    m_csv = new QPushButton(tr("Copy Table"), this);
    m_csv->setObjectName(QStringLiteral("csvButton"));
    m_csv->setToolTip(
        tr("Copy the table to the clipboard as tab-separated text, to paste into a spreadsheet"));
    // Off until there is a table; setRunning switches it by m_hasTable.
    m_csv->setEnabled(false);
    connect(m_csv, &QPushButton::clicked, this, [this] { onCSV(); });
    // Made in the order they stand, which is the order Tab takes them in.
    m_close = new QPushButton(tr("Close"), this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    connect(m_close, &QPushButton::clicked, this, [this] { closeReport(); });
    m_run = new QPushButton(tr("Run"), this);
    m_run->setObjectName(QStringLiteral("runButton"));
    m_run->setDefault(true);
    connect(m_run, &QPushButton::clicked, this, [this] { onRun(); });
    bottom->addWidget(m_hideShow);
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_progress);
    bottom->addWidget(m_csv);
    bottom->addWidget(m_close);
    bottom->addWidget(m_run);
    layout->addLayout(bottom);

    m_slide = new QTimer(this);
    m_slide->setInterval(s_slidePause);
    // Each tick moves the divider one step and gives the table the rest. The arrow turns only when
    // the description is fully out.
    connect(m_slide, &QTimer::timeout, this, [this] {
        m_slidePosition += s_slideStep;
        m_split->setSizes({m_slidePosition, std::max(0, m_split->width() - m_slidePosition)});
        if (m_slidePosition >= s_slideEnd) {
            m_slide->stop();
            m_hideShow->setArrowType(Qt::LeftArrow);
        }
    });
    // Qt sends this signal for a dragged handle and not for setSizes, so putting the divider back
    // here does not call the handler again.
    connect(m_split, &QSplitter::splitterMoved, this, [this](int position, int) {
        const int lowest = s_dividerMargin;
        // In a splitter narrower than 325 the upper limit would fall below the lower one, which
        // std::clamp does not allow; both are then 25.
        const int highest = std::max(lowest, m_split->width() - s_dividerRightMargin);
        if (position < lowest || position > highest) {
            const int kept = std::clamp(position, lowest, highest);
            m_split->setSizes({kept, std::max(0, m_split->width() - kept)});
        }
    });
    setWindowTitle(tr("Report"));
}

// An absent value leaves the present one alone, while an empty text replaces it. Both values go
// into the report context and the title in setServer, so they have to be set before it.
void ReportController::setFolderPath(const std::optional<QString>& folderPath,
                                     const std::optional<QString>& documentName)
{
    if (folderPath)
        m_folderPath = *folderPath;
    if (documentName)
        m_fileName = *documentName;
}

// Keeps a value for a parameter by its id until setServer hands all of them to the definition. An
// absent value takes an earlier override away, and an override set after setServer does not reach
// the definition already read.
void ReportController::setOverride(const std::optional<QString>& value, const QString& parameterId)
{
    if (value)
        m_overrides.insert(parameterId, *value);
    else
        m_overrides.remove(parameterId);
}

// The folder below the connection's local path from which setServer opens the definition and
// installAnswer takes the images. Empty without a connection.
QString ReportController::reportsFolderPath() const
{
    return m_connection ? QDir(m_connection->localPath().toLocalFile()).filePath(s_reportsFolder) : QString();
}

// Gathers the report files below a folder by recursion, as paths relative to where the walk began:
// inside "Sales", the folder "Yearly" is walked with the path "Sales/Yearly". Subfolders come
// before the folder's own files, and an object that is no folder adds nothing.
void ReportController::getChildren(QStringList& files, const Gui::GuiDavObjectPtr& object,
                                   const QString& path)
{
    const auto folder = std::dynamic_pointer_cast<Gui::GuiDavFolder>(object);
    if (!folder)
        return;
    for (const auto& child : folder->folders()) {
        const QString name = child->baseName();
        // Passes over such a folder in any letter case, together with all that lies below it.
        if (name.toLower().startsWith(QStringLiteral("protected")))
            continue;
        // A stale folder is re-read as a queued job; the wait serves events meanwhile.
        if (child->davFolder()->needsChildUpdate(s_listingRefreshAge)) {
            m_connection->requestChildUpdate(child);
            // The flag is a member so that getReportsFiles learns of a wait that failed deep in
            // the recursion and does not keep the partial list.
            if (!m_connection->nonBlockingWaitAllWithWarnAfter(0))
                m_listingStopped = true;
        }
        if (m_listingStopped)
            return;
        getChildren(files, child, path.isEmpty() ? name : path + QLatin1Char('/') + name);
    }
    for (const auto& document : folder->documents()) {
        const QString name = document->baseName();
        // Only the comparison ignores the letter case. The list keeps the name as it is spelled,
        // which setServer needs to open the file.
        if (name.toLower().endsWith(ReportDefinition::s_suffix))
            files << (path.isEmpty() ? name : path + QLatin1Char('/') + name);
    }
}

// Lists the report files once and answers from m_children after that. The count of stopped waits
// is taken first, so that stoppedWaitingSince speaks of waits given up during this listing and not
// of earlier ones.
QStringList ReportController::getReportsFiles()
{
    if (m_children)
        return *m_children;
    QStringList files;
    const int stops = m_connection ? m_connection->stoppedWaits() : 0;
    m_listingStopped = false;
    if (m_connection) {
        const auto folder =
            m_connection->davObjectFromUrl(QString::fromStdString(Extension::getReportsFolderUrl().str()));
        if (const auto reports = std::dynamic_pointer_cast<Gui::GuiDavFolder>(folder)) {
            if (reports->davFolder()->needsChildUpdate(s_listingRefreshAge)) {
                m_connection->requestChildUpdate(reports);
                m_connection->nonBlockingWaitAllWithWarnAfter(0);
            }
            // Once the wait for the top folder was given up, its subfolders are not asked for
            // either.
            if (!m_connection->stoppedWaitingSince(stops))
                getChildren(files, reports, QString());
        }
    }
    // A listing given up is not kept: the next one reads the folders again.
    m_listingStopped = m_listingStopped || (m_connection && m_connection->stoppedWaitingSince(stops));
    if (m_listingStopped)
        return sortReportFiles(files);
    // An empty list is kept too, whether there was no connection or no reports folder.
    m_children = sortReportFiles(files);
    return *m_children;
}

// Finds the report by name, reads its definition and fills title, path bar and description from
// it. Throws ReportNotFoundException when the report is not listed or its file cannot be opened or
// parsed, so a caller must be ready for that before showWindow.
void ReportController::setServer(const QString& serverName, const QString& reportName, const QString& nonce)
{
    m_serverName = serverName;
    m_nonce = nonce;
    const auto found = findReportInFiles(getReportsFiles(), reportName);
    // A name missing from a listing that was broken off does not show that the report is missing,
    // so this case has a message of its own and is tested first.
    if (!found && m_listingStopped)
        throw ReportNotFoundException(
            QStringLiteral("You stopped waiting for the server: the reports folder was not read, so the report "
                           "'%1' was not found.")
                .arg(reportName));
    if (!found)
        throw ReportNotFoundException(QStringLiteral("The report '%1' cannot be found").arg(reportName));
    // From here on the name from the listing counts: it is sent with each run and is the base of
    // the title.
    m_report = found->report;
    // The file is opened under the name it is listed with: its suffix may be spelled in other letters.
    QFile file(QDir(reportsFolderPath()).filePath(found->fileName));
    // Stays empty both when the file does not open and when its text does not parse, so one test
    // covers the two.
    std::optional<ReportXmlNode> root;
    if (file.open(QIODevice::ReadOnly))
        root = parseReportXml(file.readAll());
    if (!root)
        throw ReportNotFoundException(QStringLiteral(
            "The report is not available or the definition is invalid.  Disconnect and reconnect if you have "
            "edited it recently."));
    ReportContext context;
    context.currentUser = m_connection ? m_connection->login() : QString();
    context.isAdmin = m_connection && m_connection->isAdminUser();
    context.folderPath = m_folderPath;
    context.fileName = m_fileName;
    context.overrides = m_overrides;
    m_definition = ReportDefinition::read(*root, context);
    // Without an editable parameter the panel would have nothing to ask.
    m_showParameters->setEnabled(m_definition.editableCount > 0);
    if (!m_definition.folderValue.isEmpty())
        setPathBar(m_definition.folderValue);
    QString title = m_report;
    // The last part of the path that is not empty stands in for the placeholder: "/Home/sales/"
    // gives "sales".
    title.replace(QStringLiteral("@{selectedfolder}"),
                  m_folderPath.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty));
    title.replace(QStringLiteral("@{selecteddocument}"), m_fileName);
    setWindowTitle(title);
    // The side pane reads as the heading will: the parameters' values in place of their ids.
    static_cast<DescriptionLabel*>(m_info)->setDescription(
        ReportRunChecks::headerText(m_definition.description, m_definition.parameters));
}

// Adds a cell for the server and one for each part of the path between the first and the last:
// "/Contents/Sales/" splits into "", "Contents", "Sales" and "", and the two in the middle get
// cells. Cells are added and none removed, so it is meant for one call per window.
void ReportController::setPathBar(const QString& folderValue)
{
    auto* layout = static_cast<QHBoxLayout*>(m_pathBar->layout());
    const auto addCell = [&](const QString& title, const QString& image) {
        auto* cell = new QToolButton(m_pathBar);
        cell->setObjectName(QStringLiteral("pathCell"));
        cell->setText(title);
        cell->setProperty("imageName", image);
        // The icon is looked up by the name without its ending, "folder" for "folder.png"; the
        // full name stays on the cell as a property.
        cell->setIcon(Gui::StatusImageCache::namedImage(QFileInfo(image).completeBaseName()));
        cell->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        cell->setAutoRaise(true);
        // The cells only show where the folder lies: nothing for Tab to stop at.
        cell->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(cell);
    };
    addCell(m_connection ? m_connection->serverName() : QString(), QStringLiteral("computer_small.png"));
    const QStringList components = folderValue.split(QLatin1Char('/'));
    const bool homeOrTrash = !components.isEmpty() && (components.first() == QStringLiteral("Home") ||
                                                       components.first() == QStringLiteral("Trash"));
    for (qsizetype i = 1; i + 1 < components.size(); ++i) {
        QString image = QStringLiteral("folder.png");
        if (i == 1 || (i == 3 && homeOrTrash)) {
            const QString lower = components[i].toLower();
            if (lower == QStringLiteral("contents"))
                image = QStringLiteral("contents_small.png");
            else if (lower == QStringLiteral("velloxconfig"))
                image = QStringLiteral("velloxconfig_small.png");
            else if (lower == QStringLiteral("home"))
                image = QStringLiteral("home_small.png");
            else if (lower == QStringLiteral("trash"))
                image = QStringLiteral("trash_small.png");
        }
        addCell(components[i], image);
    }
    // Takes up the rest of the row, so that the cells stand together on the left.
    layout->addStretch(1);
    m_pathBar->show();
}

// Needs the definition from setServer: it decides whether the report runs at once or the parameter
// panel opens first.
void ReportController::showWindow()
{
    // closeReport does nothing without this mark, and closeEvent saves the widths only while it is
    // set.
    m_windowOpen = true;
    show();
    raise();
    if (m_definition.runAutomatically)
        onRun();
    else
        onShowParameters();
}

// Has no effect on a window that was not shown or is closed already, so callers need not ask
// first.
void ReportController::closeReport()
{
    if (m_windowOpen)
        close();
}

void ReportController::closeEvent(QCloseEvent* event)
{
    if (m_panel)
        m_panel->hide();
    // Saved before the model is cleared below, because saveWidths reads the columns from it.
    if (m_windowOpen)
        saveWidths();
    m_monitor.reset();
    // An answer still being parsed on the worker finds another number when it comes back and is
    // dropped, instead of filling the table of a closed window.
    ++m_buildGeneration;
    m_model.clear();
    m_windowOpen = false;
    QWidget::closeEvent(event);
}

void ReportController::keyPressEvent(QKeyEvent* event)
{
    // Also while a run goes on, when Close is disabled: the window goes as its close box takes it, with the
    // run it was waiting for.
    if (event->matches(QKeySequence::Cancel)) {
        closeReport();
        return;
    }
    // A window is no dialog: its default button takes Return only through here.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad carries the keypad modifier, which is masked out here. With Shift,
    // Ctrl or Alt the key is passed on.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (m_run->isEnabled())
            m_run->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Watches the table's viewport, to refit the columns, and the parameter panel, for its hiding and
// its Return key. Other events pass through untouched.
bool ReportController::eventFilter(QObject* watched, QEvent* event)
{
    if (m_table && watched == m_table->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    // The panel also goes by Escape or a click outside it: the window's Run comes back with it.
    if (watched == m_panel && event->type() == QEvent::Hide)
        m_run->setEnabled(!m_running);
    // Return in a field of the panel runs, as the panel's Run button does: the popup is a window of its
    // own, so the key never reaches the report window's default button. A field that takes Return itself
    // (an open list) keeps it.
    if (watched == m_panel && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !m_running) {
            onRun();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The logins in the order the client returns them, or an empty list without a connection or
// client.
QStringList ReportController::allUserLogins() const
{
    QStringList logins;
    if (m_connection && m_connection->client())
        for (const auto& user : m_connection->client()->getUsers())
            logins << QString::fromStdString(user.getUsername());
    return logins;
}

// The display names of the user tags, sorted without regard to case and with groups left out.
// onRun turns a chosen name back into its tag name.
QStringList ReportController::allUserTagNamesForParameter() const
{
    QStringList names;
    if (!m_connection)
        return names;
    const Gui::PropertyDefArray definitions = m_connection->allMetaTags();
    for (const auto& definition : definitions.items())
        if (!definition->isGroup() && definition->tagName().startsWith(s_userTagPrefix))
            names << definition->displayName();
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

// The first definition with this name that is no group decides. An unknown tag, or a closed
// connection, gives the tag name itself.
QString ReportController::displaynameForTag(const QString& tagName) const
{
    if (m_connection) {
        const Gui::PropertyDefArray definitions = m_connection->allMetaTags();
        for (const auto& definition : definitions.items())
            if (!definition->isGroup() && definition->tagName() == tagName)
                return definition->displayName();
    }
    return tagName;
}

// Picks the control by the parameter's type, in this order: user list, user tag list, the tag's
// own choices, date picker, and a text field for the rest. A date tag with choices therefore gets
// the list. controlText has to be able to read each kind of control made here.
QWidget* ReportController::controlForParameter(const aParameter& parameter)
{
    using Popover = Gui::ScrollablePopoverViewController;
    const QString& type = parameter.paramType;
    if (type == QStringLiteral("DAV:/username") || type == QStringLiteral("DAV:/anyusername")) {
        QStringList choices;
        if (type == QStringLiteral("DAV:/anyusername"))
            choices << QStringLiteral("<Any User>");
        return Popover::controlForChoices(choices + allUserLogins(), parameter.paramValue);
    }
    if (type == QStringLiteral("DAV:/usertag") || type == QStringLiteral("DAV:/anyusertag")) {
        QStringList choices;
        if (type == QStringLiteral("DAV:/anyusertag"))
            choices << QStringLiteral("<Any>");
        QString value = parameter.paramValue;
        // The value may be a tag name rather than a display name: onRun stores tag names in the
        // parameters, and a drill-in passes them on as overrides. The list holds display names, so
        // the value is translated to match one.
        if (value.startsWith(s_userTagPrefix))
            value = displaynameForTag(value);
        return Popover::controlForChoices(choices + allUserTagNamesForParameter(), value);
    }
    QString placeholder = parameter.paramPlaceholder;
    if (!type.isEmpty() && m_connection) {
        if (auto definition = Gui::TagChoices::findTag(m_connection, type)) {
            // The format hint replaces the definition's own placeholder for dates, decimals and
            // integers; other tags keep theirs.
            if (definition->isDate())
                placeholder = QStringLiteral("YYYY-MM-DD");
            else if (definition->isDecimal())
                placeholder = QStringLiteral("eg 9999.99");
            else if (definition->isInteger())
                placeholder = Gui::tagValueRange(definition.get()).isEmpty()
                                  ? QStringLiteral("eg 99")
                                  : Gui::tagValueRange(definition.get());
            const auto choices = Gui::TagChoices::choicesFor(*definition, m_connection);
            // Without choices, or with an empty list of them, a date still gets its picker and the
            // others a text field.
            if (choices && !choices->isEmpty()) {
                QStringList values;
                for (const auto& choice : *choices)
                    values << choice.value();
                return Popover::controlForChoices(values, parameter.paramValue);
            }
            if (definition->isDate()) {
                std::optional<QDate> date;
                try {
                    date = Gui::DateExpressionParser::dateFromExpression(parameter.paramValue);
                } catch (const std::exception& error) {
                    // A default that is no date expression leaves the picker empty.
                    NorvikLog(7, "Report parameter {}: no date in \"{}\": {}", parameter.paramID,
                              parameter.paramValue, error.what());
                }
                // A null date stands for an empty picker, which controlText reads back as empty
                // text.
                return Popover::controlForDate(date.value_or(QDate()));
            }
        }
    }
    return Popover::controlForText(parameter.paramValue, placeholder);
}

// Reads the value back from a control made by controlForParameter. A date comes as "2024-03-05";
// an empty picker, a null control or one of another class gives empty text.
QString ReportController::controlText(QWidget* control) const
{
    if (auto* picker = qobject_cast<Gui::DatePickerWithPopup*>(control))
        return picker->dateValue().isNull() ? QString() : picker->dateValue().toString(Qt::ISODate);
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->currentText();
    if (auto* field = qobject_cast<QLineEdit*>(control))
        return field->text();
    return {};
}

// Runs once, at the first onShowParameters. The panel is then kept, so its fields still hold the
// user's entries after a run.
void ReportController::buildParameterPanel()
{
    m_panel = new QFrame(this, Qt::Popup);
    m_panel->setObjectName(QStringLiteral("parameterPanel"));
    m_panel->setFrameShape(QFrame::StyledPanel);
    m_panel->installEventFilter(this);
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    m_panelContent = new Gui::ScrollablePopoverViewController(m_panel);
    m_panelContent->setWidth(s_parameterPanelWidth);
    layout->addWidget(m_panelContent);
    // Taken by reference because the control is noted in the definition itself, where onRun looks
    // for it. A parameter that is not editable gets no control, and onRun leaves its value as the
    // definition gave it.
    for (auto& parameter : m_definition.parameters) {
        if (!parameter.paramEditable)
            continue;
        QWidget* control = controlForParameter(parameter);
        control->setObjectName(QStringLiteral("parameter_%1").arg(parameter.paramID));
        parameter.paramControl = control;
        m_panelContent->addPrompt(parameter.paramPrompt, control, parameter.paramHelp);
    }
    m_panelContent->addButton(QStringLiteral("Run"), [this](QObject*) { onRun(); });
    // The rows' own width and height, plus the frame: no scroll bar covers a row that fits.
    const int frame = 2 * m_panel->frameWidth();
    m_panelContent->scrollView()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height follows from the rows added above, so it is asked for only now. With a frame 1
    // wide and rows 300 high, the content becomes 302 and the panel 304 high.
    const int height = m_panelContent->getHeight();
    m_panelContent->setFixedSize(s_parameterPanelWidth, height + frame);
    m_panel->setFixedSize(s_parameterPanelWidth + frame, height + 2 * frame);
}

// Works as a toggle and builds the panel on its first call. Hiding it needs no word to the Run
// button, since eventFilter sees the panel go.
void ReportController::onShowParameters()
{
    if (!m_panel)
        buildParameterPanel();
    if (m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    // Under its button, once the window is on screen (it opens with the window when the report does not run
    // at once).
    Gui::WindowPlacement::showBelow(m_panel, m_showParameters);
    // While the panel is open its own Run button is the one to use; eventFilter turns this one on
    // again when the panel hides.
    m_run->setEnabled(false);
}

void ReportController::onHideShow()
{
    // Stopped before either branch, or a tick left over from an unfinished slide would open a pane
    // just folded. Unfolding goes step by step, folding at once.
    m_slide->stop();
    if (m_hideShow->isChecked()) {
        m_slidePosition = s_slideStart;
        m_slide->start();
    } else {
        m_split->setSizes({s_slideStart, std::max(0, m_split->width() - s_slideStart)});
        m_hideShow->setArrowType(Qt::RightArrow);
    }
}

// Without an alert service the message is not shown anywhere.
void ReportController::alert(const QString& message)
{
    Platform::AlertRequest request;
    request.title = QStringLiteral("VelLox");
    request.message = message;
    request.buttons = {QStringLiteral("OK")};
    if (m_services.alerts)
        m_services.alerts->run(request);
}

// Sets the buttons and the busy bar by the state of the run. m_hasTable has to be up to date
// before the call, because Copy Table depends on it.
void ReportController::setRunning(bool running)
{
    m_running = running;
    m_csv->setEnabled(!running && m_hasTable);
    // Run also stays off while the panel is open, as onShowParameters left it.
    m_run->setEnabled(!running && !(m_panel && m_panel->isVisible()));
    m_close->setEnabled(!running);
    m_progress->setVisible(running);
}

// Checks the query and the values, starts the task and only then clears the last results. A
// refused value goes through refuseParameters and takes the old table with it, while a refused
// query, refused contents or a closed connection only raise an alert and leave the table shown.
void ReportController::onRun()
{
    if (m_panel && m_panel->isVisible())
        m_panel->hide();
    if (const auto message = ReportRunChecks::checkQuery(m_definition.sql)) {
        alert(*message);
        return;
    }
    const auto tags = m_connection ? m_connection->allMetaTags() : Gui::PropertyDefArray();
    // The values are written into the definition, from which the heading, the task and a later
    // drill-in take them.
    for (auto& parameter : m_definition.parameters) {
        if (parameter.paramControl)
            parameter.paramValue = controlText(parameter.paramControl);
        if (const auto message = ReportRunChecks::checkValue(parameter)) {
            refuseParameters(*message);
            return;
        }
        // checkValue has seen the text as it was chosen. A user tag's display name now gives way
        // to its tag name, so checkSemicolon looks at the value that is sent. A text that is no
        // user tag's display name stays as it is, and of two tags with the same display name the
        // first is taken.
        if (parameter.paramType == QStringLiteral("DAV:/usertag") ||
            parameter.paramType == QStringLiteral("DAV:/anyusertag"))
            for (const auto& definition : tags.items())
                if (!definition->isGroup() && definition->tagName().startsWith(s_userTagPrefix) &&
                    definition->displayName() == parameter.paramValue) {
                    parameter.paramValue = definition->tagName();
                    break;
                }
        if (const auto message = ReportRunChecks::checkSemicolon(parameter)) {
            refuseParameters(*message);
            return;
        }
    }
    if (const auto message = ReportRunChecks::checkContents(m_definition)) {
        alert(*message);
        return;
    }
    // Before the window turns to running: a run that cannot start would leave it so for good.
    if (!m_connection) {
        alert(connectionClosedText());
        return;
    }
    auto task = DavClient::RunReportTask::create(m_connection->client(), m_report.toStdString(),
                                                 ReportRunChecks::wireParameters(m_definition.parameters));
    task->setTimeoutSeconds(Gui::PreferenceController::searchTimeoutSeconds());
    m_monitor = std::make_shared<RunReportMonitor>(this, m_services.mainThread, task);
    // Added before the start, so that a quick answer finds its listener in place.
    task->addMonitor(m_monitor);
    // Started before the last results go: a run that cannot start leaves them shown. Its answers reach the
    // window through the main thread, after the lines below.
    if (!m_connection->startTask(task)) {
        m_monitor.reset();
        alert(connectionClosedText());
        return;
    }
    m_header->setText(ReportRunChecks::headerText(m_definition.description, m_definition.parameters));
    m_header->setToolTip(m_header->text());
    static_cast<DescriptionLabel*>(m_info)->setDescription(m_header->text());
    setStatus(QStringLiteral("Running..."));
    // An earlier answer may still be with the worker; the new number keeps its rows out of the
    // table for this run.
    ++m_buildGeneration;
    // Has to come before the clearing, which takes away the columns whose widths are saved.
    saveWidths();
    m_model.clear();
    m_hasTable = false;
    setRunning(true);
}

void ReportController::refuseParameters(const QString& message)
{
    // The table and heading of the last run answer other values than the fields now hold: they go, so
    // that nothing on the window reads as the answer to what was refused.
    ++m_buildGeneration;
    m_model.clear();
    m_hasTable = false;
    m_header->clear();
    m_header->setToolTip(QString());
    setStatus(QString());
    // Follows m_hasTable, so that Copy Table goes off together with the table.
    setRunning(false);
    alert(message);
}

QString ReportController::connectionClosedText()
{
    return tr("The connection is closed.");
}

// The common end of a failed run, for an error from the server as well as for an answer that is no
// table. The caller sets the status text.
void ReportController::endRunWithError()
{
    m_monitor.reset();
    setRunning(false);
    // Off after an error in any case, whatever m_hasTable says.
    m_csv->setEnabled(false);
}

// The message itself goes to the log only. The window tells a network error, shown as "Timed Out",
// from all others, which share one text.
void ReportController::onError(const QString& message, int code)
{
    NorvikLog(9, "Report error: {}", message);
    endRunWithError();
    setStatus(code == DavClient::NetworkError ? QStringLiteral("Timed Out")
                                                      : QStringLiteral("** Error in query **"));
}

// Gathers all that the parsing needs into the options, then leaves the parsing to a worker. The
// window still counts as running meanwhile, because only installAnswer calls setRunning(false).
void ReportController::onDataReturned(const QString& answer)
{
    m_monitor.reset();
    ReportTableOptions options;
    options.crossTabField = m_definition.crossTabField;
    options.crossTabValue = m_definition.crossTabValue;
    options.pathColumnName = m_definition.pathColumnName;
    options.drillInReport = m_definition.drillInReport;
    options.drillInHeading = m_definition.drillInHeading;
    options.tableWidth = m_table->viewport()->width();
    options.savedWidths = ReportColumnWidths::read(m_services.userDefaults);
    options.showDatesAsReceived = Gui::PreferenceController::showDates() != 0;
    // The tag names are looked up here: the rows are read on a worker, which must not touch the connection.
    QHash<QString, QString> tagNames;
    if (m_connection) {
        // The first definition of a tag name wins, as in displaynameForTag, and groups are left
        // out here too.
        const Gui::PropertyDefArray definitions = m_connection->allMetaTags();
        for (const auto& definition : definitions.items())
            if (!definition->isGroup() && !tagNames.contains(definition->tagName()))
                tagNames.insert(definition->tagName(), definition->displayName());
    }
    // The map is captured by value, so the worker has its own copy. An unknown tag is shown under
    // its own name.
    options.displayNameForTag = [tagNames](const QString& tag) { return tagNames.value(tag, tag); };
    // The number of this parsing. Closing the window, a new run or a refused parameter raises
    // m_buildGeneration, and the comparison in the posted call then drops the result.
    const quint64 build = ++m_buildGeneration;
    // The worker belongs to the connection; without one the answer is parsed here, on the calling
    // thread.
    if (!m_connection) {
        installAnswer(buildReportTable(answer, options));
        return;
    }
    // A large answer takes a while to read: the window keeps serving events and gets the rows at once.
    QPointer<ReportController> self(this);
    // Copied out so that the worker need not reach through the window for it.
    auto* mainThread = m_services.mainThread;
    m_connection->runInBackground([self, mainThread, answer, options, build] {
        // Held by a shared pointer, so that passing the closure along copies a pointer and not the
        // rows.
        auto result = std::make_shared<ReportAnswer>(buildReportTable(answer, options));
        mainThread->post([self, result, build] {
            if (self && self->m_buildGeneration == build)
                self->installAnswer(std::move(*result));
        });
    });
}

// Puts a parsed answer into the table, or reports one that is no table. Runs on the main thread
// and ends the running state in both cases.
void ReportController::installAnswer(ReportAnswer result)
{
    if (result.kind != ReportAnswer::Kind::Table) {
        Platform::AlertRequest request;
        request.title = result.kind == ReportAnswer::Kind::Unexpected
                            ? QStringLiteral("Unexpected returned data:")
                            : QStringLiteral("Unable to parse xml:");
        request.message = result.message;
        request.buttons = {QStringLiteral("OK")};
        setStatus(QStringLiteral("** Error in query **"));
        // The run is ended before the alert comes up, so the buttons are right while it stands.
        endRunWithError();
        if (m_services.alerts)
            m_services.alerts->run(request);
        return;
    }
    // Read before the table is moved into the model; result.table holds nothing to rely on after
    // that.
    const QString pathColumn = result.table.pathColumnId;
    // Without a stretching column the sectionResized handler stays idle. Otherwise each
    // resizeSection below would refit the columns around the one chosen for the last table.
    m_stretchColumn = -1;
    m_model.setTable(std::move(result.table), m_definition.drillInButton,
                     QDir(reportsFolderPath()).filePath(QStringLiteral("_Images")));
    auto* header = m_table->horizontalHeader();
    for (int i = 0; i < m_model.columnCount(); ++i)
        header->resizeSection(i, m_model.column(i).width);
    const int pathIndex = m_model.table().columnIndex(pathColumn);
    if (pathIndex >= 0) {
        widenPathColumn(pathIndex);
        m_table->sortByColumn(pathIndex, Qt::AscendingOrder);
    } else {
        // Column -1 stands for no sort arrow, so none is left over from an earlier answer.
        header->setSortIndicator(-1, Qt::AscendingOrder);
    }
    // Comes after the widening, because the width the column has now is taken as its own and
    // becomes m_stretchBase.
    chooseStretchColumn(pathIndex);
    m_hasTable = true;
    setRunning(false);
    showCounts();
}

void ReportController::widenPathColumn(int pathIndex)
{
    // A width the user left for this heading stays; otherwise the paths take the room the table has spare.
    if (ReportColumnWidths::read(m_services.userDefaults).contains(m_model.column(pathIndex).heading))
        return;
    auto* header = m_table->horizontalHeader();
    const int spare = m_table->viewport()->width() - header->length();
    // sizeHintForColumn is public in QAbstractItemView but protected in QTableView, hence the call
    // through the base class.
    const QAbstractItemView* view = m_table;
    const int wanted = std::max(view->sizeHintForColumn(pathIndex), header->sectionSizeHint(pathIndex));
    const int current = header->sectionSize(pathIndex);
    // The column grows by what it lacks or by what is spare, whichever is less, and does not
    // shrink: at 200 wide, with 450 wanted and 100 spare, it becomes 300.
    if (spare > 0 && wanted > current)
        header->resizeSection(pathIndex, current + std::min(spare, wanted - current));
}

// Picks the column that takes up spare room: the path column unless its heading has a stored
// width, otherwise the last one in sight that is no drill-in button. When none qualifies,
// m_stretchColumn stays -1 and fitColumns does nothing.
void ReportController::chooseStretchColumn(int pathIndex)
{
    auto* header = m_table->horizontalHeader();
    m_stretchColumn = -1;
    if (pathIndex >= 0 &&
        !ReportColumnWidths::read(m_services.userDefaults).contains(m_model.column(pathIndex).heading)) {
        m_stretchColumn = pathIndex;
    } else {
        // The drill-in buttons and the columns kept out of sight keep their widths.
        for (int i = m_model.columnCount() - 1; i >= 0 && m_stretchColumn < 0; --i)
            if (m_model.column(i).role != ReportColumnRole::DrillIn && !header->isSectionHidden(i) &&
                header->sectionSize(i) > 0)
                m_stretchColumn = i;
    }
    if (m_stretchColumn < 0)
        return;
    // The column's own width: fitColumns does not go below it, and saveWidths stores it instead of
    // the stretched one.
    m_stretchBase = header->sectionSize(m_stretchColumn);
    fitColumns();
}

// Gives the stretching column what the others leave free, but at least its own width. With a base
// of 200 and others of 700 it becomes 300 in a viewport of 1000; in one of 800 it stays at 200 and
// the table is wider than its view.
void ReportController::fitColumns()
{
    // The index may come from a table with more columns than the model has now.
    if (m_stretchColumn < 0 || m_stretchColumn >= m_model.columnCount())
        return;
    auto* header = m_table->horizontalHeader();
    const int others = header->length() - header->sectionSize(m_stretchColumn);
    const int width = std::max(m_stretchBase, m_table->viewport()->width() - others);
    if (width == header->sectionSize(m_stretchColumn))
        return;
    // resizeSection sends sectionResized before it returns, and the handler skips it while this is
    // set. The flag is put back on every way out.
    const QScopedValueRollback<bool> fitting(m_fitting, true);
    header->resizeSection(m_stretchColumn, width);
}

void ReportController::showCounts()
{
    const int rows = m_model.rowCount();
    setStatus(rows == 1 ? QStringLiteral("1 row found") : QStringLiteral("%1 rows found").arg(rows));
}

// Each text gets a number of its own, by which showStatusBriefly later knows whether its text is
// still the one shown.
void ReportController::setStatus(const QString& text)
{
    ++m_statusGeneration;
    m_status->setText(text);
}

// Shows a text for a second and then the row count again, unless another text came in between: if
// this one had number 7 and the counter is at 8, the delayed call does nothing. The same holds
// when the window is gone by then.
void ReportController::showStatusBriefly(const QString& text)
{
    setStatus(text);
    QPointer<ReportController> self(this);
    const quint64 shown = m_statusGeneration;
    m_services.mainThread->postAfter(s_statusPause, [self, shown] {
        if (self && self->m_statusGeneration == shown)
            self->showCounts();
    });
}

QString ReportController::statusText() const
{
    return m_status->text();
}

QString ReportController::headerText() const
{
    return m_header->text();
}

// Merges the widths of the shown columns into the stored map, so headings of other reports keep
// theirs. It reads the columns from the model and therefore has to run before the model is
// cleared; without columns only the size can change.
void ReportController::saveWidths()
{
    QVariantMap widths = ReportColumnWidths::read(m_services.userDefaults);
    std::vector<ReportColumnWidths::ShownColumn> shown;
    // The stretching column is remembered at its own width, not at what this window's size lent it.
    for (int i = 0; i < m_model.columnCount(); ++i)
        shown.push_back({m_model.column(i).identifier, m_model.column(i).heading,
                         i == m_stretchColumn ? m_stretchBase : m_table->horizontalHeader()->sectionSize(i)});
    const bool changed = ReportColumnWidths::updateWidths(widths, shown);
    const QSize size(width(), height());
    // At an unchanged size a write is needed only for changed widths. A new size goes out in one
    // write together with them.
    if (rememberedSize() == size) {
        if (changed)
            ReportColumnWidths::write(m_services.userDefaults, widths);
        return;
    }
    rememberedSize() = size;
    widths.insert(ReportColumnWidths::s_sizeKey, ReportColumnWidths::sizeText(size));
    ReportColumnWidths::write(m_services.userDefaults, widths);
}

// Opens the drill-in report for one row: the clicked one, else the current row if it is selected,
// else the first selected. The window keeps one such report, and a new one takes the place of the
// last.
void ReportController::drillIn(std::optional<int> clickedRow)
{
    int row = -1;
    if (clickedRow) {
        row = *clickedRow;
    } else if (m_table->selectionModel()) {
        // The row the user last went to, not whichever of several selected rows comes first.
        const QModelIndex current = m_table->selectionModel()->currentIndex();
        const auto selected = m_table->selectionModel()->selectedRows();
        if (current.isValid() && m_table->selectionModel()->isRowSelected(current.row()))
            row = current.row();
        else if (!selected.isEmpty())
            row = selected.first().row();
    }
    // Without a row there is nothing to drill into.
    if (row < 0 || row >= m_model.rowCount())
        return;
    // Saved first, because the new window takes its size from rememberedSize and its column widths
    // from the user defaults.
    saveWidths();
    // Closing is what saves the old report's widths; deleting it alone would lose them.
    if (m_drillinReport)
        m_drillinReport->closeReport();
    delete m_drillinReport.data();
    // Made without a parent, so it is deleted by the next drill-in or by the destructor.
    m_drillinReport = new ReportController(m_services, m_connection, m_controller);
    // Fills the new report's parameters from this one, either from the row's cell under a given
    // heading or from a parameter's value. Where nothing matches, the value stays absent and no
    // override is set. The first column with the heading decides, even if the row has no item
    // there.
    for (const auto& mapping : m_definition.drillInParameters) {
        std::optional<QString> value;
        if (mapping.source == QStringLiteral("column")) {
            for (int i = 0; i < m_model.columnCount(); ++i)
                if (m_model.column(i).heading == mapping.sourceColumn) {
                    if (const auto item = m_model.row(row).valueForKey(m_model.column(i).identifier))
                        value = item->stringValue();
                    break;
                }
        } else if (mapping.source == QStringLiteral("parameter")) {
            for (const auto& parameter : m_definition.parameters)
                if (parameter.paramID == mapping.sourceParameterId) {
                    value = parameter.paramValue;
                    break;
                }
        }
        m_drillinReport->setOverride(value, mapping.id);
    }
    try {
        // Comes after the overrides, since it reads the definition with them.
        m_drillinReport->setServer(m_serverName, m_definition.drillInReport, m_nonce);
    } catch (const ReportNotFoundException& error) {
        // The new report is then not shown; it stays in m_drillinReport until the next drill-in or
        // the destructor deletes it.
        alert(QString::fromStdString(error.what()));
        return;
    }
    m_drillinReport->showWindow();
}

// Takes the main window to the row's path and brings it to the front. Without a path column, a
// path in the row or a host window to go to, it shows "Not Supported" for a moment.
void ReportController::onDoubleClick(const QModelIndex& index)
{
    NorvikLog(3, "onDoubleClick: {}", objectName());
    const int pathIndex = m_model.table().columnIndex(m_model.table().pathColumnId);
    if (index.isValid() && pathIndex >= 0 && m_controller) {
        const auto item = m_model.row(index.row()).valueForKey(m_model.table().pathColumnId);
        if (item && !item->stringValue().isEmpty()) {
            m_controller->gotoUrl(percentEncodedPath(item->stringValue()));
            if (QWidget* window = m_controller->mainWindow()) {
                window->raise();
                window->activateWindow();
            }
            return;
        }
    }
    NorvikLog(3, "Didn't click in a row");
    showStatusBriefly(QStringLiteral("Not Supported"));
}

// The lookup for Quick Look on request. The handler of selection changes uses knownSelectedObjects
// instead.
QList<Gui::GuiDavObjectPtr> ReportController::selectedObjects() const
{
    return selectedObjects([](const Gui::GuiDavClient& server, const QString& path) {
        return server.davObjectFromUrlIfExists(path);
    });
}

QList<Gui::GuiDavObjectPtr> ReportController::knownSelectedObjects() const
{
    return selectedObjects([](const Gui::GuiDavClient& server, const QString& path) -> Gui::GuiDavObjectPtr {
        const auto client = server.client();
        // The client's known documents are asked first, so a path not among them is dropped before
        // an object is made for it.
        if (!client || !client->findKnownDocument(UrlName(path.toStdString())))
            return nullptr;
        return server.davObjectFromUrl(path);
    });
}

// The part both lookups share: it turns the selected rows into documents and versions in table
// order, with resolve deciding how a path is looked up. The list is empty without a path column,
// without a selection or with too many rows selected.
QList<Gui::GuiDavObjectPtr> ReportController::selectedObjects(
    const std::function<Gui::GuiDavObjectPtr(const Gui::GuiDavClient&, const QString&)>& resolve) const
{
    QList<Gui::GuiDavObjectPtr> objects;
    const QString pathColumn = m_model.table().pathColumnId;
    if (pathColumn.isEmpty() || !m_table->selectionModel())
        return objects;
    QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty() || rows.size() > s_mostQuickLookRows)
        return objects;
    // selectedRows promises no order, so the rows are put in the order they stand in the table.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    const auto server = m_controller ? m_controller->selectedServer() : nullptr;
    if (!server) {
        NorvikLog(7, "selectedServer is null");
        return objects;
    }
    for (const auto& index : rows) {
        const auto item = m_model.row(index.row()).valueForKey(pathColumn);
        if (!item || item->stringValue().isEmpty())
            continue;
        const QString path = percentEncodedPath(item->stringValue());
        const auto object = resolve(*server, path);
        // A row that cannot be resolved is logged and left out; the others still count.
        if (!object) {
            NorvikLog(7, "Object is null {}", path);
            continue;
        }
        // What is neither a document nor a version is left out.
        if (!object->asDocument() && !std::dynamic_pointer_cast<Gui::GuiDavVersion>(object))
            continue;
        // Not waited for: behind an upload or another run the window would freeze, once per row.
        server->requestBasicUpdate(object);
        objects << object;
    }
    return objects;
}

// Needs at least one object, a Quick Look controller and a connection; if one is lacking, the
// status says so for a moment.
void ReportController::onQuicklook()
{
    const auto objects = selectedObjects();
    auto* quickLook = m_controller ? m_controller->quickLookController() : nullptr;
    if (objects.isEmpty() || !quickLook || !m_connection) {
        showStatusBriefly(QStringLiteral("Quick Look Not Available"));
        return;
    }
    // Set before the toggle, so that a preview that opens has its objects.
    quickLook->setSelectedObjects(objects, m_connection);
    quickLook->toggle();
    showStatusBriefly(QStringLiteral("Quick Look"));
}

// Copies the table as text and reports the number of rows. Without a pasteboard it does nothing
// and leaves the status alone.
void ReportController::onCSV()
{
    if (!m_services.pasteboard)
        return;
    Platform::PasteboardItems items;
    items.text = reportCsvText(m_model.table());
    m_services.pasteboard->setItems(items);
    const int rows = m_model.rowCount();
    // The word stays until the window has other news: put back after a second it was gone before it was
    // read. It gives the count too.
    setStatus(rows == 1 ? tr("1 row copied to the clipboard as tab-separated text")
                                : tr("%1 rows copied to the clipboard as tab-separated text").arg(rows));
}

} // namespace VelLox::App
