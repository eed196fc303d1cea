#pragma once

class QDialog;
class QWidget;

namespace VelLox::Platform {
class ModalGate;
}

namespace VelLox::Gui {

// Runs the dialog as a sheet (window-modal on `window`, or on its own without one) and waits in an event
// loop until it is done, with the modal gate closed meanwhile, as a question in the middle of planning
// must: held notifications wait until it closes. Returns the dialog's result; Rejected for a dialog deleted
// meanwhile (with its window), which ends the wait too.
int runSheetModally(QDialog& dialog, QWidget* window, Platform::ModalGate* gate);
// Serves events until the dialog, already shown, is done or deleted, with the modal gate closed meanwhile.
void waitUntilFinished(QDialog& dialog, Platform::ModalGate* gate);

} // namespace VelLox::Gui
