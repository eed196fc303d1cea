/*
 * Small string helpers for trimming, blank tests and escaping; the blank test builds on trim(),
 * the AppleScript escaping on stringEscaping().
 */
#include "guilib/widgets/StringCategories.h"

namespace VelLox::Gui {

namespace {

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

QString trim(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isSpaceOrTab(text.at(first)))
        ++first;
    while (last > first && isSpaceOrTab(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

bool isEmpty(const QString& text)
{
    return text.isEmpty();
}

bool isBlank(const QString& text)
{
    return isEmpty(trim(text));
}

QString stringEscaping(const QString& text, const QString& characters, const QString& escape)
{
    QString result = text;
    // Each pass also sees what earlier passes inserted, so the escape character itself must be
    // listed first: with the quote first, its new backslash would be doubled.
    for (const QChar c : characters)
        result.replace(c, escape + c);
    return result;
}

QString stringByEscapingForAppleScript(const QString& text)
{
    return stringEscaping(text, QStringLiteral("\\\""), QStringLiteral("\\"));
}

} // namespace VelLox::Gui
