/*
 * Defines the logging category that the platform layer's messages go through.
 */
#include "platform/PlatformLog.h"

namespace VelLox::Platform {

Q_LOGGING_CATEGORY(platformLog, "vellox.platform")

} // namespace VelLox::Platform
