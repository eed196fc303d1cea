/*
 * Expands a text by replacing its innermost placeholder again and again, until the last one has no
 * value or none is left. A "{!" placeholder runs a script: evaluateFile finds the file,
 * evaluateCondition weighs one line of it, and the operands go back through
 * buildStringForPlaceholder, so the three call one another and pass a growing depth along. A
 * failure travels up as result text with m_hasError set. The flag stays set until clearError(), so
 * it must be cleared before an expansion whose outcome is tested.
 */
#include "app/masters/MergeLanguage.h"

#include "app/masters/MasterSupport.h"
#include "guilib/bridge/NorvikLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

namespace VelLox::App {

namespace {

const QChar kSingleQuote = QLatin1Char('\'');
const QChar kDoubleQuote = QLatin1Char('"');
const QChar kLeftSingle = QChar(0x2018);
const QChar kRightSingle = QChar(0x2019);
const QChar kLeftDouble = QChar(0x201C);
const QChar kRightDouble = QChar(0x201D);

bool opensQuote(QChar c)
{
    return c == kSingleQuote || c == kDoubleQuote || c == kLeftSingle || c == kLeftDouble;
}

// The kinds need not match: a text opened by a double quote also ends at a single one. The left
// double quote opens but does not close.
bool closesQuote(QChar c)
{
    return c == kDoubleQuote || c == kRightDouble || c == kSingleQuote || c == kLeftSingle || c == kRightSingle;
}

// "$#" first, then "$1", "$2" ... in that order (so "$10" reads as the first argument and "0").
QString substitute(QString line, const QStringList& arguments)
{
    line.replace(QStringLiteral("$#"), QString::number(arguments.size()));
    // Text put in by an earlier step is scanned again: if the first argument is "$2", the second
    // argument replaces it. A number above the argument count stays as written.
    for (int n = 1; n <= arguments.size(); ++n)
        line.replace(QStringLiteral("$%1").arg(n), arguments.at(n - 1));
    return line;
}

std::optional<double> number(const QString& text)
{
    bool ok = false;
    // An unquoted left operand arrives with the space before its operator, as "5 " from "5 = 5",
    // and still counts as a number.
    const double value = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// The ordering operators read the other way round: ">" holds when the left operand is the smaller.
bool compare(const QString& op, const QString& left, const QString& right)
{
    const auto leftNumber = number(left);
    const auto rightNumber = number(right);
    int order = 0;
    bool equalIgnoringCase = false;
    bool equalExactly = false;
    // Both sides must be numbers to compare as such: "10" and "9" do, while "10" and "9a" are
    // ordered as text.
    if (leftNumber && rightNumber) {
        order = *leftNumber < *rightNumber ? -1 : (*leftNumber > *rightNumber ? 1 : 0);
        equalIgnoringCase = equalExactly = order == 0;
    } else {
        // Text is ordered with regard to case although "=" ignores it, so "a" = "A" holds but "a"
        // >= "A" does not.
        order = QString::compare(left, right, Qt::CaseSensitive);
        equalIgnoringCase = QString::compare(left, right, Qt::CaseInsensitive) == 0;
        equalExactly = order == 0;
    }
    if (op == QLatin1String("="))
        return equalIgnoringCase;
    if (op == QLatin1String("=="))
        return equalExactly;
    if (op == QLatin1String("!="))
        return !equalIgnoringCase;
    if (op == QLatin1String(">"))
        return order < 0;
    if (op == QLatin1String(">="))
        return order <= 0;
    if (op == QLatin1String("<"))
        return order > 0;
    if (op == QLatin1String("<="))
        return order >= 0;
    // A lone "!" is the one operator that gets here, so such a condition does not hold.
    return false;
}

// Whether the file lies below the folder, both as written and once links are resolved.
bool liesBelow(const QString& folder, const QString& file)
{
    if (!isLocalPathBelow(folder, file))
        return false;
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    const QString realFile = QFileInfo(file).canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist, so a link without a target is
    // refused.
    if (realFolder.isEmpty() || realFile.isEmpty())
        return false;
    // The path test also accepts the folder itself, hence the second comparison.
    return isLocalPathBelow(realFolder, realFile) && realFile != realFolder;
}

} // namespace

void MergeLanguage::setSnippetFolders(const QString& personal, const QString& shared)
{
    m_personal = personal;
    m_shared = shared;
}

QString MergeLanguage::error(const QString& text)
{
    m_hasError = true;
    return text;
}

QString MergeLanguage::buildStringForPlaceholder(const QString& input, const MergeValues& values, int depth)
{
    QString text = input;
    // The limit ends values that name each other, such as {a} giving {b} and {b} giving {a}; the
    // text then still holds "{".
    for (int pass = 0; pass < s_maxPasses; ++pass) {
        // No "{" follows the last one, so the pair found is innermost. With {b} as "1", "{a{b}}"
        // becomes "{a1}", which the next pass looks up.
        const qsizetype open = text.lastIndexOf(QLatin1Char('{'));
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('}'), open);
        if (close < 0)
            break;
        const QString placeholder = text.mid(open, close - open + 1);
        const QString key = placeholder.toLower();
        std::optional<QString> value;
        if (const auto found = values.constFind(key); found != values.constEnd())
            value = *found;
        // A script's answer overrides a value stored under the same text. Placeholders in that
        // answer are expanded by the following passes, not by the script.
        if (placeholder.startsWith(QLatin1String("{!"))) {
            value = evaluateFile(placeholder.mid(2, placeholder.size() - 3), values, depth + 1);
            if (m_hasError)
                return *value;
        }
        // A document snippet cannot be merged into text, so the whole result becomes the reference
        // "@name" and anything around the placeholder is dropped.
        if (placeholder.startsWith(QLatin1String("{@")))
            return placeholder.mid(1, placeholder.size() - 2);
        if (placeholder == QLatin1String("{}"))
            value = QString();
        else if (!value)
            break;
        // A value equal to its own placeholder would be put back unchanged on each pass.
        if (value->toLower() == key)
            break;
        text.replace(placeholder, *value, Qt::CaseSensitive);
    }
    // An empty result is marked "{}" to tell it from a kept placeholder. Inserted into another
    // text later, the mark is removed by the "{}" case above.
    return text.isEmpty() ? QStringLiteral("{}") : text;
}

// Spaces before a token and after a closing quote are skipped, and text after the quote joins the
// same token, so 'a' 'b' gives ab. Plain text keeps its spaces and treats quotes as ordinary
// characters.
int MergeLanguage::walkString(const QString& text, QString* token, const QString& terminators)
{
    enum class State { Between, Plain, Quoted };
    State state = State::Between;
    QString collected;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            if (i + 1 < text.size())
                collected += text.at(++i);
            // An escaped character starts a plain token, so an escaped quote or terminator at the
            // start does not act as one.
            if (state == State::Between)
                state = State::Plain;
            continue;
        }
        switch (state) {
        case State::Between:
            if (c == QLatin1Char(' '))
                break;
            if (terminators.contains(c)) {
                *token = collected;
                return int(i + 1);
            }
            if (opensQuote(c)) {
                state = State::Quoted;
                break;
            }
            collected += c;
            state = State::Plain;
            break;
        case State::Plain:
            if (terminators.contains(c)) {
                *token = collected;
                return int(i + 1);
            }
            collected += c;
            break;
        case State::Quoted:
            if (closesQuote(c))
                state = State::Between;
            else
                collected += c;
            break;
        }
    }
    *token = collected;
    return state == State::Quoted ? -1 : 0;
}

