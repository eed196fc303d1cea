#pragma once

#include "guilib/tasks/ProgressMonitor.h"
#include "platform/Services.h"

#include <QPointer>

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;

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
    void error(const QString& error, const QString& message) override;
    bool isVisible() const override;
    QWidget* window() const override;
    bool indeterminate() const override;
    void setIndeterminate(bool indeterminate) override;

    // The run's error alert (application-modal), also for a run that has no sheet.
    static void runErrorAlert(const Platform::Services& services, const QString& error,
                              const QString& message);

    QWidget* parentWindow() const { return m_parentWindow; }
    void onCancelPressed();

private:
    Platform::Services m_services;
    QPointer<QDialog> m_progressWindow;
    QPushButton* m_cancelButton = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_taskTextField = nullptr;
    QLabel* m_titleTextField = nullptr;
    QPointer<QWidget> m_parentWindow;
    CancelFunction m_cancelFunction;
    bool m_indeterminate = false;
    int m_maximum = 100;
};

} // namespace VelLox::Gui
