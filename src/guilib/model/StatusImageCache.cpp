/*
 * Picks an icon for a server object and caches the icons it has loaded. The choose methods only
 * decide, giving a Choice of image names; imageForDavObject then loads it, with built-in pictures
 * cached in m_builtIn and custom ones going through getCustomImage into m_items. A custom name is
 * looked up in the resources, then replaced by the fallback if absent, and a readable file in the
 * local image folder overrides both. A name already cached is answered without looking at the
 * files again.
 */
#include "guilib/model/StatusImageCache.h"

#include "davclient/client/DavObject.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/Extension.h"
#include "davlib/PropertyDef.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/model/GuiDavFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>

// Q_INIT_RESOURCE declares a function of its own and must be used outside any namespace, so this
// stands before VelLox::Gui opens.
static void initStatusImages()
{
    Q_INIT_RESOURCE(statusimages);
}

namespace VelLox::Gui {

namespace {

using Choice = StatusImageCache::Choice;

const QString ResourcePrefix = QStringLiteral(":/statusimages/");
const QString DocumentImage = QStringLiteral("document");
const QString CheckedOutDocumentImage = QStringLiteral("fileCheckedOutIcon");
constexpr int ImageSize = 16;

// selectedName is filled in even for an unselected row, because imageForDavObject needs it to add
// the light variant.
Choice builtIn(const QString& plain, const QString& selectedName, bool selected)
{
    return {selected ? selectedName : plain, {}, selectedName, false};
}

// Names that pass are appended to a folder path: "pdf.png" passes, "a/b.png" and ".." do not. An
// empty name would denote the folder itself.
bool isSingleFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && name != u"." && name != u"..";
}

} // namespace

StatusImageCache::StatusImageCache(std::shared_ptr<DavClient::WebDavClient> client, GuiDavClient* notifier)
    : m_davClient(std::move(client)), m_notifier(notifier)
{
    initStatusImages();
    m_items.reserve(32);
}

