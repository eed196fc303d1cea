#pragma once

#include <QString>

#include <functional>

namespace VelLox::Platform {
struct Services;
}

namespace VelLox::App {

// Which comparer handles a file and how it is run. Codes: 0 none, 11 to 13 Word (none on this system),
// 101 the external comparison tool (preference ExternalComparerPath). Main thread.
class CompareScripter
{
public:
    static constexpr qint64 s_wordFirst = 11;
    static constexpr qint64 s_wordLast = 13;
    static constexpr qint64 s_externalTool = 101;

    // Called once on the main thread: whether the comparer ran.
    using Completion = std::function<void(bool)>;

    // The document comparer's code for ".doc" and ".docx", else 0.
    static qint64 compareAsDoc(const QString& path);
    // The alternative comparer's code when its file-type list (empty: every type) holds the extension.
    static qint64 compareAsAlt1(const QString& path);
    // Empty when some comparer handles the path, else "Not supported".
    static QString canBeCompareTarget(const QString& path);
    // What a person must do to compare a file of this type, for a file no comparer takes.
    static QString whyNoComparer(const QString& path);

    // Runs the comparer for the pair: file 1 the base, file 2 the changed one. The external tool gets the
    // two paths as its only arguments, never through a shell, and runs off the main thread; the
    // completion comes when it has exited. Word comparers are not available: the user is told and the
    // completion gets NO.
    static void compareFile1(const Platform::Services& services, const QString& file1, const QString& file2,
                             const QString& author, Completion completion);
};

} // namespace VelLox::App
