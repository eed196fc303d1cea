// The template editor's tag, column, document-tag and permission panes: filled from the selected object,
// written back into its elements only where the user changed them.
#include "app/tags/SetTagsController.h"
#include "guilib/bridge/GuiDavClient.h"
#include "app/templates/TemplateFile.h"
#include "app/templates/TemplateMaintenanceController.h"
#include "app/templates/TemplateXml.h"
#include "common/XML_Document.h"
#include "davlib/PropPatchProperties.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/MetaTagArray.h"
#include "guilib/model/OCMetaTag.h"
#include "guilib/model/PropertyDefArray.h"
#include "guilib/tags/TagEditController.h"

#include <xercesc/dom/DOM.hpp>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace VelLox::App {

namespace {

// These three texts stand for the absence of one permission and are never stored as one. The
// handlers compare the combo box text with them, so the shown text and the constant have to stay
// identical.
const QString kDefaultGroupDefault = QStringLiteral("(Inherit from Parent)");
const QString kGroupDefault = QStringLiteral("(Default)");
const QString kGroupMixed = QStringLiteral("(Mixed)");

QString defaultGroup()
{
    return QString::fromStdString(TemplatePermission::defaultGroup());
}

// The structural holders of a folder's "properties": tag values go before them.
xercesc::DOMElement* firstStructural(const xercesc::DOMElement* properties,
                                     const std::vector<std::string>& names)
{
    for (xercesc::DOMElement* child : XML_Document::childElements(properties))
        if (std::find(names.begin(), names.end(), XML_Document::qualifiedName(child)) != names.end())
            return child;
    return nullptr;
}

// Empties a tag pane for the next object: no collection, earlier answers forgotten, the given run mode.
template <typename Pane> void resetPane(Pane& pane, Gui::GuiDavClient* connection, int runMode)
{
    pane.setConnection(connection);
    pane.forgetPreviousAnswers();
    pane.setCollection(nullptr);
    pane.setRunMode(runMode);
    pane.refresh();
}

// The entries of a list after an edit of the pane that shows it: per row of the pane, the first unused old
// entry the row matches (its element kept as read) or a new one; then the old entries the pane did not
// offer, as they were. The list holds their elements in that order afterwards.
template <typename Entry, typename Row, typename Matches, typename Offered, typename Make>
std::vector<Entry> relist(xercesc::DOMElement* list, std::vector<Entry> old, const std::vector<Row>& rows,
                          Matches matches, Offered offered, Make make)
{
    // Say the old entries are A, B, C and the rows are C, A, D. C and A keep their elements, D is
    // made new, and B goes to the end if the pane never offered it or is dropped if it did, since
    // the user then removed it. The used flags let two equal rows claim two separate entries.
    std::vector<bool> used(old.size(), false);
    std::vector<Entry> entries;
    for (const Row& row : rows) {
        std::size_t i = 0;
        while (i < old.size() && (used[i] || !matches(old[i], row)))
            ++i;
        if (i < old.size()) {
            used[i] = true;
            entries.push_back(old[i]);
        } else {
            entries.push_back(make(row));
        }
    }
    for (std::size_t i = 0; i < old.size(); ++i)
        if (!used[i] && !offered(old[i]))
            entries.push_back(old[i]);
    // All old elements are detached first, the dropped ones included, so appending the result one
    // by one leaves the list in exactly the order of the entries.
    for (const Entry& entry : old)
        TemplateXml::removeElement(entry.xmlElement);
    for (const Entry& entry : entries)
        list->appendChild(entry.xmlElement);
    return entries;
}

} // namespace

