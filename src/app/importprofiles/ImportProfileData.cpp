/*
 * Converts an import profile between XML and a tree of objects, and saves it to disk.
 * ImportProfileData::parse walks the children of the root and hands each part to the parse method
 * of its own type; toBytes writes the same elements back in a fixed order. The rules are either a
 * tree of questions, whose answers lead to further questions or to destinations, or one plain
 * destination, and the question wins when both are set. parse also remembers the action and the
 * showreadonly text it found, which toBytes needs to write that attribute back. saveToFile checks
 * the file name, serializes, writes a temporary file and renames it over the target.
 */
#include "app/importprofiles/ImportProfileData.h"

#include "common/FileName.h"
#include "common/System.h"
#include "common/XML_Document.h"

#include <xercesc/dom/DOM.hpp>

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace VelLox::App {

namespace {

QString toQString(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string cpp(const QString& text)
{
    return text.toStdString();
}

// Keeps a missing attribute apart from an empty one. The writers rely on this to leave out what
// was not there, such as a tag's value or the backup folder.
std::optional<QString> optionalAttribute(const xercesc::DOMElement* element, const char* name)
{
    if (!XML_Document::hasAttribute(element, name))
        return std::nullopt;
    return toQString(XML_Document::attribute(element, name));
}

xercesc::DOMElement* appendElement(XML_Document& document, xercesc::DOMElement* parent, const char* name)
{
    xercesc::DOMElement* element = document.createElement("", name);
    parent->appendChild(element);
    return element;
}

// The key is always written, empty if the tag has no name, while the value is written only if
// present. A tag without a value therefore reads back without one.
void appendTags(XML_Document& document, xercesc::DOMElement* parent,
                const std::vector<ImportProfileTagPtr>& tags)
{
    for (const ImportProfileTagPtr& tag : tags) {
        xercesc::DOMElement* element = appendElement(document, parent, "tag");
        document.setAttribute(element, "key", cpp(tag->tagName.value_or(QString())));
        if (tag->tagValue)
            document.setAttribute(element, "value", cpp(*tag->tagValue));
    }
}

// The element of a destination, or of a question with its answers, appended to `node`.
void appendDestination(XML_Document& document, const ImportProfileDestination* destination,
                       xercesc::DOMElement* node)
{
    // A null destination still gives an element, with empty value and tagset. It reads back as a
    // destination without a folder, which countErrors counts as one error, just like an answer
    // that has no destination.
    xercesc::DOMElement* element = document.createElement("", "destination");
    document.setAttribute(element, "value",
                          cpp(destination ? destination->folderName.value_or(QString()) : QString()));
    document.setAttribute(element, "tagset", cpp(destination ? destination->tagsetName : QString()));
    if (destination)
        appendTags(document, element, destination->tags);
    node->appendChild(element);
}

void appendQuestion(XML_Document& document, const ImportProfileQuestion& question, xercesc::DOMElement* node)
{
    xercesc::DOMElement* element = document.createElement("", "question");
    document.setAttribute(element, "prompt", cpp(question.prompt.value_or(QString())));
    for (const ImportProfileAnswerPtr& answer : question.answers) {
        xercesc::DOMElement* answerElement = document.createElement("", "answer");
        document.setAttribute(answerElement, "value", cpp(answer->answer));
        // Recurses down the follow-up questions, so they must form a tree: a question reachable
        // from its own answers would never end. If an answer has both, the follow-up question is
        // written and the destination is dropped.
        if (answer->nextQuestion)
            appendQuestion(document, *answer->nextQuestion, answerElement);
        else
            appendDestination(document, answer->destination.get(), answerElement);
        element->appendChild(answerElement);
    }
    node->appendChild(element);
}

// Takes each child element as a tag without checking its name.
std::vector<ImportProfileTagPtr> readTags(const xercesc::DOMElement* element)
{
    std::vector<ImportProfileTagPtr> tags;
    for (const xercesc::DOMElement* child : XML_Document::childElements(element)) {
        auto tag = std::make_shared<ImportProfileTag>();
        tag->parse(child);
        tags.push_back(std::move(tag));
    }
    return tags;
}

// An index past the end is ignored, so callers may pass a stale one.
template <typename T> void removeAt(std::vector<T>& list, std::size_t index)
{
    if (index < list.size())
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

// Compares addresses, not content, so an entry with equal values but its own object stays in the
// list.
template <typename T, typename U> void removeByIdentity(std::vector<std::shared_ptr<T>>& list, const U* item)
{
    std::erase_if(list, [item](const std::shared_ptr<T>& entry) { return entry.get() == item; });
}

} // namespace

// Lets saveToFile join the name to a folder without leaving it. "a/b" would point into another
// folder, "." and ".." are folders themselves, and a NUL would cut the path short in system calls.
bool isSingleFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0')) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

// Assigns both fields in any case, so a missing attribute clears an earlier value.
void ImportProfileTag::parse(const xercesc::DOMElement* element)
{
    tagName = optionalAttribute(element, "key");
    tagValue = optionalAttribute(element, "value");
}

// Meant for a fresh object: tags are added to those already there, and a missing name leaves the
// current one.
void ImportProfileTagSet::parse(const xercesc::DOMElement* element)
{
    if (auto name = optionalAttribute(element, "name"))
        tagsetName = *name;
    for (ImportProfileTagPtr& tag : readTags(element))
        tags.push_back(std::move(tag));
}

void ImportProfileTagSet::removeTagAtIndex(std::size_t index)
{
    removeAt(tags, index);
}

void ImportProfileTagSets::parse(const xercesc::DOMElement* element)
{
    // Cleared first, so parsing again replaces the sets instead of adding to them.
    tagsets.clear();
    for (const xercesc::DOMElement* child : XML_Document::childElements(element)) {
        auto set = std::make_shared<ImportProfileTagSet>();
        set->parse(child);
        tagsets.push_back(std::move(set));
    }
}

void ImportProfileTagSets::removeTagSet(const ImportProfileTagSet* set)
{
    removeByIdentity(tagsets, set);
}

// Like the tag set, it adds to the existing tags and keeps the current value of each missing
// attribute, so it expects a new object.
void ImportProfileDestination::parse(const xercesc::DOMElement* element)
{
    if (auto value = optionalAttribute(element, "value"))
        folderName = *value;
    if (auto set = optionalAttribute(element, "tagset"))
        tagsetName = *set;
    for (ImportProfileTagPtr& tag : readTags(element))
        tags.push_back(std::move(tag));
}

void ImportProfileDestination::removeTagAtIndex(std::size_t index)
{
    removeAt(tags, index);
}

QString ImportProfileDestination::shortName() const
{
    const QString path = folderName.value_or(QString());
    // For "A/B/C" the last slash is at 3, so the text from 4 on, "C", is returned. Without a slash
    // the -1 becomes 0 and the whole path is returned; a path ending in a slash gives empty text.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

void ImportProfileQuestion::parse(const xercesc::DOMElement* element)
{
    if (auto text = optionalAttribute(element, "prompt"))
        prompt = *text;
    for (const xercesc::DOMElement* child : XML_Document::childElements(element)) {
        auto answer = std::make_shared<ImportProfileAnswer>();
        answer->parse(child);
        answers.push_back(std::move(answer));
    }
}

void ImportProfileQuestion::removeAnswer(const ImportProfileAnswer* answer)
{
    removeByIdentity(answers, answer);
}

// Counts the dead ends in the question tree. A question whose three answers lead to the folder
// "Bills", to a destination with an empty folder and to a question without answers gives 0 + 1 + 1
// = 2.
int ImportProfileQuestion::countErrors() const
{
    // A question nobody can answer is one error in itself.
    if (answers.empty())
        return 1;
    int count = 0;
    for (const ImportProfileAnswerPtr& answer : answers) {
        if (answer->nextQuestion)
            count += answer->nextQuestion->countErrors();
        else if (answer->destination)
            count += answer->destination->folderName.value_or(QString()).isEmpty() ? 1 : 0;
        else
            count += 1;
    }
    return count;
}

void ImportProfileAnswer::parse(const xercesc::DOMElement* element)
{
    if (auto value = optionalAttribute(element, "value"))
        answer = *value;
    const auto children = XML_Document::childElements(element);
    if (children.empty())
        return;
    // Only the first child counts, and it decides the kind of answer. Any other element name
    // leaves both pointers null, which countErrors reports as an error.
    const std::string name = XML_Document::qualifiedName(children.front());
    if (name == "question") {
        nextQuestion = std::make_shared<ImportProfileQuestion>();
        nextQuestion->parse(children.front());
    } else if (name == "destination") {
        destination = std::make_shared<ImportProfileDestination>();
        destination->parse(children.front());
    }
}

std::shared_ptr<ImportProfileData> ImportProfileData::create()
{
    return std::shared_ptr<ImportProfileData>(new ImportProfileData());
}

// These words are the values of the action attribute in the file, so changing one makes existing
// profiles read back as "ask". A code without a word of its own is also written as "ask".
QString ImportProfileData::actionText(int action)
{
    switch (action) {
    case ActionNone:
        return QStringLiteral("none");
    case ActionTrash:
        return QStringLiteral("trash");
    case ActionMove:
        return QStringLiteral("move");
    case ActionKeep:
        return QStringLiteral("keep");
    case ActionDelete:
        return QStringLiteral("delete");
    default:
        return QStringLiteral("ask");
    }
}

// Finds the code by comparing with actionText, so the two cannot drift apart. The loop relies on
// the action codes being consecutive from ActionNone to ActionDelete. Unknown text, including a
// different case such as "Trash", gives ActionAsk.
int ImportProfileData::actionFromText(const QString& text)
{
    for (int action = ActionNone; action <= ActionDelete; ++action)
        if (action != ActionAsk && text == actionText(action))
            return action;
    return ActionAsk;
}

// Reads a number with a decimal point whatever the locale, and gives 0 when there is none. Text
// after the number is ignored: " +1.25x" loses the blank and the plus sign and gives 1.25.
double ImportProfileData::readDecimal(const QString& text)
{
    const std::string bytes = text.toStdString();
    const char* begin = bytes.data();
    const char* end = begin + bytes.size();
    // from_chars accepts neither leading white space nor a plus sign, so both are skipped by hand.
    while (begin != end && (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r'))
        ++begin;
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    // A number out of range is reported as an error, but "inf" and "nan" are parsed without one,
    // so they need the separate finite check.
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0;
    return value;
}

// Looks at the first child node only. An element without content gives no value, so in parse the
// field keeps what it had.
std::optional<QString> ImportProfileData::elementText(const xercesc::DOMElement* element)
{
    const xercesc::DOMNode* child = element->getFirstChild();
    if (!child)
        return std::nullopt;
    return toQString(XML_Document::text(child));
}

// Elements may come in any order and unknown ones are skipped. A field whose element is missing
// keeps its current value.
void ImportProfileData::parse(const XML_Document& document)
{
    const xercesc::DOMElement* root = document.documentElement();
    for (const xercesc::DOMElement* element : XML_Document::childElements(root)) {
        const std::string name = XML_Document::qualifiedName(element);
        if (name == "profiletype") {
            // Empty text is ignored too, so the profile type is never overwritten with nothing.
            if (auto text = elementText(element); text && !text->isEmpty())
                profileType = *text;
        } else if (name == "description") {
            if (auto text = elementText(element))
                description = *text;
        } else if (name == "localfolder") {
            if (auto text = elementText(element))
                localfolder = *text;
            // Kept as the raw text, or as absent, so toBytes can write it back unchanged.
            readShowReadOnly = optionalAttribute(element, "showreadonly");
        } else if (name == "onimport") {
            // A missing or unknown action becomes ActionAsk.
            onImportAction =
                actionFromText(optionalAttribute(element, "action").value_or(QStringLiteral("ask")));
            onImportMoveToFolder = optionalAttribute(element, "backupfolder");
        } else if (name == "zoom") {
            if (auto text = elementText(element))
                zoom = readDecimal(*text);
        } else if (name == "globals") {
            globalTagSet = std::make_shared<ImportProfileTagSet>();
            globalTagSet->parse(element);
        } else if (name == "tagsets") {
            importProfileTagSets = std::make_shared<ImportProfileTagSets>(this);
            importProfileTagSets->parse(element);
        } else if (name == "rules") {
            const auto children = XML_Document::childElements(element);
            // An empty rules element leaves the current question or destination in place.
            if (children.empty())
                continue;
            if (XML_Document::qualifiedName(children.front()) == "question") {
                importProfileQuestion = std::make_shared<ImportProfileQuestion>();
                importProfileQuestion->parse(children.front());
            } else {
                // The question has to go, because toBytes prefers it and would otherwise write it
                // instead of the destination just read.
                importProfileQuestion.reset();
                importProfileDestination = std::make_shared<ImportProfileDestination>();
                importProfileDestination->parse(children.front());
            }
        }
    }
    // Taken after the loop, once the action is final; toBytes compares against it to see whether
    // the action was changed since.
    readAction = onImportAction;
}

std::string ImportProfileData::toBytes() const
{
    XML_Document document;
    // Parsing a minimal document supplies the root element that everything below is attached to.
    document.fromBytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<importprofile/>\n");
    xercesc::DOMElement* root = document.documentElement();
    auto textElement = [&](const char* name, const QString& text) {
        xercesc::DOMElement* element = appendElement(document, root, name);
        // Empty text adds no text node, so the element reads back as having no value.
        if (!text.isEmpty())
            element->appendChild(document.createText(cpp(text)));
        return element;
    };

    textElement("profiletype", profileType);
    textElement("description", description);
    xercesc::DOMElement* folder = textElement("localfolder", localfolder);
    // Written back as read while the action is unchanged: deriving it from the action would flip what the
    // import window lists (read-only files) when only another field of the profile was edited.
    QString showText;
    // An explicit showReadOnly comes first, then the text as read, then a value derived from the
    // action. A profile read with "trash" and "false" keeps "false" while the action stays, but
    // changing it to "delete" writes "true" and changing it to "keep" writes "false".
    if (showReadOnly)
        showText = QStringLiteral("true");
    else if (readShowReadOnly && onImportAction == readAction)
        showText = *readShowReadOnly;
    else
        showText = onImportAction == ActionKeep ? QStringLiteral("false") : QStringLiteral("true");
    document.setAttribute(folder, "showreadonly", cpp(showText));

    xercesc::DOMElement* onImport = appendElement(document, root, "onimport");
    document.setAttribute(onImport, "action", cpp(actionText(onImportAction)));
    if (onImportMoveToFolder)
        document.setAttribute(onImport, "backupfolder", cpp(*onImportMoveToFolder));

    // Always the C locale: a decimal comma would read back as 0.
    textElement("zoom", QString::number(zoom, 'f', 6));

    // The globals and tagsets elements are written only if their objects exist; an existing but
    // empty set still gives its element.
    if (globalTagSet)
        appendTags(document, appendElement(document, root, "globals"), globalTagSet->tags);
    if (importProfileTagSets) {
        xercesc::DOMElement* sets = appendElement(document, root, "tagsets");
        for (const ImportProfileTagSetPtr& set : importProfileTagSets->tagsets) {
            xercesc::DOMElement* element = appendElement(document, sets, "tagset");
            document.setAttribute(element, "name", cpp(set->tagsetName));
            appendTags(document, element, set->tags);
        }
    }
    // Always written with exactly one child, a question or a destination, even if neither is set.
    xercesc::DOMElement* rules = appendElement(document, root, "rules");
    if (importProfileQuestion)
        appendQuestion(document, *importProfileQuestion, rules);
    else
        appendDestination(document, importProfileDestination.get(), rules);
    return document.toBytes(XML_Document::Layout::Pretty);
}

// Returns false with the reason in `error`, which may be null. Each failure before the rename
// leaves the target untouched.
bool ImportProfileData::saveToFile(const QString& folder, QString* error) const
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!isSingleFileName(fileName))
        return fail(QStringLiteral("\"%1\" is not a file name").arg(fileName));

    std::string bytes;
    // Serializing may throw; the exception is turned into an ordinary failure so that callers only
    // have to check the result.
    try {
        bytes = toBytes();
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    const QString target = QDir(folder).filePath(fileName);
    // Written beside the target and renamed over it, so a failed write leaves the earlier file (which is
    // read-only after every save) as it was.
    QTemporaryFile temporary(QDir(folder).filePath(QStringLiteral(".%1.XXXXXX").arg(fileName)));
    // The temporary file deletes itself when it goes out of scope, so the failure returns below
    // need no cleanup.
    if (!temporary.open())
        return fail(temporary.errorString());
    // A short write counts as a failure, and the flush brings out errors that buffering would hide
    // until later.
    if (temporary.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !temporary.flush())
        return fail(temporary.errorString());
    temporary.close();
    const FileName targetFile(QFile::encodeName(target).toStdString());
    // Both names are in the same folder, so the rename stays on one file system. Renaming needs
    // write permission on the folder rather than on the old file, which is why a read-only target
    // can be replaced.
    if (!System::moveFile(FileName(QFile::encodeName(temporary.fileName()).toStdString()), targetFile))
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // Switched off only after the move: until then a failure must still remove the temporary file,
    // and afterwards its name no longer belongs to this object.
    temporary.setAutoRemove(false);
    System::setAttributes(targetFile, 0400);
    return true;
}

// Cuts a fixed number of characters without looking at them, so fileName must end with the profile
// suffix.
QString ImportProfileData::shortName() const
{
    return fileName.left(fileName.size() - kImportProfileSuffixLength);
}

// Only the question tree is checked; a profile with a plain destination gives 0, even if its
// folder is empty.
int ImportProfileData::countErrors() const
{
    return importProfileQuestion ? importProfileQuestion->countErrors() : 0;
}

} // namespace VelLox::App
