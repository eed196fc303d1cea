/*
 * Compares file names by their endings against two fixed lists of sets: equivalents, where one
 * form is the zipped other, and alternatives, where two endings stand for the same kind. The
 * public checks look up the set of the first URL, test the second against it, and use the plain
 * extension where the sets do not decide.
 */
#include "guilib/bridge/ExtensionAliases.h"

namespace VelLox::Gui {

namespace {

// A dot in first place starts a hidden file's name, not an extension: ".profile" gives an empty
// text, "a.tar.gz" gives "gz".
QString pathExtension(const QUrl& url)
{
    const QString name = url.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot <= 0 ? QString() : name.mid(dot + 1);
}

} // namespace

ExtensionAliases::ExtensionAliases()
    : m_equivalents{{QStringLiteral(".pages"), QStringLiteral(".pages.zip")},
                    {QStringLiteral(".numbers"), QStringLiteral(".numbers.zip")},
                    {QStringLiteral(".key"), QStringLiteral(".key.zip")}},
      m_alternatives{{QStringLiteral(".key"), QStringLiteral(".keynote")}}
{
}

const ExtensionAliases& ExtensionAliases::instance()
{
    static const ExtensionAliases aliases;
    return aliases;
}

bool ExtensionAliases::urlIsInSet(const QUrl& url, const EndingSet& set)
{
    const QString name = url.fileName();
    for (const QString& ending : set) {
        if (name.endsWith(ending))
            return true;
    }
    return false;
}

const ExtensionAliases::EndingSet* ExtensionAliases::setForURL(const QUrl& url, const QList<EndingSet>& sets)
{
    for (const EndingSet& set : sets) {
        if (urlIsInSet(url, set))
            return &set;
    }
    return nullptr;
}

// Without a common set the last extensions decide, ignoring case, so "a.JPG" matches "b.jpg" and
// two names without extension match. Sets are not chained: "a.key.zip" and "a.keynote" share none
// and do not match.
bool ExtensionAliases::isAliasUrl(const QUrl& first, const QUrl& second) const
{
    const EndingSet* alternative = setForURL(first, m_alternatives);
    if (alternative && urlIsInSet(second, *alternative))
        return true;
    const EndingSet* equivalent = setForURL(first, m_equivalents);
    if (equivalent && urlIsInSet(second, *equivalent))
        return true;
    return pathExtension(first).compare(pathExtension(second), Qt::CaseInsensitive) == 0;
}

bool ExtensionAliases::isAlternativeUrl(const QUrl& first, const QUrl& second) const
{
    // Needed because two ".key" files are both in the same set and would otherwise count as
    // alternatives.
    if (pathExtension(first) == pathExtension(second))
        return false;
    const EndingSet* alternative = setForURL(first, m_alternatives);
    return alternative && urlIsInSet(second, *alternative);
}

QString ExtensionAliases::extensionForUrl(const QUrl& url) const
{
    const QString name = url.fileName();
    for (const EndingSet& set : m_equivalents) {
        for (const QString& ending : set) {
            // The order within a set does not matter: "x.pages.zip" does not end with ".pages", so
            // one ending at most fits.
            if (name.endsWith(ending))
                return ending;
        }
    }
    return pathExtension(url);
}

} // namespace VelLox::Gui
