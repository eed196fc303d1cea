#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

namespace VelLox::Gui {

// The progress sheet as task processors see it. Main thread.
class ProgressMonitor
{
public:
    // What the cancel button does; empty hides the button.
    using CancelFunction = std::function<void()>;

    virtual ~ProgressMonitor() = default;

    // Opens the sheet unless it is open already, which then only takes the new title, cancel action and
    // an empty text line and bar.
    virtual void startWithTitle(const QString& title, CancelFunction cancel) = 0;
    // Closes the sheet and forgets the cancel action.
    virtual void finish() = 0;
    virtual void setProgress(double progress, double range) = 0;
    virtual void setTaskProgress(double progress, double range) = 0;
    virtual void setTaskText(const QString& text) = 0;
    // How far the run is in things a person counts: items done of all, bytes sent of all.
    virtual void setCountText(const QString&) {}
    // The bytes of the transfer under way, for its rate and the time it still takes; a total of 0 says
    // that no transfer worth timing runs.
    virtual void setTransferBytes(std::int64_t /*done*/, std::int64_t /*total*/) {}
    // The error alert of a run; returns when the user has closed it.
    virtual void error(const QString& error, const QString& message) = 0;
    virtual bool isVisible() const = 0;
    virtual QWidget* window() const = 0;
    virtual bool indeterminate() const = 0;
    virtual void setIndeterminate(bool indeterminate) = 0;
};

} // namespace VelLox::Gui
