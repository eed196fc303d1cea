#pragma once

#include "platform/Automation.h"

#include <vector>

namespace VelLox::Platform {
class MainThread;
}

namespace VelLox::Test {

// Automation that records what it is asked and answers `setAnswer`'s outcome (success by default), on the
// main thread after the call returns, as the real one does. It cannot edit .docx documents unless told.
// Main thread.
class RecordingAutomation : public Platform::Automation
{
public:
    struct Request
    {
        enum class Kind {
            Merge,
            Stamp,
            Convert,
            Mail,
        };
        Kind kind;
        Platform::DocxMergeJob merge;
        Platform::DocxFooterJob footer;
        QString document; // conversions
        QString pdf;
        Platform::MailDraft mail;
    };

    explicit RecordingAutomation(Platform::MainThread& mainThread);

    bool canEditDocx() const override { return m_canEditDocx; }
    void mergeDocx(const Platform::DocxMergeJob& job, Completion completion) override;
    void stampDocxFooter(const Platform::DocxFooterJob& job, Completion completion) override;
    void convertDocxToPdf(const QString& document, const QString& pdf, Completion completion) override;
    void composeMail(const Platform::MailDraft& draft, Completion completion) override;

    void setCanEditDocx(bool can) { m_canEditDocx = can; }
    void setAnswer(bool succeeded, const QString& text);
    const std::vector<Request>& requests() const { return m_requests; }

private:
    void answer(Request request, Completion completion);

    Platform::MainThread& m_mainThread;
    bool m_canEditDocx = false;
    bool m_succeeded = true;
    QString m_text;
    std::vector<Request> m_requests;
};

} // namespace VelLox::Test
