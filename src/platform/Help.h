#pragma once

#include <QtCore/QString>

namespace VelLox::Platform {

// The help book shipped with the application. Main thread.
class Help
{
public:
    static constexpr int FileNotFound = -43;
    static constexpr int OpenFailed = -1;

    virtual ~Help() = default;

    // Opens the page at `path` (relative to the book) at `anchor` (empty: its top); 0 when it was handed to
    // a viewer, FileNotFound when the book or page is missing, OpenFailed when no viewer took it.
    virtual int gotoPage(const QString& path, const QString& anchor) = 0;
};

} // namespace VelLox::Platform
