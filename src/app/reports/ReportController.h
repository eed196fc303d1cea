#pragma once

#include "app/reports/ReportDefinition.h"
#include "app/reports/ReportTableModel.h"
#include "guilib/model/GuiDavObject.h"
#include "guilib/widgets/ContentTableView.h"
#include "guilib/widgets/ScrollablePopoverViewController.h"
#include "platform/Services.h"

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QLabel;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTimer;
class QToolButton;

namespace VelLox::Gui {
class GuiDavClient;
} // namespace VelLox::Gui

namespace VelLox::App {

class ReportHost;
class RunReportMonitor;

// "Report not found": the definition is not listed, or cannot be read.
class ReportNotFoundException : public std::runtime_error
{
public:
    explicit ReportNotFoundException(const QString& reason) : std::runtime_error(reason.toStdString()) {}
    static const char* name() { return "Report not found"; }
};

// The report window: one report's definition, its parameter panel, the run on the server and the answer
// as a sortable table with drill-in, opening, Quick Look and copying. Non-modal; main thread.
class ReportController : public QWidget
{
    Q_OBJECT

public:
    static constexpr int s_parameterPanelWidth = 340;
    static constexpr int s_listingRefreshAge = 3600;

    // `controller` may be null (the e-mail import settings' report); it must outlive the window.
    ReportController(const Platform::Services& services, Gui::GuiDavClient* connection,
                     ReportHost* controller, QWidget* parent = nullptr);
    ~ReportController() override;

    Gui::GuiDavClient* connection() const;

    // Nothing leaves the value as it is. Before setServer.
    void setFolderPath(const std::optional<QString>& folderPath, const std::optional<QString>& documentName);
    // Nothing removes the override. Before setServer.
    void setOverride(const std::optional<QString>& value, const QString& parameterId);
    // Finds and reads the definition and prepares the window; throws ReportNotFoundException.
    void setServer(const QString& serverName, const QString& reportName, const QString& nonce);
    // Shows the window, then runs the report or opens its parameter panel.
    void showWindow();
    // The definition files below the Reports folder, suffix included, sorted; computed once per window.
    QStringList getReportsFiles();
    void closeReport();

    // Actions.
    void onShowParameters();
    void onHideShow();
    void onRun();
    void onDataReturned(const QString& answer);
    void onError(const QString& message, int code);
    // The row is the one whose button was clicked; without one, the table's current selected row.
    void drillIn(std::optional<int> clickedRow = std::nullopt);
    void onDoubleClick(const QModelIndex& index);
    void onQuicklook();
    void onCSV();
    void saveWidths();
    QList<Gui::GuiDavObjectPtr> selectedObjects() const;
    // As selectedObjects, of the rows whose documents the cache knows, without asking the server.
    QList<Gui::GuiDavObjectPtr> knownSelectedObjects() const;

    // State for callers and tests.
    const QString& report() const { return m_report; }
    const ReportDefinition& definition() const { return m_definition; }
    std::vector<aParameter>& parameters() { return m_definition.parameters; }
    ReportTableModel& model() { return m_model; }
    Gui::ContentTableView* table() const { return m_table; }
    ReportController* drillinReport() const { return m_drillinReport; }
    QString statusText() const;
    QString headerText() const;
    bool isWindowOpen() const { return m_windowOpen; }
    QFrame* parameterPanel() const { return m_panel; }
    QWidget* pathBar() const { return m_pathBar; }
    bool isCurrentMonitor(const RunReportMonitor* monitor) const { return m_monitor.get() == monitor; }
    // The process-wide window size the next window opens at; unset until the first window reads it.
    static std::optional<QSize>& rememberedSize();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape closes the window as its close box does, also during a run; Return presses Run, the default
    // button.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void installAnswer(ReportAnswer result);
    void buildParameterPanel();
    QWidget* controlForParameter(const aParameter& parameter);
    QStringList allUserLogins() const;
    QStringList allUserTagNamesForParameter() const;
    QString displaynameForTag(const QString& tagName) const;
    QString controlText(QWidget* control) const;
    void setPathBar(const QString& folderValue);
    void alert(const QString& message);
    static QString connectionClosedText();
    QList<Gui::GuiDavObjectPtr> selectedObjects(
        const std::function<Gui::GuiDavObjectPtr(const Gui::GuiDavClient&, const QString&)>& resolve) const;
    void setRunning(bool running);
    void endRunWithError();
    void refuseParameters(const QString& message);
    void showCounts();
    void widenPathColumn(int pathIndex);
    void chooseStretchColumn(int pathIndex);
    // The stretching column takes what the others leave of the table's width, never less than its own.
    void fitColumns();
    void setStatus(const QString& text);
    void showStatusBriefly(const QString& text);
    void getChildren(QStringList& files, const Gui::GuiDavObjectPtr& folder, const QString& path);
    QString reportsFolderPath() const;

    Platform::Services m_services;
    QPointer<Gui::GuiDavClient> m_connection;
    ReportHost* m_controller;
    ReportDefinition m_definition;
    QHash<QString, QString> m_overrides;
    QString m_folderPath;
    QString m_fileName;
    QString m_report;
    QString m_serverName;
    QString m_nonce;
    std::optional<QStringList> m_children;
    // The last listing was cut short by "No" to waiting.
    bool m_listingStopped = false;
    bool m_windowOpen = false;
    bool m_running = false;
    bool m_hasTable = false;
    std::shared_ptr<RunReportMonitor> m_monitor;
    // Tells a table read on a worker whether it is still wanted.
    quint64 m_buildGeneration = 0;
    // Tells a brief status word's timer whether another word came since.
    quint64 m_statusGeneration = 0;
    QPointer<ReportController> m_drillinReport;
    // The column that fills the table's width: the path column, or the last column shown when the user left
    // the path a width of its own; -1 without a table.
    int m_stretchColumn = -1;
    // Its width before it took the spare room, or the one the user dragged it to: kept at least, and
    // remembered for its heading.
    int m_stretchBase = 0;
    bool m_fitting = false;

    ReportTableModel m_model;
    QLabel* m_header = nullptr;
    QWidget* m_pathBar = nullptr;
    QToolButton* m_showParameters = nullptr;
    QToolButton* m_hideShow = nullptr;
    QSplitter* m_split = nullptr;
    QLabel* m_info = nullptr;
    Gui::ContentTableView* m_table = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_csv = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QPointer<QFrame> m_panel;
    QPointer<Gui::ScrollablePopoverViewController> m_panelContent;
    QTimer* m_slide = nullptr;
    int m_slidePosition = 0;
};

} // namespace VelLox::App