QWidget* TemplateMaintenanceController::buildPermissionsTab()
{
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("permissionsTab"));
    auto* layout = new QVBoxLayout(tab);
    auto* form = new QFormLayout;
    m_defaultPermissionBtn = new QComboBox(tab);
    m_defaultPermissionBtn->setObjectName(QStringLiteral("defaultPermissionBtn"));
    // The placeholder is the first item, ahead of the real titles, and choosing it removes the
    // entry instead of storing one.
    m_defaultPermissionBtn->addItem(kDefaultGroupDefault);
    for (const std::string& title : TemplatePermission::titles())
        m_defaultPermissionBtn->addItem(QString::fromStdString(title));
    form->addRow(tr("Everyone else:"), m_defaultPermissionBtn);
    m_permissionsOwner = new QLabel(tab);
    m_permissionsOwner->setObjectName(QStringLiteral("permissionsOwner"));
    form->addRow(tr("Owner:"), m_permissionsOwner);
    layout->addLayout(form);
    m_permissionsModel = new QStandardItemModel(0, 2, this);
    m_permissionsModel->setHorizontalHeaderLabels({tr("Group"), tr("Permission")});
    m_permissionsTableView = new QTableView(tab);
    m_permissionsTableView->setObjectName(QStringLiteral("permissionsTableView"));
    m_permissionsTableView->setModel(m_permissionsModel);
    m_permissionsTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_permissionsTableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_permissionsTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_permissionsTableView->verticalHeader()->hide();
    // Tab goes on to the controls under the table; the arrows move between its rows.
    m_permissionsTableView->setTabKeyNavigation(false);
    m_permissionsTableView->horizontalHeader()->setStretchLastSection(true);
    m_permissionsTableView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(m_permissionsTableView, 1);
    auto* groupForm = new QFormLayout;
    m_newPermissionBtn = new QComboBox(tab);
    m_newPermissionBtn->setObjectName(QStringLiteral("newPermissionBtn"));
    m_newPermissionBtn->addItem(kGroupDefault);
    for (const std::string& title : TemplatePermission::titles())
        m_newPermissionBtn->addItem(QString::fromStdString(title));
    // Stays disabled until a group is selected; onChangeSelectedGroups switches it on and off.
    m_newPermissionBtn->setEnabled(false);
    groupForm->addRow(tr("Selected groups:"), m_newPermissionBtn);
    layout->addLayout(groupForm);
    // Connected after setModel, because the view gets a new selection model with each model and a
    // connection made to an earlier one would go quiet.
    connect(m_permissionsTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { onChangeSelectedGroups(); });
    // The activated signal comes only from the user's own choice. Setting the text in code, as
    // loadPanes and onChangeSelectedGroups do, does not emit it, so filling the boxes never counts
    // as an edit.
    connect(m_newPermissionBtn, &QComboBox::activated, this, [this] { onChangePermission(); });
    connect(m_defaultPermissionBtn, &QComboBox::activated, this, [this] { onChangeDefaultPermission(); });
    return tab;
}

// ---- Filling ---------------------------------------------------------------------------------------------

std::multiset<std::pair<std::string, std::string>> TemplateMaintenanceController::paneTags() const
{
    // A multiset, because one tag may occur with several values and even the same pair may occur
    // twice.
    Properties::PropPatchProperties properties;
    m_propertyTagsController->getProperties(properties);
    std::multiset<std::pair<std::string, std::string>> tags;
    for (const auto& [name, value] : properties.get_stringProps())
        tags.emplace(name, value);
    // A folder tag left without a value stays in the template, to be asked for when a folder is made from
    // it: the change set carries values only.
    if (m_propertyTagsController->runMode() == 1)
        for (const auto& row : m_propertyTagsController->tagRows())
            if (row->propertyDef() && row->tagValue().isEmpty())
                tags.emplace(row->propertyDef()->tagName().toStdString(), std::string());
    return tags;
}

// Takes every row that has a definition, whatever its value. loadPanes and onFlushTags both read
// the pane through this method, so a value that paneTags would leave out is not mistaken for an
// edit.
std::multiset<std::pair<std::string, std::string>> TemplateMaintenanceController::paneRows() const
{
    std::multiset<std::pair<std::string, std::string>> rows;
    for (const auto& row : m_propertyTagsController->tagRows())
        if (row->propertyDef())
            rows.emplace(row->propertyDef()->tagName().toStdString(), row->tagValue().toStdString());
    return rows;
}

std::vector<std::string> TemplateMaintenanceController::paneOrder() const
{
    // One name per row: a tag of several values is named once per value, as the order was read.
    std::vector<std::string> names;
    const Gui::PropertyDefArray rows = m_propertyTagsController->propertyDefArray();
    for (const auto& definition : rows.items())
        names.push_back(definition->tagName().toStdString());
    return names;
}

