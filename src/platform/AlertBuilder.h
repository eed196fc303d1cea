#pragma once

#include "platform/Alerts.h"

#include <memory>

class QMessageBox;

namespace VelLox::Platform {

// Makes the alert dialog of a request without running it, so that the running (modal or sheet) stays with
// Alerts and a test can look at the very dialog the user would see.
class AlertBuilder
{
public:
    // The check box is named "alertCheckBox", the text field "alertTextField".
    static std::unique_ptr<QMessageBox> build(const AlertRequest& request, QWidget* parent);
    // What the user chose in a closed alert made by build.
    static AlertAnswer answer(const QMessageBox& box);
};

} // namespace VelLox::Platform
