#include "guilib/tasks/ProgressWindowController.h"

#include "guilib/bridge/NorvikLog.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/widgets/StandardKeys.h"
#include "platform/Alerts.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace VelLox::Gui {

namespace {

const QString kQuotaMessage = QStringLiteral("Download Quota Exceeded");
constexpr int kSheetWidth = 460;

// Clamped into the bar's int range.
int barValue(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(std::numeric_limits<int>::max())));
}

} // namespace

ProgressWindowController::ProgressWindowController(const Platform::Services& services, QWidget* parentWindow)
    : m_services(services), m_parentWindow(parentWindow)
{
    auto* dialog = new QDialog(parentWindow, Qt::Sheet);
    dialog->setObjectName(QStringLiteral("progressWindow"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFixedWidth(kSheetWidth);
    m_titleTextField = new QLabel(dialog);
    m_titleTextField->setObjectName(QStringLiteral("titleTextField"));
    QFont bold = m_titleTextField->font();
    bold.setBold(true);
    m_titleTextField->setFont(bold);
    m_progressBar = new QProgressBar(dialog);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setTextVisible(false);
    m_progressBar->setRange(0, m_maximum);
    m_taskTextField = new QLabel(dialog);
    m_taskTextField->setObjectName(QStringLiteral("taskTextField"));
    m_taskTextField->setTextFormat(Qt::PlainText);
    m_titleTextField->setTextFormat(Qt::PlainText);
    m_countTextField = new QLabel(dialog);
    m_countTextField->setObjectName(QStringLiteral("countTextField"));
    m_countTextField->setTextFormat(Qt::PlainText);
    m_rateTimer = new QTimer(dialog);
    m_rateTimer->setInterval(1000);
    QObject::connect(m_rateTimer, &QTimer::timeout, dialog, [this] { refreshRateText(); });
    m_quitTextField = new QLabel(QObject::tr("VelLox quits when this has ended."), dialog);
    m_quitTextField->setObjectName(QStringLiteral("quitTextField"));
    m_quitTextField->setTextFormat(Qt::PlainText);
    m_quitTextField->hide();
    m_cancelButton = new QPushButton(QObject::tr("Cancel"), dialog);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setAutoDefault(false);
    QObject::connect(m_cancelButton, &QPushButton::clicked, dialog, [this] { onCancelPressed(); });
    m_dontQuitButton = new QPushButton(QObject::tr("Don't Quit"), dialog);
    m_dontQuitButton->setObjectName(QStringLiteral("dontQuitButton"));
    m_dontQuitButton->setAutoDefault(false);
    m_dontQuitButton->hide();
    QObject::connect(m_dontQuitButton, &QPushButton::clicked, dialog, [this] {
        if (const std::function<void()> dontQuit = m_dontQuit)
            dontQuit();
    });

    auto* quit = new QAction(dialog);
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(standardKey(QKeySequence::Quit));
    dialog->addAction(quit);
    QObject::connect(quit, &QAction::triggered, dialog, [this] {
        if (const std::function<void()> request = m_quitRequest)
            request();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_dontQuitButton);
    buttons->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(10);
    layout->addWidget(m_titleTextField);
    layout->addWidget(m_progressBar);
    layout->addWidget(m_taskTextField);
    layout->addWidget(m_countTextField);
    layout->addWidget(m_quitTextField);
    layout->addLayout(buttons);
    // Escape (which rejects a dialog) presses Cancel; the sheet itself stays up until its run ends. The
    // run's own end hides it without a rejection. Without a run (the sheet of a finished one still holding
    // the keys, or its close box) the rejection only lets it go: reopened, it would hold the window with a
    // Cancel that stops nothing and refuse every close, the quit's too.
    QObject::connect(dialog, &QDialog::rejected, dialog, [this] {
        if (!m_runShown)
            return;
        m_progressWindow->open();
        onCancelPressed();
    });
    m_progressWindow = dialog;
    NorvikLog(3, "Progress Window awakeFromNib");
    NorvikLog(3, "setReleaseWhenClosed={}", 0);
}

ProgressWindowController::~ProgressWindowController()
{
    delete m_progressWindow.data();
}

void ProgressWindowController::startWithTitle(const QString& title, CancelFunction cancel)
{
    m_runShown = true;
    m_cancelFunction = std::move(cancel);
    m_titleTextField->setText(title);
    // The window manager would otherwise name the sheet after the application.
    m_progressWindow->setWindowTitle(title);
    m_taskTextField->clear();
    m_countText.clear();
    setTransferBytes(0, 0);
    m_cancelButton->setVisible(static_cast<bool>(m_cancelFunction));
    m_progressBar->setValue(m_progressBar->minimum());
    if (m_progressWindow->isVisible())
        return;
    NorvikLog(3, "progresswindow: mainWindow={}", m_parentWindow ? m_parentWindow->windowTitle() : QString());
    NorvikLog(3, "progresswindow: parentWindow={}",
              m_parentWindow ? m_parentWindow->window()->windowTitle() : QString());
    m_progressWindow->open();
}

void ProgressWindowController::finish()
{
    NorvikLog(3, "progresswindow:finish");
    // Cleared before the sheet goes, so that its closing is not taken for an Escape during a run.
    m_cancelFunction = nullptr;
    m_runShown = false;
    setTransferBytes(0, 0);
    m_progressWindow->hide();
    if (const std::function<void()> observer = m_finishObserver)
        observer();
}

void ProgressWindowController::setProgress(double progress, double range)
{
    if (m_indeterminate)
        return;
    m_maximum = barValue(range);
    m_progressBar->setRange(0, m_maximum);
    m_progressBar->setValue(std::min(barValue(progress), m_maximum));
}

void ProgressWindowController::setTaskProgress(double, double) {}

void ProgressWindowController::setTaskText(const QString& text)
{
    const int width = kSheetWidth - 40;
    m_taskTextField->setText(m_taskTextField->fontMetrics().elidedText(text, Qt::ElideMiddle, width));
    m_taskTextField->setToolTip(text);
}

void ProgressWindowController::setCountText(const QString& text)
{
    m_countText = text;
    showCountLine();
}

void ProgressWindowController::showCountLine()
{
    // The rate joins the count on its line: a line of its own coming and going moved the buttons under a
    // click.
    const QString rate = m_rate.text(m_clock());
    const QString line = rate.isEmpty() ? m_countText
                         : m_countText.isEmpty() ? rate
                                                 : m_countText + QStringLiteral(", ") + rate;
    m_countTextField->setText(m_countTextField->fontMetrics().elidedText(line, Qt::ElideRight, kSheetWidth - 40));
}

void ProgressWindowController::setTransferBytes(std::int64_t done, std::int64_t total)
{
    // The lines belong to the sheet, which goes with its window.
    if (!m_progressWindow)
        return;
    if (total <= 0) {
        m_rate.reset();
        m_rateTimer->stop();
        showCountLine();
        return;
    }
    m_rate.sample(done, total, m_clock());
    if (!m_rateTimer->isActive())
        m_rateTimer->start();
    refreshRateText();
}

void ProgressWindowController::refreshRateText()
{
    showCountLine();
}

bool ProgressWindowController::isRunning() const
{
    return m_progressWindow->isVisible() && static_cast<bool>(m_cancelFunction);
}

void ProgressWindowController::setQuitWaiting(std::function<void()> dontQuit)
{
    m_dontQuit = std::move(dontQuit);
    const bool waiting = static_cast<bool>(m_dontQuit);
    m_quitTextField->setVisible(waiting);
    m_dontQuitButton->setVisible(waiting);
    m_cancelButton->setText(waiting ? QObject::tr("Stop and Quit") : QObject::tr("Cancel"));
    // The sheet takes the height of what it shows: the line of a quit taken back does not stay empty.
    if (QLayout* layout = m_progressWindow->layout())
        layout->activate();
    m_progressWindow->adjustSize();
    if (waiting && m_progressWindow->isVisible()) {
        m_progressWindow->raise();
        m_progressWindow->activateWindow();
    }
}

void ProgressWindowController::error(const QString& error, const QString& message)
{
    runErrorAlert(m_services, error, message);
}

void ProgressWindowController::runErrorAlert(const Platform::Services& services, const QString& error,
                                             const QString& message)
{
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.objectName = QStringLiteral("progressErrorAlert");
    request.buttons = {QObject::tr("OK")};
    // The server's message closes the processor's message, after the failing task's description.
    if (message == kQuotaMessage || message.endsWith(QStringLiteral("\r\r") + kQuotaMessage)) {
        request.title = kQuotaMessage;
        request.message = QObject::tr("You have exceeded the limit set on your account for the number of "
                                      "documents you can download (including QuickLook).\n\nContact the "
                                      "Administrator if you need this limit raising.");
        PreferenceController::setShowQuotaExceeded(true);
    } else {
        request.title = QObject::tr("Error");
        request.message = message.isEmpty() ? error : error + "\n\n" + message;
    }
    if (services.alerts)
        services.alerts->run(request);
}

bool ProgressWindowController::isVisible() const
{
    return m_progressWindow->isVisible();
}

QWidget* ProgressWindowController::window() const
{
    return m_progressWindow;
}

bool ProgressWindowController::indeterminate() const
{
    return m_indeterminate;
}

void ProgressWindowController::setIndeterminate(bool indeterminate)
{
    m_indeterminate = indeterminate;
    // A range of 0 to 0 makes the bar a moving busy indicator.
    m_progressBar->setRange(0, indeterminate ? 0 : m_maximum);
}

void ProgressWindowController::onCancelPressed()
{
    NorvikLog(3, "progress window cancel pressed");
    // A copy: the cancel may end the run, whose finish clears the stored action.
    if (const CancelFunction cancel = m_cancelFunction)
        cancel();
}

} // namespace VelLox::Gui