// Each pair is the tag's name and whether it is mandatory, in row order. Callers compare the whole
// vector, so moving a row is a change just as ticking it is.
std::vector<std::pair<std::string, bool>> TemplateMaintenanceController::paneFileTags() const
{
    Gui::MetaTagArray tags;
    m_filePropertiesController->getMetaTagArray(tags);
    std::vector<std::pair<std::string, bool>> rows;
    for (const auto& tag : tags.items())
        rows.emplace_back(tag->tagName().toStdString(), tag->isMandatory());
    return rows;
}

// Names in row order, so a reordered column list differs from the one first shown.
std::vector<std::string> TemplateMaintenanceController::paneColumns() const
{
    std::vector<std::string> names;
    const Gui::PropertyDefArray rows = m_columnTagsController->propertyDefArray();
    for (const auto& definition : rows.items())
        names.push_back(definition->tagName().toStdString());
    return names;
}

void TemplateMaintenanceController::loadPanes()
{
    const auto object = currentTemplateObject();
    if (!object)
        return;
    // While this is set onFlushTags leaves the object alone, so a flush that happens during
    // filling cannot write half-filled panes over the stored values.
    m_fillingPanes = true;
    // A value the template holds is the template's own: one the definitions no longer accept (a list value
    // renamed or deleted since) is shown and kept until the user changes it, not refused.
    m_propertyTagsController->setCarriedValues({});
    const auto addStoredTag = [this](const TemplateProperty& tag) {
        const QString name = QString::fromStdString(tag.metatagName);
        const QString value = QString::fromStdString(tag.propertyValue);
        // The value is announced as carried before its row is added, so the row is already covered
        // when it is made.
        m_propertyTagsController->addCarriedValue(name, value);
        m_propertyTagsController->addTag(name, value, tag.mandatory);
    };
    auto shown = std::make_unique<Shown>();
    shown->file = m_currentTemplateFile;
    shown->object = object;
    shown->isFolder = object->isFolder();
    if (object->isFolder()) {
        const auto& folder = static_cast<const TemplateFolder&>(*object);
        resetPane(*m_columnTagsController, m_connection, 3);
        // A column without a name cannot be shown as a row. It survives an edit all the same,
        // because retrieveColumns treats it as not offered.
        for (const auto& column : folder.viewColumns)
            if (column.columnName)
                m_columnTagsController->addTag(QString::fromStdString(*column.columnName), QString(), false);
        resetPane(*m_propertyTagsController, m_connection, 1);
        // The ordered tags first, one value each; then every value left, in stored order.
        std::vector<const TemplateProperty*> remaining;
        for (const auto& tag : folder.objectProperties)
            remaining.push_back(&tag);
        // Each name in the order takes the first value still left under it. With Client=A, Year=1,
        // Client=B stored and the order Year, Client, the rows are Year=1, Client=A and then
        // Client=B from the leftovers.
        for (const std::string& name : folder.propertyOrder) {
            const auto found = std::find_if(remaining.begin(), remaining.end(),
                                            [&](const TemplateProperty* tag) { return tag->metatagName == name; });
            // The order may name a tag that has no value left, which then gets no row.
            if (found == remaining.end())
                continue;
            addStoredTag(**found);
            remaining.erase(found);
        }
        for (const TemplateProperty* tag : remaining)
            addStoredTag(*tag);
        resetPane(*m_filePropertiesController, m_connection, 4);
        for (const auto& tag : folder.fileProperties)
            m_filePropertiesController->addTag(QString::fromStdString(tag.metatagName), QString(), tag.mandatory);
        // The baselines are read back from the panes and not taken from the template. A stored
        // entry that the pane leaves out or shows differently therefore does not look like a
        // user's change at the next flush.
        shown->columns = paneColumns();
        shown->fileTags = paneFileTags();
    } else {
        // A document has only the tag pane. Its run mode is 0, not the folder's 1, so paneTags
        // does not add rows without a value for it.
        resetPane(*m_propertyTagsController, m_connection, 0);
        for (const auto& tag : object->objectProperties)
            addStoredTag(tag);
    }
    shown->tags = paneRows();
    shown->order = paneOrder();
    // Handed over only once every pane is filled and its baseline taken; onFlushTags compares
    // against this record.
    m_shown = std::move(shown);
    m_fillingPanes = false;

    // Permissions have no baseline in the record, because their handlers write each choice to the
    // object at once and not at the flush.
    const QString defaultTitle = getPermissionForGroup(defaultGroup(), kDefaultGroupDefault);
    m_defaultPermissionBtn->setCurrentText(defaultTitle);
    onChangeSelectedGroups();
    m_permissionsOwner->setText(QString::fromStdString(object->objectOwner));
    reloadPermissionsTable();
}