QString MergeLanguage::evaluateFile(const QString& call, const MergeValues& values, int depth)
{
    // A call inside a condition adds two to the depth, one for the script and one for the operand.
    // Starting from 0, a script that calls itself there runs at 1, 3 and so on to 19, and its
    // eleventh call, at 21, fails.
    if (depth > s_maxDepth)
        return error(QStringLiteral("Scripts nested too deep:  %1").arg(call));
    QString name = call;
    QStringList arguments;
    if (const qsizetype paren = call.indexOf(QLatin1Char('(')); paren >= 0) {
        name = call.left(paren);
        // The last character is cut as the closing parenthesis, so "f()" leaves an empty text and
        // no arguments.
        const QString argumentText = call.mid(paren + 1).chopped(call.size() > paren + 1 ? 1 : 0);
        qsizetype position = 0;
        while (!argumentText.isEmpty()) {
            QString argument;
            // The position returned counts from the start of the remaining text. In "f(a,)" the
            // walk after the comma finds an empty token, so the script gets two arguments.
            const int stop = walkString(argumentText.mid(position), &argument, QStringLiteral(","));
            arguments << argument;
            if (stop < 0)
                NorvikLog(9, "No matching delimiter found in included file");
            if (stop <= 0)
                break;
            position += stop;
        }
    }

    const QString path = getTxtFile(name);
    if (path.isEmpty())
        return error(QStringLiteral("Unable to find:  %1").arg(name));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return error(QStringLiteral("Unable to find:  %1").arg(name));
    // A script saved in another encoding would put replacement characters into every document made.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString content = utf8.decode(file.readAll());
    if (utf8.hasError())
        return error(QStringLiteral("Unable to read:  %1 is not UTF-8 text").arg(name));
    QStringList lines = content.split(QLatin1Char('\n'));
    // Files written with carriage return and line feed read as the same lines.
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);

    // The first condition that holds decides the value; an "else" ends the script where it stands,
    // and later lines are not read.
    for (int index = 0; index < lines.size(); ++index) {
        const QString line = substitute(lines.at(index), arguments);
        if (line.startsWith(QLatin1String("if"))) {
            bool holds = false;
            QString value;
            // The index moves past a value's continuation lines even when the condition fails, so
            // they are not taken for script lines.
            if (!evaluateCondition(lines, index, arguments, values, depth, &holds, &value))
                return m_hasError ? value : error(QStringLiteral("ScriptLine is not if or else:  %1").arg(line));
            if (holds)
                return value;
            continue;
        }
        if (line.startsWith(QLatin1String("else"))) {
            // Unlike a condition's value, this one is not tokenized: backslashes stay, and only an
            // enclosing pair of single quotes is removed.
            QString value = line.mid(5);
            if (value.size() >= 2 && (value.front() == kSingleQuote || value.front() == kLeftSingle) &&
                (value.back() == kSingleQuote || value.back() == kRightSingle))
                value = value.mid(1, value.size() - 2);
            return value;
        }
        return error(QStringLiteral("ScriptLine is not if or else:  %1").arg(line));
    }
    // Reached when no line was an "else" and no condition held.
    return {};
}

