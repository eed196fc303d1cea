#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

namespace VelLox::Gui {

// Decides when a local file and a server document are of the same kind although their endings differ
// (".pages" and ".pages.zip", ".key" and ".keynote"). An ending starts with a full stop and is matched,
// case-sensitively, as a suffix of the last path component, so it may span two extensions.
class ExtensionAliases
{
public:
    using EndingSet = QSet<QString>;

    // Made once, on first use from any thread; only read afterwards, so usable from any thread.
    static const ExtensionAliases& instance();

    const QList<EndingSet>& equivalents() const { return m_equivalents; }
    const QList<EndingSet>& alternatives() const { return m_alternatives; }

    static bool urlIsInSet(const QUrl& url, const EndingSet& set);
    // The first set, in list order, that holds an ending of the URL; null when none.
    static const EndingSet* setForURL(const QUrl& url, const QList<EndingSet>& sets);

    // Whether a local file (first) may be appended as a version of a server document (second).
    bool isAliasUrl(const QUrl& first, const QUrl& second) const;
    bool isAlternativeUrl(const QUrl& first, const QUrl& second) const;
    // The equivalence ending (".numbers.zip") the name has, else its plain extension without full stop.
    QString extensionForUrl(const QUrl& url) const;

private:
    ExtensionAliases();

    QList<EndingSet> m_equivalents;
    QList<EndingSet> m_alternatives;
};

} // namespace VelLox::Gui