// ---- Writing back ----------------------------------------------------------------------------------------

void TemplateMaintenanceController::releasePanes()
{
    // The edits are flushed first, since the record dropped next is what ties the panes to their
    // object. Without it later flushes write no pane values until loadPanes runs again.
    onFlushTags();
    m_shown.reset();
}

void TemplateMaintenanceController::onFlushTags()
{
    if (m_shown && m_shown->file && m_shown->file->xmlDoc && !m_fillingPanes) {
        // Compared with the baseline, so merely selecting an object neither rewrites its XML nor
        // marks its template as changed.
        bool changed = paneRows() != m_shown->tags;
        if (m_shown->isFolder) {
            // The call stands left of the || on purpose: with the operands swapped, a change found
            // earlier would short-circuit it and this pane's edits would not be written.
            changed = retrieveFolderPropertiesOrder(*m_shown) || changed;
            changed = retrieveFileProperties(*m_shown) || changed;
            changed = retrieveColumns(*m_shown) || changed;
        }
        // Tag values are rewritten when any of the panes changed, for documents as well as
        // folders, and the template is marked only then.
        if (changed) {
            retrieveFolderProperties(*m_shown);
            markChanged(m_shown->file);
        }
    }
    // The tick belongs to the whole template and not to the selected object, so it is checked even
    // when no object is shown in the panes.
    if (m_currentTemplateFile && m_currentTemplateFile->xmlDoc) {
        const bool before = m_currentTemplateFile->isRetroApply();
        const bool ticked = m_retroApplyButton->isChecked();
        if (before != ticked) {
            NorvikLog(3, "isRetroApply has changed from {} to {}", before ? 1 : 0, ticked ? 1 : 0);
            m_currentTemplateFile->setIsRetroApply(ticked);
            markChanged(m_currentTemplateFile);
        }
    }
}

void TemplateMaintenanceController::retrieveFolderProperties(Shown& shown)
{
    // Both sets are used up as the stored tags are matched. The baseline is copied, since
    // shown.tags itself is only replaced at the end.
    auto toWrite = paneTags();
    auto offered = shown.tags;
    TemplateObject& object = *shown.object;
    XML_Document& document = *shown.file->xmlDoc;
    xercesc::DOMElement* properties = TemplateXml::childNamedOrNew(document, object.xmlElement, "properties");
    // The pane's values are written anew in name order, as plain values; a value the pane did not show
    // (no definition for it here) keeps its element, and so does one held by a further "properties". A
    // value shown but refused by its definition is not written: corrected or deleted, it goes.
    std::vector<TemplateProperty> kept;
    // Suppose Client=A and Year=1 were shown, X=5 was not, and the user turns A into B. Both shown
    // elements are removed, X=5 is kept, and Client=B and Year=1 are written new. The object's
    // list then reads Client=B, Year=1, X=5.
    for (TemplateProperty& tag : object.objectProperties) {
        const std::pair<std::string, std::string> key(tag.metatagName, tag.propertyValue);
        const auto shownAs = offered.find(key);
        if (shownAs == offered.end()) {
            kept.push_back(tag);
            continue;
        }
        // Removes one occurrence only, so each of two equal stored values is matched with its own
        // shown row.
        offered.erase(shownAs);
        const auto row = toWrite.find(key);
        // An unchanged value under a different parent stays where it is, and is struck from the
        // set so that it is not written a second time under this one.
        if (row != toWrite.end() && tag.xmlElement && tag.xmlElement->getParentNode() != properties) {
            toWrite.erase(row);
            kept.push_back(tag);
            continue;
        }
        TemplateXml::removeElement(tag.xmlElement);
    }
    // Null when the element has no such holder; insertBefore then appends, so the new values
    // simply go last.
    xercesc::DOMElement* before =
        firstStructural(properties, {"folder-meta-tag-order", "filemetatags", "viewcolumns"});
    std::vector<TemplateProperty> written;
    for (const auto& [name, value] : toWrite) {
        xercesc::DOMElement* element = TemplateXml::tagValue(document, name, value);
        // An empty value is kept as a mandatory tag. The attribute is set before the element is
        // parsed, so the object's entry is read from the finished element.
        if (value.empty())
            document.setAttribute(element, "mandatory", "yes");
        properties->insertBefore(element, before);
        TemplateProperty tag = TemplateProperty::create();
        tag.parse(element);
        written.push_back(tag);
    }
    written.insert(written.end(), kept.begin(), kept.end());
    object.objectProperties = std::move(written);
    // The baseline becomes what the pane shows now, so the next flush finds no difference. It is
    // taken from the rows and not from the written values, because the two can differ.
    shown.tags = paneRows();
}

