#pragma once

#include <QString>

#include <exception>

class QWidget;

namespace VelLox::Platform {
struct Services;
}

namespace VelLox::App {

// What a refused change of a saved view tells the user: the server's or the core's message, and for a
// refusal of rights (403) why.
namespace SavedViewErrors {

struct Description
{
    QString message;
    // Empty unless the server refused the change for lack of rights.
    QString reason;
};

// Understands the exception; anything that is no core error reads "Unknown error".
Description describe(const std::exception_ptr& error);
// A critical alert, on `parent`'s window when given.
void present(const Platform::Services& services, QWidget* parent, const std::exception_ptr& error);

} // namespace SavedViewErrors
} // namespace VelLox::App