QIcon StatusImageCache::namedImage(const QString& name)
{
    initStatusImages();
    const QString path = ResourcePrefix + name;
    // An unknown name gives a null icon, which is what callers test for before using a fallback or
    // adding a variant.
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

Choice StatusImageCache::chooseForDavObject(const GuiDavObjectPtr& object, bool selected,
                                            bool ignoreCheckout) const
{
    // Choosing asks the object for many properties; if one of those calls throws, the row still
    // gets the plain document picture. A null object falls through the tests to the same result.
    try {
        if (object && object->isCollection())
            return chooseForFolder(*object->asCollection(), selected, ignoreCheckout);
        if (object && object->isDocumentVersion())
            return builtIn(QStringLiteral("version"), QStringLiteral("version_selected"), selected);
        if (object && object->isDocument())
            return chooseForDocument(*object, selected);
        NorvikLog(7, "davObject {} is not recognised type", object ? object->baseName() : QString());
    } catch (const std::exception& error) {
        NorvikLog(7, "status image: {}", error.what());
    }
    return builtIn(DocumentImage, QStringLiteral("document_selected"), selected);
}

// The first match wins, so the order matters: a checked-out folder directly below the trash header
// shows the trash picture, not the checked-out one.
Choice StatusImageCache::chooseForFolder(const GuiDavFolder& folder, bool selected, bool ignoreCheckout) const
{
    const auto parent = folder.parent();
    if (!parent)
        return builtIn(QStringLiteral("computer_small"), QStringLiteral("computer_small"), selected);
    if (folder.isContentsHeader())
        return builtIn(QStringLiteral("contents_small"), QStringLiteral("contents_selected"), selected);
    // Testing the parent as well gives direct children of the home header its picture; deeper
    // folders go on to the later tests.
    if (folder.isHomeHeader() || parent->isHomeHeader())
        return builtIn(QStringLiteral("home_small"), QStringLiteral("home_selected"), selected);
    if (folder.isVelLoxConfigHeader())
        return builtIn(QStringLiteral("velloxconfig_small"), QStringLiteral("velloxconfig_selected"),
                       selected);
    if (folder.isTrashHeader() || parent->isTrashHeader())
        return builtIn(QStringLiteral("trash_small"), QStringLiteral("trash_selected"), selected);
    if (!ignoreCheckout && folder.isCheckedOut())
        return builtIn(QStringLiteral("folderCheckedOutIcon"),
                       QStringLiteral("folderCheckedOutIcon_selected"), selected);
    return builtIn(QStringLiteral("folder"), QStringLiteral("folder_selected"), selected);
}

Choice StatusImageCache::chooseForDocument(const GuiDavObject& document, bool selected) const
{
    const QString composite =
        document.propertyString(OCUtils::stringToNSString(WebDAV::PropertyNames::CompositeFileType));
    const bool package = composite == OCUtils::stringToNSString(WebDAV::CompositeFileTypes::PackageTar) ||
                         composite == OCUtils::stringToNSString(WebDAV::CompositeFileTypes::PackageZip);
    const bool checkedOut = document.isCheckedOut();
    const QString displayName = document.displayName();
    const qsizetype dot = displayName.lastIndexOf(u'.');
    // "report.pdf" gives "pdf"; a name without a dot, or ending in one, gives an empty key and so
    // the fixed picture further down.
    QString key = dot < 0 ? QString() : displayName.mid(dot + 1);
    if (checkedOut) {
        // "pdf" becomes "pdf_chkdout", so a checked-out file looks for "pdf_chkdout.png".
        if (!key.isEmpty())
            key += QStringLiteral("_chkdout");
    } else if (m_davClient) {
        const auto davObject = document.davObject();
        // The first definition whose value for this document has a choice with an icon decides, so
        // list order matters. hasProperty comes first so that choices are fetched only for
        // properties the document carries. The icon name is returned as it is, without ".png", and
        // takes precedence over the package picture.
        for (const auto& definition : m_davClient->getAllPropertyDefList()) {
            if (!davObject->hasProperty(definition->getTagName()))
                continue;
            const Properties::PropertyChoiceList choices = definition->getChoices(m_davClient);
            if (choices.empty())
                continue;
            const auto* choice = choices.findValue(davObject->getPropertyString(definition->getTagName()));
            if (choice && !choice->getIcon().empty())
                return {OCUtils::stringToNSString(choice->getIcon()), DocumentImage, {}, true};
        }
    }
    const Choice fixed =
        package
            ? (checkedOut
                   ? builtIn(QStringLiteral("packageCheckedOutIcon"),
                             QStringLiteral("packageCheckedOutIcon_selected"), selected)
                   : builtIn(QStringLiteral("packageIcon"), QStringLiteral("package_selected"), selected))
            : (checkedOut
                   ? builtIn(CheckedOutDocumentImage, QStringLiteral("fileCheckedOutIcon_selected"), selected)
                   : builtIn(DocumentImage, QStringLiteral("document_selected"), selected));
    // A document in the server's image folder is itself a picture, so its own name is the key and
    // it shows itself; this also replaces a "_chkdout" key.
    const auto parent = document.parent();
    if (parent && parent->davObject()->getUrl().getPath() == Extension::getImageFolderUrl().str())
        key = displayName;
    else if (!key.isEmpty())
        key += QStringLiteral(".png");
    // Packages keep their fixed picture whatever their extension.
    if (key.isEmpty() || package)
        return fixed;
    return {key, checkedOut ? CheckedOutDocumentImage : DocumentImage, {}, true};
}

QIcon StatusImageCache::imageForDavObject(const GuiDavObjectPtr& object, bool selected, bool ignoreCheckout)
{
    const Choice choice = chooseForDavObject(object, selected, ignoreCheckout);
    if (choice.custom)
        return getCustomImage(choice.name, choice.fallBack);
    // An unselected folder is cached under "folder" and "folder_selected" joined by a line break,
    // a selected one under "folder_selected" alone. The joined key keeps an icon with a light
    // variant apart from one without. Where both names are equal, as for "computer_small", no
    // variant is needed.
    const bool withLight = !selected && choice.selectedName != choice.name;
    const QString key = withLight ? choice.name + u'\n' + choice.selectedName : choice.name;
    const auto found = m_builtIn.constFind(key);
    if (found != m_builtIn.constEnd())
        return *found;
    QIcon icon = namedImage(choice.name);
    // A row that becomes selected shows the light variant without asking again.
    if (withLight) {
        const QIcon light = namedImage(choice.selectedName);
        if (!light.isNull())
            icon.addPixmap(light.pixmap(ImageSize), QIcon::Selected);
    }
    m_builtIn.insert(key, icon);
    return icon;
}

QIcon StatusImageCache::emailImageForDavObject(const GuiDavObjectPtr& object, bool selected)
{
    if (!object || DavClient::SMTPDavObjectHelper::getEmailProp(object->davObject()) == 0)
        return {};
    return namedImage(selected ? QStringLiteral("email2") : QStringLiteral("email"));
}

QIcon StatusImageCache::emailStatusHeaderImage()
{
    NorvikLog(3, "emailStatusHeaderImage");
    return namedImage(QStringLiteral("email"));
}

QIcon StatusImageCache::imageForFileName(const QString& fileName)
{
    // suffix() takes the part after the last dot: "scan.tar.gz" asks for "gz.png", with the
    // document picture as fallback.
    return getCustomImage(QFileInfo(fileName).suffix() + QStringLiteral(".png"), DocumentImage);
}

QString StatusImageCache::imageFolder() const
{
    // Without a local folder there is no mirror to read (and no folder under the file system's root).
    const std::string root = m_davClient ? m_davClient->getLocalPath().str() : std::string();
    if (root.empty())
        return {};
    // Ends in a slash because callers append the bare file name.
    return QFile::decodeName(QByteArray::fromStdString(root)) + QStringLiteral("/VelLoxConfig/Images/");
}

// The cache key is the name alone, so a name keeps the picture from its first request, whatever
// fallback a later call passes.
QIcon StatusImageCache::getCustomImage(const QString& name, const QString& fallBack)
{
    const auto found = m_items.constFind(name);
    if (found != m_items.constEnd())
        return found->image();
    NorvikLog(3, "ImageCacheItem: create {}", name);
    const bool local = isSingleFileName(name);
    if (!local)
        NorvikLog(7, "image name from the server is not a single file name: {}", name);
    // A refused name touches neither resources nor disk; it gets the fallback and is cached like
    // the others.
    ImageCacheItem item(local ? namedImage(name) : QIcon());
    if (item.image().isNull() && !fallBack.isEmpty()) {
        NorvikLog(3, "Not in resources, using fallback");
        item.updateImage(namedImage(fallBack));
    }
    const QString folder = imageFolder();
    // Read as images, not through QPixmap::load: its process-wide cache knows a file by name, second and
    // size, and would give a file rewritten since then as it was.
    if (local && !folder.isEmpty()) {
        const QImage image(folder + name);
        if (!image.isNull()) {
            QIcon icon(QPixmap::fromImage(image));
            const QFileInfo info(name);
            const QString doubleName = info.suffix().isEmpty()
                                           ? name + QStringLiteral("@2x")
                                           : info.completeBaseName() + QStringLiteral("@2x.") + info.suffix();
            QPixmap doubled = QPixmap::fromImage(QImage(folder + doubleName));
            if (!doubled.isNull()) {
                // With ratio 2 a 32 pixel image counts as 16 wide. It must be set before
                // addPixmap, as the icon takes the pixmap as it is at that moment.
                doubled.setDevicePixelRatio(2);
                icon.addPixmap(doubled);
            }
            item.updateImage(icon);
        }
    }
    // Stored after all updates, since the hash keeps a copy. Fallbacks and null icons are stored
    // too, so a missing file is looked for once per name.
    m_items.insert(name, item);
    return item.image();
}

} // namespace VelLox::Gui
