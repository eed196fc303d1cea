/*
 * Answers alerts from the script's queue, and separately drives the real alert box to learn which
 * button each way of ending it gives. A modal question takes its answer first, then runs the hook
 * and the optional nested loop, and returns. A sheet takes its answer at once too, but delivers it
 * through the main thread's post.
 */
#include "qtsupport/ScriptedAlerts.h"

#include "platform/AlertBuilder.h"
#include "platform/MainThread.h"

#include <QtCore/QEventLoop>
#include <QtTest/QTest>
#include <QtWidgets/QMessageBox>

#include <functional>

namespace VelLox::Test {

namespace {

std::string describe(const Platform::AlertRequest& request)
{
    return "alert \"" + request.title.toStdString() + "\": \"" + request.message.toStdString() + "\"";
}

} // namespace

EndingAnswers endingAnswers(const Platform::AlertRequest& request)
{
    EndingAnswers answers;
    const auto answered = [](const QMessageBox& box) {
        // A box without a clicked button gives -1; the answer is read only when there is one.
        return box.clickedButton() ? Platform::AlertBuilder::answer(box).button : -1;
    };
    {
        // Each ending gets a box of its own, since a box that has been ended keeps its clicked
        // button.
        const auto box = Platform::AlertBuilder::build(request, nullptr);
        box->show();
        QTest::keyClick(box.get(), Qt::Key_Escape);
        answers.escape = answered(*box);
    }
    {
        const auto box = Platform::AlertBuilder::build(request, nullptr);
        box->show();
        // Return goes to the widget with the focus, as from a keyboard, and to the box only when
        // nothing in it has the focus.
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box.get(), Qt::Key_Return);
        answers.enter = answered(*box);
    }
    const auto box = Platform::AlertBuilder::build(request, nullptr);
    box->show();
    box->close();
    answers.close = answered(*box);
    return answers;
}

ScriptedAlerts::ScriptedAlerts(Platform::MainThread& mainThread) : m_mainThread(mainThread) {}

bool ScriptedAlerts::isLoadWarning(const Platform::AlertRequest& request) const
{
    return !m_scriptLoadWarnings && request.title == QLatin1String("VelLox warning...");
}

Platform::AlertAnswer ScriptedAlerts::run(const Platform::AlertRequest& request)
{
    if (isLoadWarning(request))
        return {};
    // Taken before the hook runs, so an answer queued by the hook serves a later question, not
    // this one.
    Platform::AlertAnswer answer = take(request, describe(request));
    if (m_whileOpen)
        m_whileOpen(request);
    if (m_nestedLoops) {
        // A few rounds of the posted queue: deletes posted in one round are delivered in the next.
        QEventLoop loop;
        int rounds = 0;
        std::function<void()> round = [&] {
            // Rounds 1 and 2 post another round behind what is already queued; round 3 ends the
            // loop.
            if (++rounds < 3)
                QMetaObject::invokeMethod(&loop, round, Qt::QueuedConnection);
            else
                loop.quit();
        };
        QMetaObject::invokeMethod(&loop, round, Qt::QueuedConnection);
        loop.exec();
    }
    return answer;
}

void ScriptedAlerts::runSheet(QWidget*, const Platform::AlertRequest& request, Completion completion)
{
    if (isLoadWarning(request)) {
        m_mainThread.post([completion = std::move(completion)] { completion({}); });
        return;
    }
    // take() runs while the closure is built, so sheets use up answers in the order they are
    // asked, and an unscripted one fails here rather than at delivery.
    m_mainThread.post([completion = std::move(completion), answer = take(request, describe(request))] {
        completion(answer);
    });
}

} // namespace VelLox::Test
