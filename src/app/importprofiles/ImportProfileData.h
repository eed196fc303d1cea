#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace VelLox {
class XML_Document;
}

namespace VelLox::App {

class ImportProfileData;
class ImportProfileQuestion;
class ImportProfileDestination;

// The suffix of every profile document's name.
inline constexpr const char* kImportProfileSuffix = ".importprofile.xml";
inline constexpr int kImportProfileSuffixLength =
    static_cast<int>(std::char_traits<char>::length(kImportProfileSuffix));

// True for a text that names one file inside a folder: not empty, no "/" or NUL, not "." or "..".
bool isSingleFileName(const QString& name);

// One tag of a tag set or a destination; either half may be missing.
class ImportProfileTag
{
public:
    ImportProfileTag() = default;
    ImportProfileTag(std::optional<QString> name, std::optional<QString> value)
        : tagName(std::move(name)), tagValue(std::move(value))
    {
    }
    void parse(const xercesc::DOMElement* element);

    std::optional<QString> tagName;
    std::optional<QString> tagValue;
};
using ImportProfileTagPtr = std::shared_ptr<ImportProfileTag>;

class ImportProfileTagSet
{
public:
    void parse(const xercesc::DOMElement* element);
    void addTag(ImportProfileTagPtr tag) { tags.push_back(std::move(tag)); }
    void removeTagAtIndex(std::size_t index);

    QString tagsetName;
    std::vector<ImportProfileTagPtr> tags;
};
using ImportProfileTagSetPtr = std::shared_ptr<ImportProfileTagSet>;

class ImportProfileTagSets
{
public:
    explicit ImportProfileTagSets(ImportProfileData* owner = nullptr) : profileData(owner) {}
    void parse(const xercesc::DOMElement* element);
    void addTagSet(ImportProfileTagSetPtr set) { tagsets.push_back(std::move(set)); }
    // By identity; a set that is not in the list changes nothing.
    void removeTagSet(const ImportProfileTagSet* set);

    // The profile that owns this list; it outlives the list.
    ImportProfileData* profileData = nullptr;
    std::vector<ImportProfileTagSetPtr> tagsets;
};
using ImportProfileTagSetsPtr = std::shared_ptr<ImportProfileTagSets>;

class ImportProfileDestination
{
public:
    void parse(const xercesc::DOMElement* element);
    void addTag(ImportProfileTagPtr tag) { tags.push_back(std::move(tag)); }
    void removeTagAtIndex(std::size_t index);
    // The last component of the folder path ("2024" of "/Contents/Accounts/2024").
    QString shortName() const;

    std::optional<QString> folderName;
    QString tagsetName;
    std::vector<ImportProfileTagPtr> tags;
};
using ImportProfileDestinationPtr = std::shared_ptr<ImportProfileDestination>;

class ImportProfileAnswer;
using ImportProfileAnswerPtr = std::shared_ptr<ImportProfileAnswer>;

class ImportProfileQuestion
{
public:
    void parse(const xercesc::DOMElement* element);
    void addAnswer(ImportProfileAnswerPtr answer) { answers.push_back(std::move(answer)); }
    // By identity.
    void removeAnswer(const ImportProfileAnswer* answer);
    // Problems below this question: a question without answers counts one, an answer that leads nowhere or
    // to a destination without a folder counts one.
    int countErrors() const;

    std::optional<QString> prompt;
    std::vector<ImportProfileAnswerPtr> answers;
};
using ImportProfileQuestionPtr = std::shared_ptr<ImportProfileQuestion>;

class ImportProfileAnswer
{
public:
    void parse(const xercesc::DOMElement* element);

    QString answer;
    // At most one of the two is set by the reader.
    ImportProfileQuestionPtr nextQuestion;
    ImportProfileDestinationPtr destination;
};

// One import profile document in memory. The run flags belong to one run of the profile editor and are
// never written.
class ImportProfileData
{
public:
    enum Action {
        ActionNone = -1,
        ActionAsk = 0,
        ActionTrash = 1,
        ActionMove = 2,
        ActionKeep = 3,
        ActionDelete = 4,
    };

    static std::shared_ptr<ImportProfileData> create();

    // Fills the profile from a parsed document; elements the document lacks keep their values.
    void parse(const XML_Document& document);
    // Writes the document as `fileName` inside `folder`, replacing an earlier file (also a read-only
    // one) in one step, and leaves it read-only for its owner. False, with the reason in `error`, when
    // the file name is no single file name or the file could not be written; an earlier file then stays
    // as it was.
    bool saveToFile(const QString& folder, QString* error = nullptr) const;
    // The document as it would be written.
    std::string toBytes() const;

    // `fileName` without the suffix.
    QString shortName() const;
    int countErrors() const;

    // The text of an action code in the document ("ask" for an unknown code).
    static QString actionText(int action);
    // The code of an action text: exact comparison, anything unknown (a missing attribute included) is 0.
    static int actionFromText(const QString& text);
    // The leading decimal number of a text in the C locale, blanks skipped; 0 when there is none.
    static double readDecimal(const QString& text);
    // The text of the element's first child node; none when it has no child.
    static std::optional<QString> elementText(const xercesc::DOMElement* element);

    // Run flags.
    QString fileName;
    bool checkedoutPriorToThis = false;
    bool changedThisRun = false;
    bool canWrite = true;
    // canWrite was cleared because this user can neither check the document in nor check it out (rather
    // than because the local copy cannot be written).
    bool heldElsewhere = false;
    bool isNew = false;
    std::optional<QString> errorMessage;

    // Document fields.
    QString profileType = QStringLiteral("Not Specified");
    QString description;
    QString localfolder;
    bool showReadOnly = false;
    double zoom = 0.2;
    int onImportAction = ActionTrash;
    std::optional<QString> onImportMoveToFolder = QString();
    ImportProfileTagSetPtr globalTagSet;
    ImportProfileTagSetsPtr importProfileTagSets;
    ImportProfileQuestionPtr importProfileQuestion;
    ImportProfileDestinationPtr importProfileDestination;

    // The "showreadonly" text as read and the action it was read with: written back unchanged while the
    // action is still that one, so editing another field does not flip it.
    std::optional<QString> readShowReadOnly;
    int readAction = ActionTrash;

private:
    ImportProfileData() = default;
};
using ImportProfileDataPtr = std::shared_ptr<ImportProfileData>;

} // namespace VelLox::App