bool TemplateMaintenanceController::retrieveFolderPropertiesOrder(Shown& shown)
{
    auto current = paneOrder();
    // The order as shown, unchanged: a template that stores no order (its tags in file order) gains none by
    // being looked at.
    if (current == shown.order)
        return false;
    // The cast holds because onFlushTags calls this method and the two after it only when the
    // shown object is a folder.
    auto& folder = static_cast<TemplateFolder&>(*shown.object);
    // Names of the order the pane never showed keep their place at the end.
    std::vector<std::string> order = current;
    // With A, X, B stored, A, B shown and the user swapping them, the result is B, A, X. A name
    // that was shown and is now gone is left out, because the user removed it.
    for (const std::string& name : folder.propertyOrder)
        if (std::find(order.begin(), order.end(), name) == order.end() &&
            std::find(shown.order.begin(), shown.order.end(), name) == shown.order.end())
            order.push_back(name);
    shown.order = std::move(current);
    // The pane's order can change and still end up equal to the stored one. Then the XML stays
    // untouched and no change is reported.
    if (order == folder.propertyOrder)
        return false;
    XML_Document& document = *shown.file->xmlDoc;
    xercesc::DOMElement* properties = TemplateXml::childNamedOrNew(document, folder.xmlElement, "properties");
    xercesc::DOMElement* holder = TemplateXml::velloxHolder(document, properties, "folder-meta-tag-order");
    // The holder is emptied and refilled, so the elements follow the new order exactly and no old
    // entry remains.
    while (holder->getFirstChild())
        holder->removeChild(holder->getFirstChild());
    for (const std::string& name : order)
        holder->appendChild(TemplateXml::orderEntry(document, name));
    folder.propertyOrder = order;
    return true;
}

bool TemplateMaintenanceController::retrieveFileProperties(Shown& shown)
{
    // The baseline still holds the earlier rows while the list is rebuilt, since relist uses it to
    // tell a tag the user deleted from one never offered. It is replaced only afterwards.
    auto current = paneFileTags();
    if (current == shown.fileTags)
        return false;
    auto& folder = static_cast<TemplateFolder&>(*shown.object);
    XML_Document& document = *shown.file->xmlDoc;
    xercesc::DOMElement* properties = TemplateXml::childNamedOrNew(document, folder.xmlElement, "properties");
    xercesc::DOMElement* list = TemplateXml::fileTagList(document, properties);
    folder.fileProperties = relist(
        list, std::move(folder.fileProperties), current,
        [](const TemplateProperty& tag, const std::pair<std::string, bool>& row) {
            // Name and mandatory flag must both agree for an element to be reused. Ticking a tag
            // as mandatory thus makes a new element, and the old one is dropped because the test
            // below goes by name alone.
            return tag.metatagName == row.first && tag.mandatory == row.second;
        },
        [&](const TemplateProperty& tag) {
            return std::any_of(shown.fileTags.begin(), shown.fileTags.end(),
                               [&](const auto& row) { return row.first == tag.metatagName; });
        },
        [&](const std::pair<std::string, bool>& row) {
            TemplateProperty tag = TemplateProperty::create();
            tag.parse(TemplateXml::fileTag(document, row.first, row.second));
            return tag;
        });
    shown.fileTags = std::move(current);
    return true;
}

