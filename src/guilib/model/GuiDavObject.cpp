/*
 * Answers the interface's questions about one cached server object: its names, location, check-out
 * state, properties and kind. Values are read from the wrapped object at the moment of the call,
 * and the location tests compare its still encoded URL path with folder paths from Extension.
 * createWithObject chooses the wrapper class by dispatching the object to a DavObjectCreator.
 * Separate wrappers of one object can coexist, so equality and hashing both rest on the cached
 * object's address.
 */
#include "guilib/model/GuiDavObject.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/FileUtils.h"
#include "davlib/Extension.h"
#include "davlib/PropertyDef.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/model/DavObjectCreator.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/GuiDavVersion.h"
#include "guilib/model/OCPropertyDef.h"
#include "netlib/URL.h"

#include <QDir>
#include <QFileInfo>
#include <QHashFunctions>
#include <QMimeDatabase>

#include <mutex>

namespace VelLox::Gui {

namespace {

using DavClient::DavObject;
namespace Names = WebDAV::PropertyNames;

const std::string FolderTemplateFolder = "/VelLoxConfig/Templates/";
// Has no closing separator, so "/VelLoxConfig/DocumentTemplates/a" matches as well as
// "/VelLoxConfig/DocumentTemplate/a".
const QString DocumentTemplatePrefix = QStringLiteral("/VelLoxConfig/DocumentTemplate");

bool startsWith(const std::string& text, const std::string& prefix)
{
    // compare stops at the end of the text, so a text shorter than the prefix gives false rather
    // than an error.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A path as a local path name: one trailing separator dropped, separators normalised.
QString asLocalPathName(const std::string& path)
{
    QString text = QString::fromUtf8(path);
    // The size test keeps a lone "/" whole, so the root does not turn into an empty name; "/a/b/"
    // becomes "/a/b".
    if (text.size() > 1 && text.endsWith(u'/'))
        text.chop(1);
    return QDir::fromNativeSeparators(text);
}

// nullopt means the property is absent, which callers can tell from a property stored as empty
// text.
std::optional<QString> readString(const DavObject& object, const std::string& name)
{
    // One lock spans the presence test and the read, so a writer that takes the same mutex cannot
    // remove the property between them.
    std::lock_guard lock(object.propertyMutex());
    if (!object.hasProperty(name))
        return std::nullopt;
    return OCUtils::stringToNSString(object.getPropertyString(name));
}

} // namespace

GuiDavObjectPtr GuiDavObject::createWithObject(const std::shared_ptr<DavObject>& object)
{
    if (!object) {
        NorvikLog(7, "GuiDavObject::createWithObject was passed a null object");
        return nullptr;
    }
    DavObjectCreator creator(object);
    // Double dispatch: the object calls back into the creator for its own kind, and the creator
    // keeps the wrapper it made.
    object->dispatch(&creator);
    if (auto result = creator.result())
        return result;
    // A kind for which the creator made nothing still gets the plain base wrapper, so a non-null
    // object does not end as null.
    return std::make_shared<GuiDavObject>(object);
}

GuiDavObject::GuiDavObject(std::shared_ptr<DavObject> object) : m_davObject(std::move(object)) {}

GuiDavObject::~GuiDavObject() = default;

bool GuiDavObject::isEqual(const GuiDavObject* other) const
{
    // Compares addresses, not paths or contents: two cached objects with the same URL would still
    // be unequal.
    return other && other->m_davObject.get() == m_davObject.get();
}

bool GuiDavObject::isDavObject(const GuiDavObject* other) const
{
    return isEqual(other);
}

int GuiDavObject::compareForContent(const GuiDavObject& other) const
{
    const int order = QString::compare(baseName(), other.baseName(), Qt::CaseInsensitive);
    // QString::compare promises only the sign of its result, so it is reduced to exactly -1, 0 or
    // 1.
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

QString GuiDavObject::baseName() const
{
    return OCUtils::stringToNSString(m_davObject->getBaseFilename());
}

QString GuiDavObject::displayName() const
{
    // Only an absent property falls back to the base name; one that is present but empty is
    // returned as it is.
    if (auto name = readString(*m_davObject, Names::DisplayName))
        return *name;
    return baseName();
}

QString GuiDavObject::homeFolderTitle() const
{
    QString name = displayName().toLower();
    bool start = true;
    for (QChar& c : name) {
        // A word starts at the beginning and after anything that is neither letter nor digit:
        // "anna-maria O2X" is lowered first and becomes "Anna-Maria O2x", the x staying small
        // because it follows a digit.
        if (start && c.isLetter())
            c = c.toUpper();
        start = !c.isLetterOrNumber();
    }
    return name;
}

QString GuiDavObject::url() const
{
    return OCUtils::stringToNSString(m_davObject->getUrl().toString());
}

std::string GuiDavObject::corePath() const
{
    return m_davObject->getUrl().getPath();
}

QString GuiDavObject::path() const
{
    return OCUtils::stringToNSString(corePath());
}

QString GuiDavObject::decodedPath() const
{
    return OCUtils::stringToNSString(Net::urlPathComponentDecode(corePath()));
}

QString GuiDavObject::typeIdentifier() const
{
    static const QMimeDatabase database;
    const QString suffix = QFileInfo(decodedPath()).suffix();
    if (suffix.isEmpty())
        return QStringLiteral("application/octet-stream");
    // Only the suffix counts: "/a/Plan.pdf" is looked up as "x.pdf" by extension alone, so no
    // local file of that name is opened.
    return database.mimeTypeForFile(QStringLiteral("x.") + suffix, QMimeDatabase::MatchExtension).name();
}

QString GuiDavObject::velloxID() const
{
    // Folders and everything else keep their identifier under different property names, so the
    // kind must be settled before reading.
    return readString(*m_davObject, isCollection() ? Names::FolderID : Names::DocumentID).value_or(QString());
}

bool GuiDavObject::isCollection() const
{
    return m_davObject->isCollection();
}

bool GuiDavObject::isDocument() const
{
    return m_davObject->isVersionable();
}

bool GuiDavObject::isDocumentVersion() const
{
    return m_davObject->isDocumentVersion();
}

GuiDavFolderPtr GuiDavObject::parent() const
{
    auto folder = m_davObject->getParent();
    // The null result for an object without a parent is what makes isRoot true.
    return folder ? GuiDavFolder::createWithFolder(folder) : nullptr;
}

bool GuiDavObject::isDescendantOf(const GuiDavObject* ancestor) const
{
    if (!ancestor || !ancestor->m_davObject || !m_davObject)
        return false;
    return m_davObject->hasOwner(ancestor->m_davObject, true);
}

GuiDavFolderPtr GuiDavObject::asCollection() const
{
    auto folder = m_davObject->getCollection();
    return folder ? GuiDavFolder::createWithFolder(folder) : nullptr;
}

GuiDavDocumentPtr GuiDavObject::asDocument() const
{
    auto document = m_davObject->toDocument();
    return document ? GuiDavDocument::createWithDocument(document) : nullptr;
}

GuiDavVersionPtr GuiDavObject::asVersion() const
{
    auto version = m_davObject->toDocumentVersion();
    return version ? GuiDavVersion::createWithVersion(version) : nullptr;
}

bool GuiDavObject::isContentsHeader() const
{
    const std::string& contents = Extension::getContentsFolderUrl().str();
    const QString mine = asLocalPathName(corePath());
    const QString theirs = asLocalPathName(contents);
    if (mine == theirs)
        return true;
    // Reached only when the plain names differ; both sides are made absolute before the second
    // comparison.
    return QFileInfo(mine).absoluteFilePath() == QFileInfo(theirs).absoluteFilePath();
}

bool GuiDavObject::isVelLoxConfigHeader() const
{
    // An exact comparison: unlike in isContentsHeader, a trailing separator on just one side makes
    // the paths differ.
    return corePath() == Extension::getConfigFolderUrl().str();
}

bool GuiDavObject::isInVelLoxConfigHierarchy() const
{
    // The folder itself counts as part of its hierarchy, since a path starts with itself; the
    // trash and home tests work the same way.
    return startsWith(corePath(), Extension::getConfigFolderUrl().str());
}

bool GuiDavObject::isInTrashHierarchy() const
{
    return startsWith(corePath(), Extension::getTrashFolderUrl().str());
}

bool GuiDavObject::isTrashHeader() const
{
    return corePath() == Extension::getTrashFolderUrl().str();
}

bool GuiDavObject::isHomeHeader() const
{
    return corePath() == Extension::getHomeFolderUrl().str();
}

bool GuiDavObject::isInHomeHierarchy() const
{
    return startsWith(corePath(), Extension::getHomeFolderUrl().str());
}

bool GuiDavObject::isInDocumentTemplateHierarchy() const
{
    return path().startsWith(DocumentTemplatePrefix);
}

bool GuiDavObject::isPermanent() const
{
    const std::string mine = corePath();
    // The list holds addresses, not copies, so it relies on the Extension getters returning
    // references to objects that outlive the loop. Only the folders themselves match, not what
    // lies inside them.
    for (const std::string* folder :
         {&Extension::getTrashFolderUrl().str(), &Extension::getHomeFolderUrl().str(),
          &Extension::getConfigFolderUrl().str(), &Extension::getContentsFolderUrl().str(),
          &Extension::getImageFolderUrl().str(), &Extension::getMetaTagDefinitionFolderUrl().str(),
          &FolderTemplateFolder}) {
        if (mine == *folder)
            return true;
    }
    return false;
}

bool GuiDavObject::isCheckedOut() const
{
    return m_davObject->isCheckedOut();
}

bool GuiDavObject::isCheckedIn() const
{
    return m_davObject->isCheckedIn();
}

QString GuiDavObject::checkedOutUser() const
{
    // The state is tested first, so a user name still stored on an object that is not checked out
    // is not reported.
    if (!isCheckedOut())
        return {};
    return readString(*m_davObject, Names::CheckedOutUser).value_or(QString());
}

QString GuiDavObject::checkOutHolder() const
{
    const QString login = checkedOutUser();
    const QString shown = readString(*m_davObject, Names::CheckedOutUserDisplayName).value_or(QString());
    // Without a login the answer is "another user", even if a shown name is stored.
    if (login.isEmpty())
        return QStringLiteral("another user");
    // "Ann Lee" with login "alee" gives "Ann Lee (alee)"; an empty or identical shown name gives
    // "alee". Both places are filled in one call, so a "%2" inside the shown name stays plain
    // text.
    return shown.isEmpty() || shown == login ? login : QStringLiteral("%1 (%2)").arg(shown, login);
}

bool GuiDavObject::isCheckedOutToUser(const QString& login) const
{
    const QString user = checkedOutUser();
    // QString treats null and empty as equal in a comparison, so without the null test an object
    // nobody holds would match an empty login.
    return !user.isNull() && QString::compare(user, login, Qt::CaseInsensitive) == 0;
}

bool GuiDavObject::hasPermission(unsigned permission) const
{
    return m_davObject->getPermissions().has(permission);
}

bool GuiDavObject::getDownloaded() const
{
    return m_davObject->getDownloaded();
}

std::int64_t GuiDavObject::fileSize() const
{
    return DavClient::getTotalFileSize(m_davObject);
}

bool GuiDavObject::hasProperty(const QString& qualifiedName) const
{
    return m_davObject->hasProperty(OCUtils::stringFromNSString(qualifiedName));
}

QString GuiDavObject::propertyString(const QString& qualifiedName) const
{
    return readString(*m_davObject, OCUtils::stringFromNSString(qualifiedName)).value_or(QString());
}

QString
GuiDavObject::formattedPropertyValue(const OCPropertyDef& definition,
                                     const std::shared_ptr<const Properties::IPropertyContext>& context) const
{
    const auto core = definition.metaTagDef();
    if (!core)
        return {};
    try {
        const auto value = m_davObject->getProperty(core->getTagName());
        return OCUtils::stringToNSString(core->getValueString(value, context));
    } catch (const std::exception&) {
        // A standard exception from reading or formatting ends here as a null string, the same
        // answer as for a definition without a core tag.
        return {};
    }
}

std::optional<QStringList> GuiDavObject::formattedPropertyValuesForTag(
    const OCPropertyDef& definition, const std::shared_ptr<const Properties::IPropertyContext>& context) const
{
    const auto core = definition.metaTagDef();
    if (!core)
        return std::nullopt;
    // Held for the whole loop because it walks the live property container. The formatter also
    // runs under this lock, so it must not wait for a thread that needs the same mutex.
    std::lock_guard lock(m_davObject->propertyMutex());
    const std::string& name = core->getTagName();
    QStringList texts;
    bool found = false;
    // A name can occur more than once, so the scan goes on after the first match and collects each
    // value.
    for (const auto& [entryName, value] : m_davObject->getProperties()) {
        if (entryName != name)
            continue;
        found = true;
        try {
            texts.append(OCUtils::stringToNSString(core->getValueString(value.reader(entryName), context)));
        } catch (const std::exception&) {
            // A failed value keeps its place as null text, so positions still match the stored
            // values: if the second of three fails, the list still has three entries.
            texts.append(QString());
        }
    }
    if (!found)
        return std::nullopt;
    return texts;
}

bool davObjectsEqual(const GuiDavObjectPtr& first, const GuiDavObjectPtr& second)
{
    if (!first)
        return !second;
    // A null second argument needs no test of its own, because isEqual returns false for it.
    return first->isDavObject(second.get());
}

bool isDavObjectEmail(const GuiDavObjectPtr& object)
{
    if (!object || !(object->isDocument() || object->isDocumentVersion()))
        return false;
    // Only the part after the last dot counts: "Note.MSG" qualifies, "note.eml.zip" does not.
    const QString suffix = QFileInfo(object->baseName()).suffix().toLower();
    return suffix == u"eml" || suffix == u"msg" || suffix == u"emlx";
}

size_t qHash(const GuiDavObject& object, size_t seed) noexcept
{
    return ::qHash(object.identity(), seed);
}

size_t qHash(const GuiDavObjectPtr& object, size_t seed) noexcept
{
    // Null pointers hash as a null address, so they hash alike, as davObjectsEqual requires when
    // it calls them equal.
    return ::qHash(object ? object->identity() : nullptr, seed);
}

} // namespace VelLox::Gui
