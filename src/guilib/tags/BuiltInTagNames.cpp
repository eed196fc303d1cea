/*
 * Turns qualified property names into text for people. A fixed table answers the known properties
 * in the application's language; titleOrName asks it first and otherwise builds words from the
 * last part of the name, which are not translated.
 */
#include "guilib/tags/BuiltInTagNames.h"

#include "davlib/Extension.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/OCUtils.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

namespace VelLox::Gui::BuiltInTagNames {

namespace Names = WebDAV::PropertyNames;

QString title(const QString& tagName)
{
    // The table is built once and holds the untranslated texts. Translation happens at each call,
    // so a translator installed later still takes effect.
    static const std::vector<std::pair<std::string, const char*>> titles = {
        {Names::DisplayName, QT_TRANSLATE_NOOP("BuiltInTagNames", "Name")},
        {Names::DocumentID, QT_TRANSLATE_NOOP("BuiltInTagNames", "Document ID")},
        {Names::Comment, QT_TRANSLATE_NOOP("BuiltInTagNames", "Comment")},
        {Names::FileCreated, QT_TRANSLATE_NOOP("BuiltInTagNames", "File Created")},
        {Names::FileModified, QT_TRANSLATE_NOOP("BuiltInTagNames", "File Modified")},
        {Names::GetContentLength, QT_TRANSLATE_NOOP("BuiltInTagNames", "Size")},
        {Names::FolderID, QT_TRANSLATE_NOOP("BuiltInTagNames", "Folder ID")},
        {Names::CreationDate, QT_TRANSLATE_NOOP("BuiltInTagNames", "Created On")},
        {Names::GetLastModified, QT_TRANSLATE_NOOP("BuiltInTagNames", "Last Updated")},
        {Names::GetContentType, QT_TRANSLATE_NOOP("BuiltInTagNames", "Kind")},
        {Names::CreatorDisplayName, QT_TRANSLATE_NOOP("BuiltInTagNames", "Created By")},
        {Names::InitialCreatorUserDisplayName, QT_TRANSLATE_NOOP("BuiltInTagNames", "Created By")},
        {Names::VersionName, QT_TRANSLATE_NOOP("BuiltInTagNames", "Version")},
        {Names::CheckedOutUserDisplayName, QT_TRANSLATE_NOOP("BuiltInTagNames", "Checked Out By")},
        {Names::CheckedOutDate, QT_TRANSLATE_NOOP("BuiltInTagNames", "Checked Out Date")},
        {Names::CheckedInUserDisplayName, QT_TRANSLATE_NOOP("BuiltInTagNames", "Checked In By")},
        {Names::FileName, QT_TRANSLATE_NOOP("BuiltInTagNames", "File Name")},
        {Names::FolderName, QT_TRANSLATE_NOOP("BuiltInTagNames", "Folder Name")},
        {Names::Checksum, QT_TRANSLATE_NOOP("BuiltInTagNames", "Checksum")},
        {Extension::Template::propertyUseTemplate, QT_TRANSLATE_NOOP("BuiltInTagNames", "Folder Template")},
    };
    // The whole name must match, case included: "dav:/comment" does not find "DAV:/comment".
    for (const auto& [property, text] : titles)
        if (tagName == OCUtils::stringToNSString(property))
            return QCoreApplication::translate("BuiltInTagNames", text);
    // A null string, not merely an empty one, is the sign for "unknown" that titleOrName tests.
    return {};
}

QString titleOrName(const QString& tagName)
{
    const QString shown = title(tagName);
    if (!shown.isNull())
        return shown;
    // Any other property by its local name in words: "VELLOX:/use-template" reads "Use Template". The
    // namespace never shows.
    const qsizetype slash = tagName.lastIndexOf(QLatin1Char('/'));
    // The local name starts after whichever separator comes last. In "DAV:/comment" the colon is
    // at 3 and the slash at 4, so it starts at 5; with neither, both are -1 and the whole name is
    // taken.
    const qsizetype colon = tagName.lastIndexOf(QLatin1Char(':'));
    const QString local = tagName.mid(std::max(slash, colon) + 1);
    QStringList words;
    // Only the first letter of a word is changed, so capitals further in survive: "my-fileName"
    // reads "My FileName". Skipping empty parts keeps doubled separators from adding blanks.
    for (const QString& word : local.split(QRegularExpression(QStringLiteral("[-_ .]+")), Qt::SkipEmptyParts))
        words << word.left(1).toUpper() + word.mid(1);
    return words.isEmpty() ? tagName : words.join(QLatin1Char(' '));
}

} // namespace VelLox::Gui::BuiltInTagNames