bool TemplateMaintenanceController::retrieveColumns(Shown& shown)
{
    // Works like retrieveFileProperties, with the name as the only key: a column that merely moved
    // keeps its element and whatever that element holds.
    auto current = paneColumns();
    if (current == shown.columns)
        return false;
    auto& folder = static_cast<TemplateFolder&>(*shown.object);
    XML_Document& document = *shown.file->xmlDoc;
    xercesc::DOMElement* properties = TemplateXml::childNamedOrNew(document, folder.xmlElement, "properties");
    xercesc::DOMElement* list = TemplateXml::columnList(document, properties);
    folder.viewColumns = relist(
        list, std::move(folder.viewColumns), current,
        [](const TemplateViewColumn& column, const std::string& name) { return column.columnName == name; },
        [&](const TemplateViewColumn& column) {
            return column.columnName &&
                   std::find(shown.columns.begin(), shown.columns.end(), *column.columnName) != shown.columns.end();
        },
        [&](const std::string& name) {
            TemplateViewColumn column = TemplateViewColumn::create();
            column.parse(TemplateXml::viewColumn(document, name));
            return column;
        });
    shown.columns = std::move(current);
    return true;
}

// ---- Permissions -----------------------------------------------------------------------------------------

void TemplateMaintenanceController::reloadPermissionsTable()
{
    // Nothing to fill until buildPermissionsTab has made the model.
    if (!m_permissionsModel)
        return;
    // The selection is remembered as row numbers and set again after the refill, so the user can
    // go on changing the same groups.
    const QModelIndexList selected = m_permissionsTableView->selectionModel()->selectedRows();
    QList<int> rows;
    for (const QModelIndex& index : selected)
        rows.append(index.row());
    m_permissionsModel->setRowCount(int(m_userGroups.size()));
    for (int row = 0; row < int(m_userGroups.size()); ++row) {
        const QString& group = m_userGroups[row];
        auto* name = new QStandardItem(group);
        name->setEditable(false);
        auto* permission = new QStandardItem(getPermissionForGroup(group, kGroupDefault));
        permission->setEditable(false);
        m_permissionsModel->setItem(row, 0, name);
        m_permissionsModel->setItem(row, 1, permission);
    }
    QItemSelection selection;
    // Rows beyond the current number of groups are left out of the restored selection.
    for (const int row : rows)
        if (row < m_permissionsModel->rowCount())
            selection.select(m_permissionsModel->index(row, 0), m_permissionsModel->index(row, 1));
    m_permissionsTableView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Looks in the current object's entries, not in the table, so the answer is right even before the
// table is reloaded. The first entry for the group wins; the caller's placeholder comes back when
// there is no entry or no object.
QString TemplateMaintenanceController::getPermissionForGroup(const QString& group, const QString& defaultValue) const
{
    const auto object = currentTemplateObject();
    if (!object)
        return defaultValue;
    const std::string principal = group.toStdString();
    for (const TemplatePermission& entry : object->objectPermissions)
        if (entry.principal == principal)
            return QString::fromStdString(entry.permission);
    return defaultValue;
}

// Adds the entry to the XML and to the object's list together. It does not look for an existing
// one: callers delete that first, otherwise the older entry would still be found first. The object
// has to belong to the current template, whose document creates the element.
void TemplateMaintenanceController::addPermissionForGroup(const QString& group, const QString& title,
                                                          TemplateObject& object)
{
    if (!m_currentTemplateFile || !m_currentTemplateFile->xmlDoc)
        return;
    XML_Document& document = *m_currentTemplateFile->xmlDoc;
    const std::string letters = TemplatePermission::lettersForTitle(title.toStdString());
    TemplatePermission entry = TemplatePermission::create();
    entry.principal = group.toStdString();
    entry.setPermission(letters);
    xercesc::DOMElement* permissions = TemplateXml::childNamedOrNew(document, object.xmlElement, "permissions");
    // The XML names the default group "*", while the in-memory entry keeps the group's own name,
    // by which the lookups find it.
    entry.xmlElement = TemplateXml::permissionSet(document, group == defaultGroup() ? "*" : entry.principal, letters);
    permissions->appendChild(entry.xmlElement);
    object.objectPermissions.push_back(entry);
}

// Removes the first entry of the group from both the XML and the list, and does nothing if there
// is none.
void TemplateMaintenanceController::deletePermissionForGroup(const QString& group)
{
    const auto object = currentTemplateObject();
    if (!object)
        return;
    const std::string principal = group.toStdString();
    auto& entries = object->objectPermissions;
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const TemplatePermission& entry) { return entry.principal == principal; });
    if (found == entries.end())
        return;
    // The entry's own element, whichever "permissions" element holds it.
    TemplateXml::removeElement(found->xmlElement);
    entries.erase(found);
}

