#include "platform/QtAlerts.h"

#include "platform/AlertBuilder.h"
#include "platform/ModalGate.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMessageBox>

namespace VelLox::Platform {

QtAlerts::QtAlerts(ModalGate& modalGate) : m_modalGate(modalGate) {}

namespace {

// The window an application-modal alert stands above: the active one, else the main window, so that an
// alert raised while the application is not active still comes up over it rather than anywhere.
QWidget* alertParent()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && qobject_cast<QMainWindow*>(window))
            return window;
    return nullptr;
}

} // namespace

AlertAnswer QtAlerts::run(const AlertRequest& request)
{
    const auto box = AlertBuilder::build(request, alertParent());
    m_modalGate.runModal(*box);
    return AlertBuilder::answer(*box);
}

void QtAlerts::runSheet(QWidget* parent, const AlertRequest& request, Completion completion)
{
    if (!parent) {
        completion(run(request));
        return;
    }
    QMessageBox* box = AlertBuilder::build(request, parent).release();
    box->setWindowModality(Qt::WindowModal);
    QObject::connect(box, &QDialog::finished, box, [box, completion = std::move(completion)] {
        box->deleteLater();
        completion(AlertBuilder::answer(*box));
    });
    box->open();
}

} // namespace VelLox::Platform
