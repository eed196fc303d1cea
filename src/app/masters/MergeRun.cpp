/*
 * Builds the values for one merge and turns them into a list of insertions and replacements. The
 * order in which the add methods are called sets the precedence, because the first entry for a key
 * stays. Empty entries are then removed, expandFields writes its results back into the same
 * dictionary, and mergeJob reads them. Keys are lower-cased throughout, while the field list keeps
 * the spelling found in the master so that replacements match its text.
 */
#include "app/masters/MergeRun.h"

#include "guilib/bridge/NorvikLog.h"

#include <algorithm>

namespace VelLox::App {

namespace {

// Passes that resolve the placeholders inside a snippet reference when the master was unreadable.
constexpr int kReferencePasses = 10;

// "{}" stands for an expansion to nothing, which is a valid result and not a missing value.
bool keptPlaceholder(const QString& result)
{
    return result != QLatin1String("{}") && result.contains(QLatin1Char('{'));
}

} // namespace

const QString MergeRun::s_mergePrefix = QStringLiteral("MERGE:/");
const QString MergeRun::s_errorValue = QStringLiteral("{*** ERROR ***}");

MergeRun::MergeRun(MergeLanguage& language, MergeTags mergeTags)
    : m_language(language), m_mergeTags(std::move(mergeTags))
{
}

// A tag without a display name gets one made from its own text: "MERGE:/client" gives "{client}".
// The name must begin with the prefix, which both callers check first.
QString MergeRun::keyForTag(const QString& tagName, bool* known) const
{
    const auto found = m_mergeTags.constFind(tagName);
    *known = found != m_mergeTags.constEnd();
    return *known ? *found : QLatin1Char('{') + tagName.mid(s_mergePrefix.size()) + QLatin1Char('}');
}

void MergeRun::addTypedValues(const NamedTexts& typed)
{
    for (const auto& [tagName, text] : typed) {
        if (!tagName.startsWith(s_mergePrefix))
            continue;
        bool known = false;
        const QString key = keyForTag(tagName, &known).toLower();
        // An empty text is stored too and so blocks later sources until removeEmptyValues() runs.
        if (!m_values.contains(key))
            m_values.insert(key, text);
    }
}

void MergeRun::addPersonalValues(const QMap<QString, QString>& personal, bool mine)
{
    for (auto it = personal.constBegin(); it != personal.constEnd(); ++it) {
        // Only a name written "{my..." goes before the folders' values; "{My..." is looked up after them.
        const QString key = it.key().toLower();
        if (it.key().startsWith(QLatin1String("{my"), Qt::CaseSensitive) != mine || m_values.contains(key))
            continue;
        m_values.insert(key, it.value());
    }
}

void MergeRun::addFolderValues(const NamedTexts& properties)
{
    for (const auto& [name, text] : properties) {
        if (!name.startsWith(s_mergePrefix))
            continue;
        bool known = false;
        const QString placeholder = keyForTag(name, &known);
        if (!known)
            NorvikLog(7, "Merge property: {} not found", name);
        const QString key = placeholder.toLower();
        // A nearer folder's value wins even when it is empty; an outer folder cannot fill it in,
        // and the placeholder is listed once.
        if (m_values.contains(key))
            continue;
        m_values.insert(key, text);
        if (text.isEmpty())
            m_folderMissing << placeholder;
    }
}

// Belongs after the last source, since empty entries hold their place until then, and before
// expansion. Without an entry the placeholder survives expansion and is reported as missing; an
// empty entry would count as expanding to nothing.
void MergeRun::removeEmptyValues()
{
    m_values.removeIf([](const auto& entry) { return entry.value().isEmpty(); });
}

void MergeRun::addMissing(const QString& line)
{
    m_missing += QStringLiteral("\n  * ") + line;
}

void MergeRun::expandOne(const QString& field, bool clearError)
{
    const QString key = field.toLower();
    // A field without an entry expands from its own text, which is how "{!script}" and
    // "{@snippet}" fields work without a stored value.
    const QString text = m_values.value(key, field);
    if (clearError)
        m_language.clearError();
    QString result = m_language.buildStringForPlaceholder(text, m_values, 0);
    if (clearError && m_language.hasError()) {
        NorvikLog(9, "Document Template could not expand {}: {}", text, result);
        // The person sees which script failed and why, not only a placeholder without a value.
        m_failed += QStringLiteral("\n  * ") + field +
                    (text == field ? QString() : QStringLiteral(" (") + text + QLatin1Char(')')) +
                    QStringLiteral(": ") + result;
        // Stored in place of the error text, so the message goes to the failed list and not into
        // the document. Returning here keeps the field out of the missing list.
        m_values.insert(key, s_errorValue);
        return;
    }
    if (keptPlaceholder(result))
        addMissing(field);
    // Fields expanded later see this finished text instead of the raw value.
    m_values.insert(key, result);
}

void MergeRun::expandFields(const std::optional<QStringList>& fields, const FieldReader& readFields)
{
    // No list and an empty list differ: without one, mergeJob() works from the values; with an
    // empty one it has nothing to do.
    m_fields = fields;
    if (!m_fields)
        return;
    m_missing.clear();
    m_failed.clear();
    if (m_fields->isEmpty())
        m_values.clear();
    // The count is taken before snippet fields are appended, so those are not walked here and a
    // snippet named inside a snippet is not opened.
    const qsizetype original = m_fields->size();
    for (qsizetype i = 0; i < original; ++i) {
        // A copy is needed because appending to the list below may move its elements.
        const QString field = m_fields->at(i);
        expandOne(field, true);
        const QString result = m_values.value(field.toLower());
        if (!result.startsWith(QLatin1Char('@')))
            continue;
        const QString snippet = m_language.getSnippetFile(result.mid(1));
        if (snippet.isEmpty()) {
            addMissing(result + QStringLiteral(" (") + field + QLatin1Char(')'));
            continue;
        }
        // A snippet that cannot be read adds no fields but is still inserted by mergeJob().
        const std::optional<QStringList> inner = readFields ? readFields(snippet) : std::nullopt;
        for (const QString& placeholder : inner.value_or(QStringList())) {
            if (m_fields->contains(placeholder, Qt::CaseInsensitive))
                continue;
            // Appending lets mergeJob() also replace placeholders that come into the copy with the
            // snippet.
            m_fields->append(placeholder);
            if (m_values.contains(placeholder.toLower()))
                continue;
            const QString expanded = m_language.buildStringForPlaceholder(placeholder, m_values, 0);
            if (keptPlaceholder(expanded))
                addMissing(placeholder);
            m_values.insert(placeholder.toLower(), expanded);
        }
    }
}

Platform::DocxMergeJob MergeRun::mergeJob(const QString& copy) const
{
    Platform::DocxMergeJob job;
    job.document = copy;
    const auto addSnippet = [&](const QString& placeholder, const QString& reference) {
        const QString file = m_language.getSnippetFile(reference.mid(1));
        if (file.isEmpty())
            NorvikLog(7, "Problem with merge: Unable to find {}", reference);
        else
            job.snippets.append({placeholder, file});
    };
    const auto addValue = [&](const QString& placeholder, const QString& value) {
        // An empty value made no step; one equal to its placeholder changes nothing.
        if (!value.isEmpty() && value != placeholder)
            job.replacements.append({placeholder, value});
    };

    if (m_fields) {
        for (const QString& field : *m_fields) {
            const QString value = m_values.value(field.toLower());
            if (value.startsWith(QLatin1Char('@')))
                addSnippet(field, value);
        }
        QStringList byLength = *m_fields;
        // Longer placeholders go first because one may contain another: replacing "{b}" before
        // "{a{b}}" would leave the longer one unfindable. Equal lengths keep the master's order.
        std::stable_sort(byLength.begin(), byLength.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& field : byLength) {
            const auto found = m_values.constFind(field.toLower());
            if (found != m_values.constEnd() && !found->startsWith(QLatin1Char('@')))
                addValue(field, *found);
        }
        return job;
    }

    // The master was unreadable: every value goes in as found.
    QStringList keys = m_values.keys();
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString& key : keys) {
        QString value = m_values.value(key);
        if (value.isEmpty())
            continue;
        // Each round removes one pair of braces around an empty core. "{{{{}}}}" takes two rounds
        // to reach "{{}}", which the next test counts once more and skips, adding 3 in all.
        while (value.contains(QLatin1String("{{{}}}"))) {
            value.replace(QLatin1String("{{{}}}"), QLatin1String("{{}}"));
            ++job.repeatCount;
        }
        if (value == QLatin1String("{{}}")) {
            ++job.repeatCount;
            continue;
        }
        if (value.startsWith(QLatin1Char('@')) && value.contains(QLatin1Char('{'))) {
            // Nothing was expanded in this case, so a file name such as "@letter-{lang}" is
            // completed from the raw values; with "en" it becomes "@letter-en". The limit ends
            // values that keep producing each other.
            for (int pass = 0; pass < kReferencePasses; ++pass) {
                const QString before = value;
                for (const QString& other : keys)
                    value.replace(other, m_values.value(other), Qt::CaseInsensitive);
                if (value == before)
                    break;
            }
        }
        if (value.startsWith(QLatin1Char('@')))
            addSnippet(key, value);
        else
            addValue(key, value);
    }
    return job;
}

} // namespace VelLox::App