void TemplateMaintenanceController::onChangeSelectedGroups()
{
    QModelIndexList selected = m_permissionsTableView->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        m_newPermissionBtn->setEnabled(false);
        return;
    }
    std::sort(selected.begin(), selected.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    // The mixed item exists only while the selection really is mixed, so one left from an earlier
    // selection is taken out first.
    const int mixed = m_newPermissionBtn->findText(kGroupMixed);
    if (mixed >= 0)
        m_newPermissionBtn->removeItem(mixed);
    QString title;
    bool first = true;
    // The first selected row sets the title and the first different one ends the loop: permissions
    // a, a, b give the mixed text, a, a, a give a.
    for (const QModelIndex& index : selected) {
        const QString each = getPermissionForGroup(m_userGroups.value(index.row()), kGroupDefault);
        if (first) {
            title = each;
            first = false;
        } else if (each != title) {
            m_newPermissionBtn->addItem(kGroupMixed);
            title = kGroupMixed;
            break;
        }
    }
    // The box selects an existing item by its text, which is why the mixed item has to be added
    // before this.
    m_newPermissionBtn->setCurrentText(title);
    m_newPermissionBtn->setEnabled(true);
}

void TemplateMaintenanceController::onChangePermission()
{
    const QString title = m_newPermissionBtn->currentText();
    const auto object = currentTemplateObject();
    // The mixed text is no permission, so choosing it leaves every group as it is.
    if (title == kGroupMixed || !object)
        return;
    bool changed = false;
    for (const QModelIndex& index : m_permissionsTableView->selectionModel()->selectedRows()) {
        const QString group = m_userGroups.value(index.row());
        const QString current = getPermissionForGroup(group, kGroupDefault);
        // Per group, an old entry is deleted and a new one added, with the placeholder meaning no
        // entry. Going from the default to a title only adds, going back only deletes, and a group
        // that already has the title is skipped.
        if (current == title)
            continue;
        if (current != kGroupDefault)
            deletePermissionForGroup(group);
        if (title != kGroupDefault)
            addPermissionForGroup(group, title, *object);
        changed = true;
    }
    if (!changed)
        return;
    // The table is refilled and the box recomputed, which also drops the mixed item now that the
    // selected groups agree.
    reloadPermissionsTable();
    onChangeSelectedGroups();
    // The object has already been changed, outside the flush and its baselines, so the template is
    // registered as changed here.
    registerFileForSelectedNodeChanging();
}

void TemplateMaintenanceController::onChangeDefaultPermission()
{
    const QString title = m_defaultPermissionBtn->currentText();
    const auto object = currentTemplateObject();
    if (!object)
        return;
    const QString current = getPermissionForGroup(defaultGroup(), kDefaultGroupDefault);
    // Choosing the value that already applies must not mark the template as changed.
    if (current == title)
        return;
    // The same delete-then-add as for the groups, with the placeholder that stands for inheriting:
    // choosing it removes the entry and adds none.
    if (current != kDefaultGroupDefault)
        deletePermissionForGroup(defaultGroup());
    if (title != kDefaultGroupDefault)
        addPermissionForGroup(defaultGroup(), title, *object);
    registerFileForSelectedNodeChanging();
}

} // namespace VelLox::App
