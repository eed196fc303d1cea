/*
 * Turns an exception from a saved view operation into a message with an optional reason and shows
 * both in a critical alert.
 */
#include "app/search/SavedViewErrors.h"

#include "netlib/HttpResponseException.h"
#include "platform/Alerts.h"
#include "platform/Services.h"

#include <QCoreApplication>

namespace VelLox::App::SavedViewErrors {

// Rethrows the stored exception to sort it by type, so the pointer must not be null. The HTTP case
// stands first because the first matching handler wins.
Description describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Net::HttpResponseException& refused) {
        // The server's own message is preferred; the exception's text stands in when that is
        // empty.
        Description description{QString::fromStdString(refused.getServerMessage().empty()
                                                           ? std::string(refused.what())
                                                           : refused.getServerMessage()),
                                {}};
        // Only a 403 answer gets a reason; in the other cases it stays empty.
        if (refused.getResponseCode() == boost::beast::http::status::forbidden)
            description.reason =
                QCoreApplication::translate("SavedViewErrors", "Only administrators can edit global views");
        return description;
    } catch (const std::exception& other) {
        return {QString::fromStdString(other.what()), {}};
    } catch (...) {
        return {QCoreApplication::translate("SavedViewErrors", "Unknown error"), {}};
    }
}

void present(const Platform::Services& services, QWidget* parent, const std::exception_ptr& error)
{
    if (!services.alerts)
        return;
    const Description description = describe(error);
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Critical;
    request.objectName = QStringLiteral("savedViewError");
    request.title = description.message;
    request.message = description.reason;
    // With a parent the alert is attached to it as a sheet, and the answer is ignored because
    // there is nothing to choose.
    if (parent)
        services.alerts->runSheet(parent, request, [](const Platform::AlertAnswer&) {});
    else
        services.alerts->run(request);
}

} // namespace VelLox::App::SavedViewErrors
