#pragma once

#include <QMap>
#include <QString>

namespace VelLox::App {

// Lower-cased placeholder (braces included) to its value.
using MergeValues = QMap<QString, QString>;

// The placeholder language of master documents: expansion of a text against the values, snippet scripts
// ("{!name(args)}"), their tokenizer and comparisons, and the lookup of snippet files in the personal and
// the shared Snippets folders. Pure text work on local files; one run at a time. Main thread.
class MergeLanguage
{
public:
    // Replacement passes of one expansion.
    static constexpr int s_maxPasses = 100;
    // Continuation lines of a condition's quoted value.
    static constexpr int s_maxContinuationLines = 100;
    // Script calls nested deeper than this are an error: a script that calls itself would never end.
    static constexpr int s_maxDepth = 20;

    // Local folders; either may be empty (no such folder).
    void setSnippetFolders(const QString& personal, const QString& shared);

    // The expansion of the text; "{}" when it expands to nothing. A result holding "{" kept a placeholder
    // without value. May set the error flag (then the result is the error text).
    QString buildStringForPlaceholder(const QString& text, const MergeValues& values, int depth);
    // The value of the snippet script named (with its arguments) by the text between "{!" and "}".
    QString evaluateFile(const QString& call, const MergeValues& values, int depth);
    // Collects one token of `text` up to a character of `terminators`: quotes ('"‘’“”) group, a
    // backslash takes the next character literally. Returns the position just after the terminator, 0 at
    // the end of the text, -1 at the end inside an unclosed quote.
    static int walkString(const QString& text, QString* token, const QString& terminators);

    // The text snippet (script) or the document snippet of that name: personal before shared, the name as
    // written before the name with ".txt" / ".docx". Empty when none, or when the name would reach outside
    // its Snippets folder.
    QString getTxtFile(const QString& name) const;
    QString getSnippetFile(const QString& name) const;

    bool hasError() const { return m_hasError; }
    void clearError() { m_hasError = false; }

private:
    QString findSnippet(const QString& name, const QString& extension) const;
    // One condition line ("if left op right then value"); `index` moves past the continuation lines of
    // a quoted value. False when the line is malformed.
    bool evaluateCondition(const QStringList& lines, int& index, const QStringList& arguments,
                           const MergeValues& values, int depth, bool* holds, QString* value);
    QString error(const QString& text);

    QString m_personal;
    QString m_shared;
    bool m_hasError = false;
};

} // namespace VelLox::App
