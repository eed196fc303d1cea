#pragma once

#include "platform/Automation.h"

#include <chrono>
#include <memory>

class QThreadPool;

namespace VelLox::Platform {

class MainThread;
class Processes;

// Word documents edited by the core's .docx engine on a worker thread; conversion to PDF by LibreOffice
// (soffice --headless --convert-to pdf) with a profile of its own in a private temporary folder.
class QtAutomation : public Automation
{
public:
    // A conversion that takes longer is ended and fails.
    static constexpr std::chrono::seconds s_conversionTimeLimit{120};

    QtAutomation(MainThread& mainThread, Processes& processes);
    // Waits for work still running; completions it posted after that still run on the main thread.
    ~QtAutomation() override;
    QtAutomation(const QtAutomation&) = delete;
    QtAutomation& operator=(const QtAutomation&) = delete;

    bool canEditDocx() const override;
    void mergeDocx(const DocxMergeJob& job, Completion completion) override;
    void stampDocxFooter(const DocxFooterJob& job, Completion completion) override;
    void convertDocxToPdf(const QString& document, const QString& pdf, Completion completion) override;
    void composeMail(const MailDraft& draft, Completion completion) override;

    // How long xdg-email may take before a composer still opening counts as opened.
    static constexpr std::chrono::seconds s_mailDeadline{5};
    // The arguments of xdg-email for the draft, each value an argument of its own.
    static QStringList mailArguments(const MailDraft& draft);
    // One sentence for the user from xdg-email's exit status and output.
    static QString mailFailureText(int status, const QString& output);

    // LibreOffice's program found in PATH now; empty when there is none.
    static QString officeProgram();

private:
    struct Outcome
    {
        bool succeeded;
        QString text;
    };

    // Runs the work on the pool; whatever it throws becomes the error text.
    void runOffMainThread(std::function<Outcome()> work, Completion completion);

    MainThread& m_mainThread;
    Processes& m_processes;
    std::unique_ptr<QThreadPool> m_pool;
};

} // namespace VelLox::Platform
