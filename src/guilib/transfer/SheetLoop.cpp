/*
 * Blocks the caller in a nested event loop while a dialog is open, with a scoped object keeping
 * the gate closed until the function returns.
 */
#include "guilib/transfer/SheetLoop.h"

#include "platform/ModalGate.h"

#include <QDialog>
#include <QEventLoop>
#include <QPointer>

#include <optional>

namespace VelLox::Gui {

int runSheetModally(QDialog& dialog, QWidget* window, Platform::ModalGate* gate)
{
    std::optional<Platform::ModalGate::Closed> closed;
    if (gate)
        closed.emplace(*gate);
    if (window) {
        dialog.setParent(window, dialog.windowFlags() | Qt::Sheet);
        dialog.setWindowModality(Qt::WindowModal);
    }
    // Events served during the wait may delete the dialog, so this pointer is tested before the
    // dialog is touched again.
    QPointer<QDialog> alive(&dialog);
    dialog.open();
    // A dialog already closed again has sent its signal, and a wait would not end. The gate is
    // already held here, hence null.
    if (dialog.isVisible())
        waitUntilFinished(dialog, nullptr);
    if (!alive)
        return QDialog::Rejected;
    dialog.hide();
    return dialog.result();
}

void waitUntilFinished(QDialog& dialog, Platform::ModalGate* gate)
{
    std::optional<Platform::ModalGate::Closed> closed;
    if (gate)
        closed.emplace(*gate);
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    // A dialog deleted with its window ends the wait as well: it will never finish.
    QObject::connect(&dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace VelLox::Gui
