#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace VelLox::DavClient {
class DavObject;
} // namespace VelLox::DavClient

namespace VelLox::Properties {
class IPropertyContext;
} // namespace VelLox::Properties

namespace VelLox::Gui {

class GuiDavDocument;
class GuiDavFolder;
class GuiDavObject;
class GuiDavVersion;
class OCPropertyDef;

using GuiDavObjectPtr = std::shared_ptr<GuiDavObject>;
using GuiDavFolderPtr = std::shared_ptr<GuiDavFolder>;
using GuiDavDocumentPtr = std::shared_ptr<GuiDavDocument>;
using GuiDavVersionPtr = std::shared_ptr<GuiDavVersion>;

// A view on one cached server object: it keeps the object alive and reads every answer from it at the
// moment of the call, so a wrapper made before a refresh shows the refreshed values. Plain C++ so workers
// can make thousands without an event loop; two wrappers of one cached object are equal and hash alike.
// No lock of its own: the cached object locks its own reads.
class GuiDavObject
{
public:
    // The wrapper of the object's own kind; null (logged) for an empty pointer.
    static GuiDavObjectPtr createWithObject(const std::shared_ptr<DavClient::DavObject>& object);

    explicit GuiDavObject(std::shared_ptr<DavClient::DavObject> object);
    virtual ~GuiDavObject();
    GuiDavObject(const GuiDavObject&) = delete;
    GuiDavObject& operator=(const GuiDavObject&) = delete;

    std::shared_ptr<DavClient::DavObject> davObject() const { return m_davObject; }
    // The cached object's address: the identity behind equality and hashing.
    const void* identity() const { return m_davObject.get(); }

    bool isEqual(const GuiDavObject* other) const;
    bool isDavObject(const GuiDavObject* other) const;
    // Case-insensitive order of the base names: -1, 0 or 1.
    int compareForContent(const GuiDavObject& other) const;
    QString description() const { return baseName(); }

    QString baseName() const;
    QString displayName() const;
    // The display name with every word capitalised: how the sidebar and the tab title a home folder,
    // which is named after its user's login.
    QString homeFolderTitle() const;
    QString url() const;
    // Percent-encoded, as stored.
    QString path() const;
    QString decodedPath() const;
    virtual QString typeIdentifier() const;
    // Null when the object lacks its identifier property.
    QString velloxID() const;

    bool isCollection() const;
    bool isDocument() const;
    bool isDocumentVersion() const;
    GuiDavFolderPtr parent() const;
    bool isRoot() const { return !parent(); }
    bool isDescendantOf(const GuiDavObject* ancestor) const;
    GuiDavFolderPtr asCollection() const;
    GuiDavDocumentPtr asDocument() const;
    GuiDavVersionPtr asVersion() const;

    bool isContentsHeader() const;
    bool isVelLoxConfigHeader() const;
    bool isInVelLoxConfigHierarchy() const;
    bool isInTrashHierarchy() const;
    bool isTrashHeader() const;
    bool isHomeHeader() const;
    bool isInHomeHierarchy() const;
    bool isInDocumentTemplateHierarchy() const;
    // The fixed folders themselves, which commands must not rename, remove or mail.
    bool isPermanent() const;

    bool isCheckedOut() const;
    bool isCheckedIn() const;
    // Null when not checked out or when the server did not name the user.
    QString checkedOutUser() const;
    // Who holds the check-out as a message names them: "Shown Name (login)", the login alone, or
    // "another user" when the server did not say.
    QString checkOutHolder() const;
    // Logins compare without regard to case, as the core's own check does.
    bool isCheckedOutToUser(const QString& login) const;
    // 0 read, 1 write, 2 delete, 3 administer.
    bool hasPermission(unsigned permission) const;
    bool getDownloaded() const;
    std::int64_t fileSize() const;
    bool hasProperty(const QString& qualifiedName) const;
    // Null when absent.
    QString propertyString(const QString& qualifiedName) const;
    // Empty text when the formatter fails; an absent value is formatted as empty.
    QString formattedPropertyValue(const OCPropertyDef& definition,
                                   const std::shared_ptr<const Properties::IPropertyContext>& context) const;
    // One text per stored value, in stored order; nullopt when the object has no value under the name.
    std::optional<QStringList>
    formattedPropertyValuesForTag(const OCPropertyDef& definition,
                                  const std::shared_ptr<const Properties::IPropertyContext>& context) const;

    friend bool operator==(const GuiDavObject& a, const GuiDavObject& b) { return a.isEqual(&b); }

protected:
    std::string corePath() const;

private:
    std::shared_ptr<DavClient::DavObject> m_davObject;
};

// Both null, or both wrapping one cached object.
bool davObjectsEqual(const GuiDavObjectPtr& first, const GuiDavObjectPtr& second);
// Documents and versions named *.eml, *.msg or *.emlx (any case).
bool isDavObjectEmail(const GuiDavObjectPtr& object);

size_t qHash(const GuiDavObject& object, size_t seed = 0) noexcept;
// Found by argument-dependent lookup; pairs with davObjectsEqual, not with shared_ptr's own ==.
size_t qHash(const GuiDavObjectPtr& object, size_t seed = 0) noexcept;

} // namespace VelLox::Gui

Q_DECLARE_METATYPE(VelLox::Gui::GuiDavObjectPtr)
