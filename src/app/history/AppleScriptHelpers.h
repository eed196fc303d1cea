#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace VelLox::Platform {
struct Services;
}

namespace VelLox::App {

// Runs one automation request (what scripts another application elsewhere: a Word stamp, a conversion)
// away from the main thread and reports on the main thread, exactly once. A failure is shown first, in
// an alert, and then reported. No state.
class AppleScriptHelpers
{
public:
    struct Outcome
    {
        bool succeeded = false;
        std::optional<QString> result; // the request's text result, none when it has no text form
        QString briefMessage;           // on failure
        QString fullMessage;            // on failure, when there is no brief one
    };
    using Request = std::function<Outcome()>;
    using Completion = std::function<void(bool succeeded, const std::optional<QString>& result)>;

    // `description` goes to the log. The request runs on a thread of its own; the completion may be empty.
    static void executeAppleScript(const Platform::Services& services, const QString& description, Request request,
                                   Completion completion);

    // The alert's informative text for a failure.
    static QString failureText(const Outcome& outcome);
};

} // namespace VelLox::App