bool MergeLanguage::evaluateCondition(const QStringList& lines, int& index, const QStringList& arguments,
                                      const MergeValues& values, int depth, bool* holds, QString* value)
{
    const QString rest = substitute(lines.at(index), arguments).mid(3);
    QString left;
    int position = walkString(rest, &left, QStringLiteral("=!<>"));
    if (position <= 0)
        return false;
    // In "{a} >= 5" the walk stops after ">" at position 5, and the "=" found there completes the
    // operator.
    QString op = rest.at(position - 1);
    if (position < rest.size() && rest.at(position) == QLatin1Char('=')) {
        op += QLatin1Char('=');
        ++position;
    }
    const QString afterOperator = rest.mid(position);
    // The first " then " after the operator ends the right operand, even inside quotes.
    const qsizetype then = afterOperator.indexOf(QLatin1String(" then "));
    if (then < 0)
        return false;
    QString right;
    if (walkString(afterOperator.left(then), &right, {}) < 0)
        return false;

    // Operands are expanded after the line has been split, so quotes or operators within a value
    // cannot change how the line reads. Script arguments, in contrast, are already in place by
    // then.
    const QString leftValue = buildStringForPlaceholder(left, values, depth + 1);
    if (m_hasError) {
        *value = leftValue;
        return false;
    }
    const QString rightValue = buildStringForPlaceholder(right, values, depth + 1);
    if (m_hasError) {
        *value = rightValue;
        return false;
    }

    QString result;
    int stop = walkString(afterOperator.mid(then + 6), &result, {});
    for (int added = 0; stop < 0 && added < s_maxContinuationLines && index + 1 < lines.size(); ++added) {
        ++index;
        QString more;
        // The added quote puts the walk back inside the open quotation, so leading spaces are
        // kept. A value opened as 'a and closed on the next line as b' gives a and b on two lines.
        stop = walkString(QLatin1Char('\'') + substitute(lines.at(index), arguments), &more, {});
        result += QLatin1Char('\n') + more;
    }
    *holds = compare(op, leftValue, rightValue);
    *value = result;
    return true;
}

QString MergeLanguage::findSnippet(const QString& name, const QString& extension) const
{
    if (name.isEmpty())
        return {};
    for (const QString& folder : {m_personal, m_shared}) {
        if (folder.isEmpty())
            continue;
        for (const QString& candidate : {name, name + extension}) {
            const QString path = folder + QLatin1Char('/') + candidate;
            const QFileInfo info(path);
            // exists() follows links and is false for a broken one; the link test lets that case
            // through to be logged below.
            if (!info.exists() && !info.isSymLink())
                continue;
            if (!liesBelow(folder, path)) {
                NorvikLog(7, "Snippet {} lies outside {}", path, folder);
                continue;
            }
            // A folder of that name is passed over and the next candidate tried.
            if (info.isFile())
                return path;
        }
    }
    return {};
}

QString MergeLanguage::getTxtFile(const QString& name) const
{
    return findSnippet(name, QStringLiteral(".txt"));
}

QString MergeLanguage::getSnippetFile(const QString& name) const
{
    return findSnippet(name, QStringLiteral(".docx"));
}

} // namespace VelLox::App
