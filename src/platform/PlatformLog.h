#pragma once

#include <QtCore/QLoggingCategory>

namespace VelLox::Platform {

// Messages of the platform layer; it sits below the application log.
Q_DECLARE_LOGGING_CATEGORY(platformLog)

} // namespace VelLox::Platform
