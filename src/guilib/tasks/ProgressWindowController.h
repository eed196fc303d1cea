#pragma once

#include "guilib/tasks/ProgressMonitor.h"
#include "guilib/tasks/TransferRate.h"
#include "platform/Services.h"

#include <QPointer>

#include <functional>

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace VelLox::Gui {

// The shared progress sheet: a window-modal dialog on the parent window, opened without a modal loop of
// its own, with a title, a text line, a bar and a cancel button. Every processor of the window uses it;
// the last start takes over the cancel action. Main thread.
class ProgressWindowController : public ProgressMonitor
{
public:
    // Needs `alerts` for the error alert.
    ProgressWindowController(const Platform::Services& services, QWidget* parentWindow);
    ~ProgressWindowController() override;
    ProgressWindowController(const ProgressWindowController&) = delete;
    ProgressWindowController& operator=(const ProgressWindowController&) = delete;

    void startWithTitle(const QString& title, CancelFunction cancel) override;
    void finish() override;
    void setProgress(double progress, double range) override;
    void setTaskProgress(double progress, double range) override;
    void setTaskText(const QString& text) override;
    void setCountText(const QString& text) override;
    void setTransferBytes(std::int64_t done, std::int64_t total) override;
    void error(const QString& error, const QString& message) override;
    bool isVisible() const override;
    QWidget* window() const override;
    bool indeterminate() const override;
    void setIndeterminate(bool indeterminate) override;

    // The run's error alert (application-modal), also for a run that has no sheet.
    static void runErrorAlert(const Platform::Services& services, const QString& error,
                              const QString& message);

    QWidget* parentWindow() const { return m_parentWindow; }
    // The rate on the count line is read again every second, so that a stall shows while nothing is
    // reported.
    void refreshRateText();
    void setClock(std::function<TransferRate::Clock::time_point()> clock) { m_clock = std::move(clock); }
    void onCancelPressed();
    // A run is going when the sheet is up with a cancel action.
    bool isRunning() const;

    // A quit that waits for the run: the sheet says so, its cancel button stops the run (and so lets
    // the quit go on), and a second button takes the quit back by calling `dontQuit`. Empty ends the
    // waiting state.
    void setQuitWaiting(std::function<void()> dontQuit);
    bool isQuitWaiting() const { return static_cast<bool>(m_dontQuit); }
    // The sheet blocks its window's keys: Quit pressed on the sheet asks for the quit through this.
    void setQuitRequest(std::function<void()> request) { m_quitRequest = std::move(request); }
    // Called after each finish, once the sheet is down.
    void setFinishObserver(std::function<void()> observer) { m_finishObserver = std::move(observer); }

private:
    void showCountLine();

    Platform::Services m_services;
    QPointer<QDialog> m_progressWindow;
    QPushButton* m_cancelButton = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_taskTextField = nullptr;
    QLabel* m_titleTextField = nullptr;
    QLabel* m_countTextField = nullptr;
    QLabel* m_quitTextField = nullptr;
    QString m_countText;
    QTimer* m_rateTimer = nullptr;
    TransferRate m_rate;
    std::function<TransferRate::Clock::time_point()> m_clock = [] { return TransferRate::Clock::now(); };
    QPushButton* m_dontQuitButton = nullptr;
    QPointer<QWidget> m_parentWindow;
    CancelFunction m_cancelFunction;
    std::function<void()> m_dontQuit;
    std::function<void()> m_finishObserver;
    std::function<void()> m_quitRequest;
    bool m_indeterminate = false;
    // Between a start and its finish: the sheet belongs to a run and stays up until the run ends.
    bool m_runShown = false;
    int m_maximum = 100;
};

} // namespace VelLox::Gui
