// Moving and copying template folders and documents inside the editor's outline.
#include "app/templates/TemplateFile.h"
#include "app/templates/TemplateMaintenanceController.h"
#include "app/templates/TemplateXml.h"
#include "common/XML_Document.h"
#include "guilib/bridge/NorvikLog.h"

#include <xercesc/dom/DOM.hpp>

#include <QMimeData>
#include <QTreeView>

namespace VelLox::App {

namespace {

// The dragged row the data names; null when it names none (any more).
TemplateNode* draggedNode(const TemplateOutlineModel& model, const QMimeData* data)
{
    // Data that does not carry the outline's own format, such as a drag started elsewhere, counts
    // as no dragged row.
    if (!data || !data->hasFormat(TemplateOutlineModel::mimeType()))
        return nullptr;
    bool ok = false;
    // The payload is the row's id as decimal text, as writeItems wrote it. Looking the id up
    // again, instead of passing a pointer, means a row removed during the drag is not
    // dereferenced.
    const quint64 id = data->data(TemplateOutlineModel::mimeType()).toULongLong(&ok);
    return ok ? model.nodeById(id) : nullptr;
}

// The elements are created by the receiving document, since a DOM node can only be appended inside
// the document that owns it. The source tags may come from another template.
void appendTags(XML_Document& document, xercesc::DOMElement* properties, const std::vector<TemplateProperty>& tags)
{
    for (const TemplateProperty& tag : tags)
        properties->appendChild(TemplateXml::tagValue(document, tag.metatagName, tag.propertyValue));
}

// Translates the entries from their in-memory form to the stored one: the default group is written
// as the principal "*", and the permission's title is turned into its letters.
xercesc::DOMElement* permissionsOf(XML_Document& document, const TemplateObject& source)
{
    xercesc::DOMElement* permissions = document.createUnprefixedElement("", "permissions", false);
    for (const TemplatePermission& entry : source.objectPermissions)
        permissions->appendChild(TemplateXml::permissionSet(
            document, entry.principal == TemplatePermission::defaultGroup() ? "*" : entry.principal,
            TemplatePermission::lettersForTitle(entry.permission)));
    return permissions;
}

} // namespace

// Appends " copy" until no child of the folder has the name: with "Letters" and "Letters copy"
// already there, "Letters" becomes "Letters copy copy". A free name comes back unchanged.
QString TemplateMaintenanceController::uniqueChildName(const TemplateFolder& folder, const std::string& name) const
{
    std::string unique = name;
    while (folder.childNamed(unique))
        unique += " copy";
    return QString::fromStdString(unique);
}

bool TemplateMaintenanceController::writeItems(const std::vector<TemplateNode*>& nodes, QMimeData*& data)
{
    NorvikLog(3, "writeItems");
    // Pending pane edits are written into the objects first, because a copy is built from the
    // object's stored tags and not from what the panes show.
    onFlushTags();
    data = nullptr;
    if (nodes.size() != 1 || nodes.front()->isTop())
        return false;
    // Such a row answers true but leaves data null, so there is no payload from which draggedNode
    // could find it again.
    if (nodes.front()->isFile())
        return true;
    data = new QMimeData;
    data->setData(TemplateOutlineModel::mimeType(), QByteArray::number(nodes.front()->id));
    return true;
}

// Decides what a drop would do without changing anything. acceptDrop calls it again, so every
// precondition of the copy and move code is checked here, among them that the target's template
// has a loaded XML document.
Qt::DropAction TemplateMaintenanceController::validateDrop(const QMimeData* data, TemplateNode* target,
                                                           int childIndex, Qt::DropAction action)
{
    // Only a childIndex of -1 passes, that is, a drop on the row itself. A position between
    // children is refused because added elements go to the end of the folder.
    TemplateNode* dragged = draggedNode(*m_outline, data);
    if (!dragged || !dragged->object || childIndex != -1 || !target || target->isTop())
        return Qt::IgnoreAction;
    if (target->object && !target->object->isFolder())
        return Qt::IgnoreAction;
    // A folder must not land inside its own subtree: a move would hang an element beneath itself.
    // The check also guarantees that removing the dragged row later leaves the target row alive.
    if (target->isWithin(dragged) || !target->file || !target->file->xmlDoc)
        return Qt::IgnoreAction;
    if (action == Qt::CopyAction)
        return Qt::CopyAction;
    // A move into the folder that already holds the object would change nothing. A copy there is
    // allowed above and gets a new name from uniqueChildName.
    if (target == dragged->parent)
        return Qt::IgnoreAction;
    return Qt::MoveAction;
}

bool TemplateMaintenanceController::acceptDrop(const QMimeData* data, TemplateNode* target, int childIndex,
                                               Qt::DropAction action)
{
    const Qt::DropAction taken = validateDrop(data, target, childIndex, action);
    if (taken == Qt::IgnoreAction)
        return false;
    TemplateNode* dragged = draggedNode(*m_outline, data);
    TemplateFolder* folder = folderOfNode(target);
    // The panes are written back and let go before the tree changes. Otherwise a later flush could
    // write into an element that this drop has moved or replaced.
    releasePanes();
    if (taken == Qt::CopyAction) {
        if (dragged->object->isFolder())
            addFolder(static_cast<const TemplateFolder&>(*dragged->object), *folder, target);
        else
            addDocument(static_cast<const TemplateDocument&>(*dragged->object), *folder, target);
    } else {
        moveObject(dragged, *folder, target);
    }
    // Only the receiving template is marked here; moveObject marks the one the object came from.
    markChanged(target->file);
    m_templateHierarchy->expand(m_outline->indexFor(target));
    synchronizeBlocks();
    return true;
}

std::shared_ptr<TemplateObject> TemplateMaintenanceController::addDocument(const TemplateDocument& source,
                                                                           TemplateFolder& target,
                                                                           TemplateNode* targetNode)
{
    XML_Document& document = *targetNode->file->xmlDoc;
    const QString name = uniqueChildName(target, source.name());
    xercesc::DOMElement* element = TemplateXml::document(document, name.toStdString(), source.source);
    xercesc::DOMElement* properties = document.createUnprefixedElement("", "properties", false);
    appendTags(document, properties, source.objectProperties);
    // The element is filled completely before readChild parses it, so the new object holds the
    // same tags and permissions as the XML.
    element->appendChild(properties);
    element->appendChild(permissionsOf(document, source));
    target.xmlElement->appendChild(element);
    const std::shared_ptr<TemplateObject> made = target.readChild(element);
    addRow(targetNode, made);
    return made;
}

std::shared_ptr<TemplateObject> TemplateMaintenanceController::addFolder(const TemplateFolder& source,
                                                                         TemplateFolder& target,
                                                                         TemplateNode* targetNode)
{
    XML_Document& document = *targetNode->file->xmlDoc;
    const QString name = uniqueChildName(target, source.name());
    xercesc::DOMElement* element = TemplateXml::collection(document, name.toStdString());
    target.xmlElement->appendChild(element);
    xercesc::DOMElement* properties = document.createUnprefixedElement("", "properties", false);
    element->appendChild(properties);
    appendTags(document, properties, source.objectProperties);
    xercesc::DOMElement* columns = TemplateXml::columnList(document, properties);
    for (const TemplateViewColumn& column : source.viewColumns)
        if (column.columnName)
            columns->appendChild(TemplateXml::viewColumn(document, *column.columnName));
    xercesc::DOMElement* fileTags = TemplateXml::fileTagList(document, properties);
    for (const TemplateProperty& tag : source.fileProperties)
        fileTags->appendChild(TemplateXml::fileTag(document, tag.metatagName, tag.mandatory));
    element->appendChild(permissionsOf(document, source));
    // Properties and permissions are in place by now and are read with the folder. The children
    // are not there yet: the recursion below adds each one with its own element, object and row.
    const auto made = std::static_pointer_cast<TemplateFolder>(target.readChild(element));
    TemplateNode* node = addRow(targetNode, made);
    // The children as they are now: copying a folder into its own parent does not copy the copy.
    const auto children = source.childObjects;
    for (const auto& child : children) {
        if (child->isFolder())
            addFolder(static_cast<const TemplateFolder&>(*child), *made, node);
        else
            addDocument(static_cast<const TemplateDocument&>(*child), *made, node);
    }
    return made;
}

void TemplateMaintenanceController::moveObject(TemplateNode* dragged, TemplateFolder& target, TemplateNode* targetNode)
{
    // The object and both files are held by shared pointers of their own, since the dragged row is
    // removed before the end, and the old parent is noted before it is overwritten.
    const std::shared_ptr<TemplateObject> object = dragged->object;
    const std::shared_ptr<TemplateFile> sourceFile = dragged->file;
    const std::shared_ptr<TemplateFile> targetFile = targetNode->file;
    TemplateFolder* sourceFolder = object->parent;
    // The name is chosen before the object joins the target; afterwards it would clash with itself
    // and always gain " copy".
    const QString name = uniqueChildName(target, object->name());
    std::shared_ptr<TemplateObject> moved = object;
    // The element itself moves, so its owner, tag order and whatever else it holds go along.
    if (sourceFile == targetFile) {
        TemplateXml::removeElement(object->xmlElement);
        target.xmlElement->appendChild(object->xmlElement);
        if (sourceFolder)
            sourceFolder->removeChild(object.get());
        object->parent = &target;
        target.childObjects.push_back(object);
    } else {
        // A DOM node belongs to one document, so another template needs an imported copy. The
        // original element is then removed, and the object is read anew because the old one still
        // refers to elements of the source document.
        auto* element = static_cast<xercesc::DOMElement*>(
            targetFile->xmlDoc->importNode(*sourceFile->xmlDoc, object->xmlElement));
        target.xmlElement->appendChild(element);
        TemplateXml::removeElement(object->xmlElement);
        if (sourceFolder)
            sourceFolder->removeChild(object.get());
        moved = target.readChild(element);
    }
    // Happens only when the target already had a child of that name. The element and the object
    // are renamed together to stay in step.
    if (name.toStdString() != moved->name()) {
        TemplateXml::rename(*targetFile->xmlDoc, moved->xmlElement, name.toStdString());
        moved->objectName = name.toStdString();
    }
    markChanged(sourceFile);
    // The dragged node must not be used after this line. addRow makes just one row, so a moved
    // folder's contents get theirs from addSubGroups.
    m_outline->removeNode(dragged);
    TemplateNode* node = addRow(targetNode, moved);
    if (moved->isFolder())
        addSubGroups(node, static_cast<TemplateFolder&>(*moved));
}

} // namespace VelLox::App
