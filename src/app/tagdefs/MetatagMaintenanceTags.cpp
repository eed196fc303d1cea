// The tag-definition editor's tag pane: showing, adding, deleting, checking and applying a tag, its pick
// list and its advanced settings.
#include "app/tagdefs/MetatagMaintenanceController.h"

#include "app/tagdefs/MetatagUsageController.h"
#include "app/tagdefs/PicklistTableModel.h"
#include "app/tagdefs/TagUsageCount.h"
#include "common/StringUtil.h"
#include "common/XML.h"
#include "common/XML_Document.h"
#include "davlib/MetaTagParser.h"
#include "platform/Alerts.h"

#include <xercesc/dom/DOM.hpp>

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QUrl>

#include <algorithm>
#include <charconv>
#include <set>

namespace VelLox::App {

namespace {

// Put in front of the normalized name both when isValidTag checks it and when onAddTag builds the
// tag, so the two must keep using the same prefix.
const std::string s_userNamespace = "RAZEZE:/";
const std::string s_mergeNamespace = "MERGE:/";
const std::string s_mergeFile = "MergeTags.xml";

QString toQString(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// Loads a tag into the pane and makes it the current one. The tag is dereferenced at once, so it
// must not be null. Fields whose content may be changed follow isTagFileWritable, so a tag from a
// read-only file can be looked at but not deleted or renamed here.
void MetatagMaintenanceController::populateTagFields(const std::shared_ptr<MetatagObject>& tag)
{
    // Raised while the widgets are filled. changeTagType, called below, would otherwise take the
    // program's own selection for a user's choice, write it back to the tag and mark changes as
    // pending.
    m_populating = true;
    m_currentObject = tag;
    setTheContentAreaView(m_tagView);
    m_tagDisplayField->setText(toQString(tag->displayName));
    const bool writable = isTagFileWritable(*tag);
    m_tagDisplayField->setEnabled(writable);
    MetatagUsageController::selectTitle(m_tagTypeLOV, toQString(tag->tagType));
    changeTagType();
    // A tag without a type definition gets a blank, unnamed one to work on, so the fields and the
    // picklist have something to show. It is not attached to the tag: validateAndSaveTag decides
    // whether the tag needs a definition at all.
    m_currentType = tag->metatagTypedef ? tag->metatagTypedef : MetatagTypedef::createWithName(std::string());
    m_typeDefaultField->setText(toQString(m_currentType->defaultValue));
    m_typeMinField->setText(toQString(m_currentType->minValue));
    m_typeMaxField->setText(toQString(m_currentType->maxValue));
    m_picklist->setType(m_currentType);
    m_picklist->setEditable(writable);
    // A working copy. The advanced settings change this string, and it reaches a type definition
    // only when validateAndSaveTag builds one.
    m_regex = m_currentType->regex;
    m_typeDefaultField->setEnabled(false);
    m_deleteTagButton->setEnabled(writable);
    setChangesPending(false);
    m_populating = false;
}

void MetatagMaintenanceController::changeTagType()
{
    const QString title = m_tagTypeLOV->currentText();
    // A user's choice goes into the tag object at once, before any check; the XML follows only
    // when the tag is saved.
    if (m_currentObject && !m_populating) {
        m_currentObject->tagType = title.toStdString();
        setChangesPending(true);
    }
    // The ending "list" alone decides between picklist and range fields. validateAndSaveTag uses
    // the same ending to choose its checks, so the type names and both tests must change together.
    setTheValidationAreaView(title.endsWith(QLatin1String("list")) ? m_picklistValidateView
                                                                   : m_rangeValidateView);
}

// Pending edits are dealt with first: applyBeforeAdding may refuse, and otherwise supplies the
// parent group for the new tag. The tag itself is built only in the second callback, once a name
// has been accepted.
void MetatagMaintenanceController::onAddTag()
{
    std::string parent;
    if (!applyBeforeAdding(parent))
        return;
    // The callbacks may run after this controller is gone. The guarded pointer then reads null:
    // the name check answers false and the creating callback returns without touching anything.
    QPointer<MetatagMaintenanceController> self(this);
    askName(
        QStringLiteral("Add Tag..."), tr("Tag Display Name:"),
        [self](const QString& text) { return self && self->isValidTag(text); },
        [self, parent](const QString& text) {
            if (!self)
                return;
            std::string fileName = self->m_defaultFile;
            std::string space = s_userNamespace;
            // A name in braces, such as "{Client}", is a Word merge tag. It goes into
            // MergeTags.xml under the merge namespace if that file is loaded; if not, the message
            // is shown and the default file and user namespace stay in force.
            if (text.startsWith(u'{') && text.endsWith(u'}')) {
                if (self->m_metatagFiles.count(s_mergeFile)) {
                    fileName = s_mergeFile;
                    space = s_mergeNamespace;
                } else {
                    self->ask(
                        QStringLiteral("VelLox::word merge"),
                        QStringLiteral("The tag has the format of a Word Merge tag BUT you don't have a "
                                       "MergeTags.xml file.\n \n"
                                       "You will normally find this file in VelLoxConfig/OptionalTagsets.\n\n"
                                       "You should abandon these changes, copy the file and reconnect"),
                        {tr("OK")}, QStringLiteral("metatagWordMerge"));
                }
            }
            auto tag = MetatagObject::create();
            tag->objectType = MetatagObject::Tag;
            tag->objectName = space + normalizeObjectName(text);
            // Both names start out equal. They part when the advanced settings rename the tag, and
            // the original one is then what finds its element in the XML.
            tag->originalTagName = tag->objectName;
            tag->fileName = fileName;
            tag->displayName = XML::validateStripString(text.toStdString());
            tag->parentGroups = parent;
            tag->tagType = STD_TAG_TEXT;
            self->insertTag(tag);
            self->showAdded(tag);
        });
}

bool MetatagMaintenanceController::isValidTag(const QString& text) const
{
    // The check needs the full name, not the typed text. Should normalizing leave nothing, the
    // result is the bare prefix "RAZEZE:/", which is refused for its final slash.
    return isValidTagName(toQString(s_userNamespace + normalizeObjectName(text)));
}

// Serves new tags through isValidTag and also the advanced settings dialog, which passes a full
// name. Besides the form of the name, it must not already belong to a known tag.
bool MetatagMaintenanceController::isValidTagName(const QString& name) const
{
    if (name.isEmpty() || name.size() > 1024 || name.endsWith(u'/'))
        return false;
    // The name has to be a plain URL with nothing after the path: "RAZEZE:/a?b" has a query and
    // "RAZEZE:/a#b" a fragment, so both are refused, as is a semicolon in the path.
    const QUrl url(name, QUrl::StrictMode);
    if (!url.isValid() || url.hasFragment() || url.hasQuery() || url.path().contains(u';'))
        return false;
    // Every client must be able to read it, or the file's definitions vanish for everyone.
    return !findTag(name.toStdString()) && Properties::MetaTagParser::isValidTagName(name.toStdString());
}

bool MetatagMaintenanceController::isValidPicklistItem(const QString& text)
{
    return PicklistTableModel::isValidValue(text);
}

bool MetatagMaintenanceController::isTagFileWritable(const MetatagObject& tag) const
{
    // All three are needed: a known file, permission to write, and a loaded document to change.
    // insertTag and removeTag make the same test before they touch the XML.
    const auto owner = file(tag.fileName);
    return owner && owner->canWrite && owner->xmlDoc;
}

// With a connection the question waits for the usage count and is asked from the callback; without
// one it is asked at once, with no usage text. If no tag is current, confirmDeleteTag only clears
// the pending state and synchronizes.
void MetatagMaintenanceController::onDeleteTag()
{
    const auto tag = m_currentObject;
    if (tag && m_connection) {
        // The question says how many documents carry the tag: the server is asked first.
        m_deleteTagButton->setEnabled(false);
        // A rename that is not saved yet exists only in objectName, so the count asks for the name
        // the tag was last saved under.
        const std::string carried = tag->originalTagName.empty() ? tag->objectName : tag->originalTagName;
        TagUsageCount::start(
            m_connection.get(), {carried}, std::nullopt, this, [this, tag](const TagUsageCount::Result& usage) {
                // The editor was closed or the user went on to another tag meanwhile: nothing is asked,
                // and the button is the shown tag's.
                if (!isVisible() || m_currentObject != tag)
                    return;
                m_deleteTagButton->setEnabled(isTagFileWritable(*tag));
                const QString name = QStringLiteral("\"%1\"").arg(toQString(tag->displayName));
                QString text;
                if (!usage.succeeded)
                    text = QStringLiteral("How many documents carry %1 could not be found (%2). Any values "
                                          "they carry stay on the server, unseen, until a tag of the same "
                                          "name is defined again.")
                               .arg(name, usage.reason);
                else if (usage.total() == 0)
                    text = QStringLiteral("No document or folder carries %1.").arg(name);
                else
                    text = QStringLiteral("%1 %2. Their values stay on the server, but once the tag is gone "
                                          "no one sees, searches or edits them; a tag of the same name defined "
                                          "again shows them again.")
                               .arg(usage.carry(), name);
                confirmDeleteTag(tag, text);
            });
        return;
    }
    confirmDeleteTag(tag, QString());
}

// A refusal returns before anything has changed, so pending edits survive it.
void MetatagMaintenanceController::confirmDeleteTag(const std::shared_ptr<MetatagObject>& tag,
                                                    const QString& usage)
{
    if (tag) {
        const QString question = QStringLiteral("Delete tag requested");
        if (!areYouSure(usage.isEmpty() ? question : question + QStringLiteral("\n\n") + usage))
            return;
        removeTag(tag);
        setChangesPending(false);
        // The pane lets go of the tag, its type and the picklist before the tree is rebuilt, so
        // that no later edit can land in objects that have been deleted.
        m_currentObject.reset();
        m_currentType.reset();
        m_picklist->setType(nullptr);
        setTheContentAreaView(m_emptyView);
        buildGroupHierarchy();
    }
    setChangesPending(false);
    synchronizeBlocks();
}

// Names the tags whose documents may hold values of the list being edited, the current tag first.
// If tags A and B share a named list and A is open, the result is A, B. Sharing is judged by the
// same definition object, not by equal type names.
std::vector<std::string> MetatagMaintenanceController::tagsOfCurrentType() const
{
    std::vector<std::string> names;
    const auto add = [&names](const MetatagObject& tag) {
        const std::string& name = tag.originalTagName.empty() ? tag.objectName : tag.originalTagName;
        // The current tag turns up again in the loop over m_objects when its list is a named one,
        // so repeats are dropped here.
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    };
    if (m_currentObject)
        add(*m_currentObject);
    // A named list may serve several tags; the tag's own list serves only it.
    if (m_currentType && !m_currentType->typeName.empty())
        for (const auto& object : m_objects)
            if (object->isTag() && object->metatagTypedef == m_currentType)
                add(*object);
    return names;
}

QString MetatagMaintenanceController::displayNamesOfCurrentType() const
{
    QStringList names;
    for (const std::string& name : tagsOfCurrentType())
        if (const auto tag = findTag(name))
            names << toQString(tag->displayName);
        else if (m_currentObject)
            names << toQString(m_currentObject->displayName);
    // Different tags may have the same display name, and the fallback to the current tag's name
    // above can repeat it too.
    names.removeDuplicates();
    return names.join(QStringLiteral(", "));
}

// Tells the user that documents still hold a value the list has just lost. An empty renamedTo
// means the value was deleted. It only informs: the list has already been changed, and nothing is
// undone here.
void MetatagMaintenanceController::noteValueLeftList(const QString& stored, const QString& shown,
                                                    const QString& renamedTo)
{
    if (!m_connection || stored.isEmpty())
        return;
    // Taken now rather than in the callback, because the current tag and type may be different
    // ones by the time the answer arrives.
    const QString tags = displayNamesOfCurrentType();
    // Documents carry the stored value: the list's text is searched for only where the two are one.
    TagUsageCount::start(
        m_connection.get(), tagsOfCurrentType(), stored.toStdString(), this,
        [this, stored, shown, renamedTo, tags](const TagUsageCount::Result& usage) {
            // Closed meanwhile: what the list offers is no longer being edited.
            if (!isVisible())
                return;
            // A value shown as "Red" but stored as "R" reads: "Red" (stored as "R"). If both are
            // the same, or there is no shown text, the stored value stands alone.
            const QString quoted = shown == stored || shown.isEmpty()
                                       ? QStringLiteral("\"%1\"").arg(stored)
                                       : QStringLiteral("\"%1\" (stored as \"%2\")").arg(shown, stored);
            const QString change = renamedTo.isEmpty()
                                       ? QStringLiteral("Deleting the value from the list does not change them")
                                       : QStringLiteral("Renaming the value to \"%1\" does not change them")
                                             .arg(renamedTo);
            QString text;
            // A failed count is still reported, since documents may be affected; a count of zero
            // ends silently.
            if (!usage.succeeded) {
                text = QStringLiteral("How many documents carry %1 in %2 could not be found (%3). Documents "
                                      "that carry it keep it, although the list no longer offers it; their "
                                      "tags still check in with it until someone chooses a value from the list.")
                           .arg(quoted, tags, usage.reason);
            } else if (usage.total() == 0) {
                return;
            } else {
                // All four texts go in through one arg call. With chained calls, a value or tag
                // name that itself contains "%2" would be taken for a placeholder and replaced.
                text = QStringLiteral("%1 %2 in %3. %4: they keep %2, which the list no longer offers, and "
                                      "their tags still check in with it until someone chooses a value from "
                                      "the list.")
                           .arg(usage.carry(), quoted, tags, change);
            }
            ask(QStringLiteral("Documents keep their value"), text, {tr("OK")},
                QStringLiteral("metatagValueKept"), Platform::AlertStyle::Informational);
        });
}

// Accepts whole numbers from zero up that fit a long long. "+5" passes; "-5" fails the sign test,
// "5.0" leaves text unread, and a number too large comes back as an error.
bool MetatagMaintenanceController::stringIsInteger(const QString& text)
{
    const std::string value = text.trimmed().toStdString();
    if (value.empty())
        return false;
    const char* begin = value.data();
    const char* end = begin + value.size();
    // std::from_chars takes a minus sign but no plus sign, so a leading plus is skipped by hand.
    if (*begin == '+')
        ++begin;
    long long number = 0;
    const auto [stop, error] = std::from_chars(begin, end, number);
    return error == std::errc() && stop == end && number >= 0;
}

// Negative numbers and exponents count here: "-2.5" and "1e3" both convert. The whole trimmed text
// must be used up, so "12kg" gives no value.
std::optional<double> MetatagMaintenanceController::convertIfNumeric(const QString& text)
{
    // The C locale, as the server's reader reads numbers: "2,5" is no number whatever the user's locale.
    const std::string value = text.trimmed().toStdString();
    if (value.empty())
        return std::nullopt;
    const char* begin = value.data();
    const char* end = begin + value.size();
    if (*begin == '+')
        ++begin;
    double number = 0;
    const auto [stop, error] = std::from_chars(begin, end, number);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return number;
}

// Works in two halves. The checks come first and change nothing, so a false return leaves tag and
// XML as they were. From removeTag on, the old elements are taken out, the tag is brought up to
// date and insertTag writes it back.
bool MetatagMaintenanceController::validateAndSaveTag(std::shared_ptr<MetatagObject> tag)
{
    const std::string type = m_tagTypeLOV->currentText().toStdString();
    const QString defaultText = m_typeDefaultField->text();
    const QString minText = m_typeMinField->text();
    const QString maxText = m_typeMaxField->text();
    const auto fail = [this](const char* title, const char* text) {
        ask(QString::fromLatin1(title), QString::fromLatin1(text), {tr("OK")},
            QStringLiteral("metatagCheck"));
        return false;
    };
    const bool list = StringUtil::endswith(type, "list");
    const bool integerType = StringUtil::startswith(type, "integer");
    const bool numeric = integerType || StringUtil::startswith(type, "decimal");
    // An integer type needs both tests: "2.5" passes for a decimal but not for an integer, and
    // "-3" fails for an integer because stringIsInteger refuses negative numbers.
    const auto isNumber = [&](const QString& text) {
        return convertIfNumeric(text).has_value() && (!integerType || stringIsInteger(text));
    };
    if (type.empty())
        return fail("Data Incomplete", "Missing Tag Type");
    if (list) {
        // The conditional yields a temporary copy, which the reference keeps alive to the end of
        // the block; changing it would not change the type.
        const auto& values = m_currentType ? m_currentType->picklistValues : std::vector<aPicklistValue>();
        // none_of is true for an empty range, so this refuses an empty list as well as one whose
        // values are all disallowed.
        if (std::none_of(values.begin(), values.end(), [](const aPicklistValue& v) { return v.allow; }))
            return fail("Data Incomplete", "Lists need at least one selectable picklist item");
        // Displayed texts are compared exactly, so "Red" and "red" count as two values.
        std::set<std::string> seen;
        for (const aPicklistValue& value : values)
            if (!seen.insert(value.displayedValue).second)
                return fail("Duplicate Picklist Item", "Picklist values have been duplicated");
        if (numeric) {
            if (!defaultText.isEmpty() && !isNumber(defaultText))
                return fail("Invalid Numbers", "Default value is not an acceptable number");
            for (const aPicklistValue& value : values)
                if (!isNumber(toQString(value.displayedValue)))
                    return fail("Invalid Numbers", "One of the picklist values is invalid");
        }
    } else if (numeric) {
        // Either limit may be left empty, which means no bound on that side and no test of it.
        if ((!minText.isEmpty() && !isNumber(minText)) || (!maxText.isEmpty() && !isNumber(maxText)))
            return fail("Invalid Numbers", "Minimum and/or Maximum Values are invalid");
        // Both texts are known to convert by now, so the optionals can be dereferenced. The
        // comparison is by number: 9 to 10 is a proper range although "9" sorts after "10" as
        // text. Equal limits are allowed.
        if (!minText.isEmpty() && !maxText.isEmpty() &&
            *convertIfNumeric(minText) > *convertIfNumeric(maxText))
            return fail("Invalid Range", "Minimum value cannot exceed Maximum value!");
    }

    // Must come before the type is replaced below, because removeTag reads the tag's old
    // definition to take that out as well. The node it returns marks the old position, so the tag
    // keeps its place in the file.
    xercesc::DOMNode* before = removeTag(tag);
    tag->tagType = type;
    // The line count follows the type: a text of one line, a multi-line text without its own limit.
    if (type == STD_TAG_TEXT && tag->numberOfLines != 0 && tag->numberOfLines != 1)
        tag->numberOfLines = 0;
    if (type == STD_TAG_MULTILINETEXT && (tag->numberOfLines == 0 || tag->numberOfLines == 1))
        tag->numberOfLines = 0;
    // A plain type with no limits, default or regex is fully described by tagType, and the tag is
    // then saved without a definition.
    const bool needsType =
        list || !defaultText.isEmpty() || !minText.isEmpty() || !maxText.isEmpty() || !m_regex.empty();
    if (!needsType) {
        tag->metatagTypedef.reset();
    } else {
        // A new definition is built instead of changing the old one, which other tags may share.
        // It bears the tag's own name, and that is how removeTag will later know it as belonging
        // to this tag alone.
        auto definition = MetatagTypedef::createWithName(tag->objectName);
        // The definition is written next to the tag, in the same file. removeTag also relies on
        // this name: it leaves a type without a file name alone.
        definition->fileName = tag->fileName;
        if (list) {
            definition->basicType = type == STD_TAGLIST_DECIMAL   ? "vl:decimal"
                                    : type == STD_TAGLIST_INTEGER ? "vl:integer"
                                                                  : "vl:string";
            definition->defaultValue = XML::validateStripString(defaultText.toStdString());
            definition->picklistValues =
                m_currentType ? m_currentType->picklistValues : std::vector<aPicklistValue>();
            definition->isPicklist = true;
        } else {
            // Text types are strings to the server; their line count lives on the tag.
            definition->basicType =
                type == STD_TAG_TEXT || type == STD_TAG_MULTILINETEXT ? "vl:string" : "vl:" + type;
            definition->minValue = XML::validateStripString(minText.toStdString());
            definition->maxValue = XML::validateStripString(maxText.toStdString());
            definition->regex = m_regex;
            if (m_currentType && m_currentType->basicType == definition->basicType)
                definition->resolution = m_currentType->resolution;
        }
        tag->metatagTypedef = definition;
        m_types.push_back(definition);
        m_currentType = definition;
        // The picklist must follow to the new definition, or further edits would go into the one
        // just replaced.
        m_picklist->setType(m_currentType);
    }
    // insertTag turns the tag into XML, so each field has to be set before that call.
    tag->displayName = XML::validateStripString(m_tagDisplayField->text().toStdString());
    insertTag(tag, before);
    return true;
}

// Writes the tag, and its definition if it has one, in front of the given node; with a null node
// they go to the end of the file.
void MetatagMaintenanceController::insertTag(const std::shared_ptr<MetatagObject>& tag,
                                             xercesc::DOMNode* before)
{
    const auto owner = file(tag->fileName);
    if (owner && owner->canWrite && owner->xmlDoc) {
        registerFileBeingChanged(tag->fileName);
        XML_Document& doc = *owner->xmlDoc;
        xercesc::DOMElement* root = doc.documentElement();
        // After a move to another file the node belongs to the old document. insertBefore throws
        // for a reference node that is not a child of this root, so such a tag is appended
        // instead.
        if (!before || before->getParentNode() != root)
            before = nullptr;
        // The type goes first, so a reader meeting the tag already knows its type.
        if (tag->metatagTypedef)
            root->insertBefore(tag->metatagTypedef->saveTypeToXML(doc), before);
        root->insertBefore(tag->saveTagToXML(doc), before);
    }
    // A saved tag was taken out of the list by removeTag and has to come back; the search keeps
    // one that was never taken out from being listed twice.
    if (std::find(m_objects.begin(), m_objects.end(), tag) == m_objects.end())
        m_objects.push_back(tag);
    // From here on the saved state is the original one, and the next removeTag looks for the
    // element under these names.
    tag->originalFileName = tag->fileName;
    tag->originalTagName = tag->objectName;
}

// Takes out the tag's element and its own type definition, and returns the node that followed the
// tag. Null means the tag was last or its element was not found.
xercesc::DOMNode* MetatagMaintenanceController::removeTag(const std::shared_ptr<MetatagObject>& tag)
{
    if (tag->originalTagName.empty())
        tag->originalTagName = tag->objectName;
    xercesc::DOMElement* tagElement = nullptr;
    xercesc::DOMElement* tagRoot = nullptr;
    // The advanced settings may already have put a new file name into the tag, but its element is
    // still in the file it was last saved to.
    const auto owner = file(tag->originalFileName);
    if (!owner || !owner->canWrite || !owner->xmlDoc) {
        alert(QStringLiteral("Unable to remove tag from read-only file!"));
    } else {
        m_objects.erase(std::remove(m_objects.begin(), m_objects.end(), tag), m_objects.end());
        tagRoot = owner->xmlDoc->documentElement();
        for (xercesc::DOMElement* element : XML_Document::childElements(tagRoot))
            if (isMetatagElement(element, MetatagNames::Metatag) &&
                XML_Document::attribute(element, "tag") == tag->originalTagName) {
                tagElement = element;
                break;
            }
    }
    // The tag's own type definition goes with it; shared ones (named otherwise) stay.
    const auto& type = tag->metatagTypedef;
    // A type named like the tag belongs to it alone and goes; a list under a name of its own stays
    // for the other tags that use it.
    if (type && !type->fileName.empty() && type->typeName == tag->originalTagName) {
        const auto typeFile = file(type->fileName);
        if (typeFile && typeFile->canWrite && typeFile->xmlDoc) {
            const QString name = toQString(type->typeName);
            const auto found = std::find_if(m_types.begin(), m_types.end(), [&](const auto& candidate) {
                return toQString(candidate->typeName).compare(name, Qt::CaseInsensitive) == 0;
            });
            if (found != m_types.end())
                m_types.erase(found);
            xercesc::DOMElement* root = typeFile->xmlDoc->documentElement();
            // The children are collected before the loop, so removing some does not disturb the
            // walk. There is no break: each picklist or typedef element of that name goes.
            auto children = XML_Document::childElements(root);
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                if ((isMetatagElement(*it, MetatagNames::Picklist) ||
                     isMetatagElement(*it, MetatagNames::Typedef)) &&
                    XML_Document::attribute(*it, "name") == type->typeName) {
                    registerFileBeingChanged(type->fileName);
                    root->removeChild(*it);
                }
        }
    }
    if (!tagElement)
        return nullptr;
    registerFileBeingChanged(tag->originalFileName);
    // Read before the removal, since a detached node has no sibling, and after the type has been
    // removed, so that the returned node cannot be the definition just taken out.
    xercesc::DOMNode* next = tagElement->getNextSibling();
    tagRoot->removeChild(tagElement);
    return next;
}

// Fills the dialog from the current tag or group and, if it is accepted, copies the values back
// into the object. No XML is touched here; the changes wait as pending until they are saved.
void MetatagMaintenanceController::onAdvancedSettings()
{
    const auto object = m_currentObject;
    if (!object)
        return;
    // The dialog may change objectName, so the old name is secured first; without it the element
    // in the file could no longer be found.
    if (object->originalTagName.empty())
        object->originalTagName = object->objectName;
    auto* usage = MetatagUsageController::create(this);
    if (object->isGroup())
        usage->showGroupSettings();
    else
        usage->showTagSettings();
    QPointer<MetatagMaintenanceController> self(this);
    usage->setValidator([self](const QString& name) { return self && self->isValidTagName(name); });
    const bool text = m_tagTypeLOV->currentText() == QLatin1String(STD_TAG_TEXT) && object->isTag();
    if (text) {
        usage->showRegex();
        usage->setRegex(toQString(m_regex));
    } else {
        usage->hideRegex();
    }
    std::vector<std::string> names;
    for (const auto& [name, metatagFile] : m_metatagFiles)
        names.push_back(name);
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return toQString(a).compare(toQString(b), Qt::CaseInsensitive) < 0;
    });
    usage->clearFilenames();
    for (const std::string& name : names) {
        // The test of the first character below requires each file name to be non-empty.
        const auto metatagFile = file(name);
        // The protected files ("_") are offered only while every file is shown.
        usage->addFilename(toQString(name), metatagFile->xmlDoc && (m_showAllTags || name.front() != '_'));
    }
    setGroupLOVs();
    usage->clearGroupNames();
    // The empty entry lets the user choose no parent group.
    usage->addGroupName(QString(), true);
    for (const auto& candidate : m_objects)
        if (candidate->isGroup())
            usage->addGroupName(toQString(candidate->objectName), true);
    usage->setRealName(toQString(object->objectName));
    usage->setGroupName(toQString(object->parentGroups));
    usage->setTooltip(toQString(object->tooltip));
    usage->setFilename(toQString(object->fileName));
    usage->setCanDisplay(object->viewable);
    usage->setCanQuery(object->queryable);
    usage->setCanColumns(object->columnable);
    usage->setCanEditDocument(object->editable);
    usage->setCanEditFolder(object->folderable);
    usage->setOccurrence(object->occurrence);
    usage->setExtensible(object->extensibleList);
    usage->setSequence(toQString(object->sequence));
    usage->setShellList(getShellList());
    usage->setReportsList(getReportsList());
    usage->setScript(toQString(object->script));
    usage->setAllowOther(object->allowOther);
    QPointer<MetatagUsageController> dialog(usage);
    usage->beginSheetModalForWindow(this, [self, dialog, object](int response) {
        if (!dialog)
            return;
        // Runs for a cancelled dialog as well. deleteLater waits for the event loop, so the
        // dialog's values can still be read below.
        dialog->deleteLater();
        if (!self || response != 1)
            return;
        const auto text = [](const QString& value) { return XML::validateStripString(value.toStdString()); };
        object->objectName = text(dialog->realName());
        object->parentGroups = text(dialog->groupName());
        object->tooltip = text(dialog->tooltip());
        object->fileName = dialog->filename().toStdString();
        object->viewable = dialog->canDisplay();
        object->queryable = dialog->canQuery();
        object->columnable = dialog->canColumns();
        object->editable = dialog->canEditDocument();
        object->folderable = dialog->canEditFolder();
        object->occurrence = dialog->occurrence();
        object->sequence = text(dialog->sequence());
        object->script = text(dialog->script());
        object->allowOther = dialog->allowOther();
        if (object->isTag())
            self->m_regex = text(dialog->regex());
        self->setChangesPending(true);
    });
}

// Segment 0 adds a value; any other segment deletes the first selected row.
void MetatagMaintenanceController::onAddOrDeletePicklist(int segment)
{
    if (segment == 0) {
        QPointer<MetatagMaintenanceController> self(this);
        askName(
            QStringLiteral("Add Picklist Value..."), tr("Enter New Value:"),
            [](const QString& text) { return isValidPicklistItem(text); },
            [self](const QString& text) {
                // Checked when the answer comes, because the tag may have been deleted or the
                // controller closed since the question was asked.
                if (!self || !self->m_currentType)
                    return;
                // Whether the value is already in the list is tested later, by validateAndSaveTag.
                self->m_currentType->picklistValues.push_back(
                    aPicklistValue::createWithValue(XML::validateStripString(text.toStdString())));
                self->m_picklist->reload();
                self->setChangesPending(true);
            });
        return;
    }
    const QModelIndexList rows = m_picklistValuesTableView->selectionModel()->selectedRows();
    if (rows.isEmpty() || !m_currentType || rows.front().row() >= int(m_currentType->picklistValues.size())) {
        alert(QStringLiteral("You need to select a Picklist row first"));
        return;
    }
    // A reference into the vector, valid only until the erase below; the two texts are copied out
    // before that.
    const aPicklistValue& picked = m_currentType->picklistValues[std::size_t(rows.front().row())];
    const QString removed = toQString(picked.displayedValue);
    // An empty real value means that the displayed text is what gets stored.
    const QString stored = picked.realValue.empty() ? removed : toQString(picked.realValue);
    m_currentType->picklistValues.erase(m_currentType->picklistValues.begin() + rows.front().row());
    // The default names a value of the list, not one taken out of it.
    if (m_typeDefaultField->text() == removed)
        m_typeDefaultField->clear();
    // The vector was changed directly, without the table model, which has to be told to read it
    // again.
    m_picklist->reload();
    setChangesPending(true);
    noteValueLeftList(stored, removed, QString());
}

} // namespace VelLox::App
