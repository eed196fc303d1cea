/*
 * Filters events for windows being shown application-modally, records a test failure for each and
 * queues its closing.
 */
#include "qtsupport/ModalWindowGuard.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace VelLox::Test {

bool ModalWindowGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow() || window->windowModality() != Qt::ApplicationModal)
        return false;
    ADD_FAILURE() << "a real application-modal window opened: " << window->metaObject()->className() << " \""
                  << window->objectName().toStdString() << "\"";
    // Queued, so that the modal loop that is starting runs it and returns.
    QTimer::singleShot(0, window, [window] {
        // The window is the timer's context, so this does not run once the window is deleted. A
        // dialog's exec loop ends through done, with Rejected as its result; other widgets are
        // just hidden.
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->done(QDialog::Rejected);
        else
            window->hide();
    });
    // The Show event still reaches the window, which stays open until the queued close runs.
    return false;
}

} // namespace VelLox::Test
