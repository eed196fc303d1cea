#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QWidget;

namespace VelLox::Platform {

enum class AlertStyle { Informational, Warning, Critical };

struct AlertRequest
{
    AlertStyle style = AlertStyle::Warning;
    QString title;        // the alert's bold text
    QString message;      // the informative text below it
    QStringList buttons;  // up to three; none gives "OK"
    int defaultButton = 0; // the one Return presses: never a destructive answer
    int escapeButton = -1; // the one Escape presses; -1: the one titled "Cancel", else "No"
    QString checkBoxText; // empty: no check box
    bool checkBoxChecked = false;
    bool hasTextField = false;
    QString textFieldText;
    QString textFieldPlaceholder;
    bool secureTextField = false;
    QStringList textFieldChoices; // not empty: the text field is a combo box offering these
    QString details;              // empty: no details
    QString objectName;
};

struct AlertAnswer
{
    int button = 0; // index into AlertRequest::buttons (0 for the implicit "OK")
    bool checked = false;
    QString text;
};

// Alerts shown to the user. Main thread.
class Alerts
{
public:
    using Completion = std::function<void(const AlertAnswer&)>;

    virtual ~Alerts() = default;

    // Application-modal: returns when the user has closed the alert.
    virtual AlertAnswer run(const AlertRequest& request) = 0;
    // Window-modal on `parent`'s window; returns at once, `completion` runs on the main thread when the
    // alert is closed. A null parent runs it application-modally, then calls `completion`.
    virtual void runSheet(QWidget* parent, const AlertRequest& request, Completion completion) = 0;
};

} // namespace VelLox::Platform
