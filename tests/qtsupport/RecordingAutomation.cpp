/*
 * Turns each call into a Request record, keeps the records in call order and posts the completion
 * with the chosen outcome to the main thread; no document is changed and no mail is composed.
 */
#include "qtsupport/RecordingAutomation.h"

#include "platform/MainThread.h"

namespace VelLox::Test {

using Kind = RecordingAutomation::Request::Kind;

RecordingAutomation::RecordingAutomation(Platform::MainThread& mainThread) : m_mainThread(mainThread) {}

void RecordingAutomation::setAnswer(bool succeeded, const QString& text)
{
    m_succeeded = succeeded;
    m_text = text;
}

void RecordingAutomation::answer(Request request, Completion completion)
{
    m_requests.push_back(std::move(request));
    // The outcome is copied at the time of the request, so a setAnswer made before the completion
    // runs affects only later requests.
    m_mainThread.post([completion = std::move(completion), succeeded = m_succeeded, text = m_text] {
        completion(succeeded, text);
    });
}

void RecordingAutomation::mergeDocx(const Platform::DocxMergeJob& job, Completion completion)
{
    answer({Kind::Merge, job, {}, {}, {}}, std::move(completion));
}

void RecordingAutomation::stampDocxFooter(const Platform::DocxFooterJob& job, Completion completion)
{
    answer({Kind::Stamp, {}, job, {}, {}}, std::move(completion));
}

void RecordingAutomation::convertDocxToPdf(const QString& document, const QString& pdf, Completion completion)
{
    answer({Kind::Convert, {}, {}, document, pdf}, std::move(completion));
}

void RecordingAutomation::composeMail(const Platform::MailDraft& draft, Completion completion)
{
    // The braces fill the five members declared before mail, which is assigned next; they depend
    // on the declaration order in the struct.
    Request request{Request::Kind::Mail, {}, {}, {}, {}};
    request.mail = draft;
    answer(std::move(request), std::move(completion));
}

} // namespace VelLox::Test
