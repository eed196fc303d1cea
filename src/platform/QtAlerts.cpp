#include "platform/QtAlerts.h"

#include "platform/AlertBuilder.h"
#include "platform/ModalGate.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

namespace VelLox::Platform {

QtAlerts::QtAlerts(ModalGate& modalGate) : m_modalGate(modalGate) {}

AlertAnswer QtAlerts::run(const AlertRequest& request)
{
    const auto box = AlertBuilder::build(request, QApplication::activeWindow());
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
