/*
 * Edits a table of tags, one row per tag or per value of a tag, in run modes 0 to 4, which decide
 * the visible columns and the tags on offer. setRunMode gathers the relevant tags once there is a
 * connection; setTags, addTag and refresh then fill the rows through mergeTag and appendTag.
 * Validators on the value cells judge what is entered, while additions, clicks and deletions are
 * noted in change sets. getProperties combines rows and sets into one update. Cells hold the shown
 * text, so storedValue must translate it before it is checked as stored data or written.
 */
#include "app/tags/SetTagsController.h"

#include "davlib/PropPatchProperties.h"
#include "davlib/PropertyDef.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/bridge/VelLoxStyle.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/tags/BuiltInTagNames.h"
#include "guilib/tags/TagChangeNotes.h"
#include "guilib/tags/TagChoices.h"
#include "guilib/tags/TagEditModel.h"
#include "guilib/tags/TemplateMaintenancePopupController.h"
#include "guilib/widgets/TableData.h"
#include "guilib/widgets/TableDataRow.h"
#include "guilib/widgets/TableViewWithPopup.h"
#include "guilib/tags/TagValueRange.h"
#include "platform/Alerts.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace VelLox::App {

using namespace Gui;

namespace {

const QString EmailTextTag = QStringLiteral("VELLOX:/text-email");

QString commentTagName()
{
    return OCUtils::stringToNSString(WebDAV::PropertyNames::Comment);
}

// Column positions in the table (by tag: name 0, value 1, validity -1, mandatory 2).
enum ColumnIndex { NameColumn = 0, ValueColumn = 1, ValidityColumn = 2, MandatoryColumn = 3 };

// The cast is unchecked, so a row that reaches this table with another type in its value position
// would be misread. A row without that cell gives null.
SetTagsController::ValueCell_* valueCellOf(const TableDataRow& row)
{
    // Every value cell of this table is made here.
    return static_cast<SetTagsController::ValueCell_*>(row.getCell(SetTagsController::ValueCell).get());
}

} // namespace

// Also serves as a sentinel: getProperties passes over a row whose value still equals this text.
const QString& SetTagsController::multipleValuesMarker()
{
    static const QString marker = QStringLiteral("<Multiple Values>");
    return marker;
}

SetTagsController::SetTagsController(const Platform::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_previousAnswers(std::make_shared<Answers>()),
      m_tags(new TableViewWithPopup(this)), m_addButton(new QToolButton(this)),
      m_deleteButton(new QToolButton(this)), m_addGroupControl(new QToolButton(this)),
      m_applyBox(new QCheckBox(tr("Apply to enclosed folders"), this))
{
    setObjectName(QStringLiteral("SetMetatagsForFile"));
    m_tags->setObjectName(QStringLiteral("mTags"));
    m_tags->setAlternatingRowColors(VelLoxStyle::tablesUseAlternatingRows());
    // The first number is a column's tag, not its position: Mandatory has tag 2 but stands at
    // position 3, and setColumnHidden takes the position.
    m_tags->setColumns({{0, tr("Tag"), 180}, {1, tr("Value"), 220}, {TableViewWithPopup::StatusColumnTag, {}, 24},
                        {2, tr("Mandatory"), 80, true}});
    m_tags->horizontalHeader()->setStretchLastSection(true);
    m_tags->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    m_addButton->setObjectName(QStringLiteral("addTagButton"));
    m_addButton->setText(QStringLiteral("+"));
    m_addButton->setToolTip(tr("Add"));
    m_addButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus));
    m_deleteButton->setObjectName(QStringLiteral("deleteTagButton"));
    m_deleteButton->setText(QStringLiteral("\u2212"));
    m_deleteButton->setToolTip(tr("Delete"));
    m_addGroupControl->setObjectName(QStringLiteral("addGroupControl"));
    m_addGroupControl->setText(tr("Add Group"));
    m_addGroupControl->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_addGroupControl->hide();
    m_applyBox->setObjectName(QStringLiteral("applyToChildren"));

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(2);
    controls->addWidget(m_addButton);
    controls->addWidget(m_deleteButton);
    controls->addSpacing(8);
    controls->addWidget(m_addGroupControl);
    controls->addStretch();
    controls->addWidget(m_applyBox);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_tags, 1);
    layout->addLayout(controls);
    setTabOrder(m_tags, m_addButton);
    setTabOrder(m_addButton, m_deleteButton);
    setTabOrder(m_deleteButton, m_addGroupControl);
    setTabOrder(m_addGroupControl, m_applyBox);

    connect(m_addButton, &QToolButton::clicked, this, [this] { onAddOrDeleteTag(0); });
    connect(m_deleteButton, &QToolButton::clicked, this, [this] { onAddOrDeleteTag(1); });
    connect(m_addGroupControl, &QToolButton::clicked, this, &SetTagsController::onAddOrDeleteGroup);
    // The clicked signal is used because the slot calls setChecked, which emits toggled but not
    // clicked; with toggled the slot could call itself.
    connect(m_applyBox, &QCheckBox::clicked, this, &SetTagsController::onSetApplyEnclosedFolder);
    connect(m_tags, &QAbstractItemView::clicked, this, &SetTagsController::tableAction);
    connect(m_tags, &QAbstractItemView::doubleClicked, this, &SetTagsController::doDoubleClick);
    applyColumns();
}

SetTagsController::~SetTagsController()
{
    // The table goes while this controller is whole: removing it moves the focus, which commits an open
    // editor, and the commit calls this controller's validators.
    delete m_tags;
    m_tags = nullptr;
    // A pop-up that has a parent is deleted by that parent, so only one without a parent is
    // deleted here.
    if (m_setablePopup && !m_setablePopup->parent())
        delete m_setablePopup;
}

TemplateMaintenancePopupController* SetTagsController::setablePopup() const
{
    return m_setablePopup;
}

int SetTagsController::rowCount() const
{
    return m_tags->tableData()->count();
}

std::shared_ptr<TableDataRow> SetTagsController::row(int index) const
{
    return m_tags->tableData()->getRow(index);
}

void SetTagsController::setConnection(GuiDavClient* connection)
{
    m_connection = connection;
    // Gathers the tags the first time a connection is there. After that a new connection leaves
    // m_relevantTags as it is until setRunMode is called.
    if (!m_hasRelevantTags)
        setRunMode(m_runMode);
}

void SetTagsController::setRunMode(int mode)
{
    m_runMode = mode;
    applyColumns();
    // The mode may be set before there is a connection: the columns change at once, and
    // setConnection comes back here for the tags.
    if (!m_connection)
        return;
    m_relevantTags.clear();
    m_relevantTags.reserve(50);
    walkFileProperties(m_connection->allMetaTags(), QString(), WalkDepth);
    std::stable_sort(m_relevantTags.begin(), m_relevantTags.end(),
                     [](const OCPropertyDefPtr& a, const OCPropertyDefPtr& b) { return a->compareByName(*b) < 0; });
    m_hasRelevantTags = true;
}

void SetTagsController::applyColumns()
{
    QList<TableViewWithPopup::Column> columns = m_tags->columns();
    // Modes 3 and 4 list names without values. Mode 4 still shows the mandatory box, which
    // getMetaTagArray reads.
    if (m_runMode == 3 || m_runMode == 4) {
        columns[NameColumn].title = m_runMode == 4 ? tr("Included Tags") : tr("Displayed Columns");
        m_tags->setColumns(columns);
        m_tags->setColumnHidden(ValueColumn, true);
        m_tags->setColumnHidden(ValidityColumn, true);
        // Mode 3 leaves the tick box column alone; this layout does not offer it there.
        m_tags->setColumnHidden(MandatoryColumn, m_runMode == 3);
    } else {
        columns[NameColumn].title = tr("Tag");
        m_tags->setColumns(columns);
        m_tags->setColumnHidden(ValueColumn, false);
        m_tags->setColumnHidden(ValidityColumn, false);
        m_tags->setColumnHidden(MandatoryColumn, true);
    }
    m_applyBox->setVisible(m_runMode >= 2);
}

// Each level scans the whole list for the members of one group and goes down into the groups it
// finds. The depth ends the recursion even where groups contain one another: a call with depth 2
// reaches the levels 2, 1 and 0, and the call with -1 returns at once. The result says whether a
// tag was found below, so a group without relevant tags is left out.
bool SetTagsController::walkFileProperties(const PropertyDefArray& definitions, const QString& group, int depth)
{
    if (depth < 0)
        return false;
    bool added = false;
    for (const OCPropertyDefPtr& definition : definitions.items()) {
        if (!definition->isInGroup(group) || !isTagRelevant(*definition))
            continue;
        if (!definition->isGroup()) {
            m_relevantTags.append(definition);
            added = true;
        } else if (walkFileProperties(definitions, definition->tagName(), depth - 1)) {
            added = true;
            // Modes 0 and 1 get the tags of a group but not the group itself.
            if (m_runMode >= 2)
                m_relevantTags.append(definition);
        }
    }
    return added;
}

bool SetTagsController::isTagRelevant(const OCPropertyDef& definition) const
{
    switch (m_runMode) {
    case 2:
        return definition.isAvailableAsFolderTag();
    case 3:
        return definition.isDisplayableAsColumn();
    // Modes 0, 1 and 4 take the tags that can be edited.
    default:
        return definition.isEditable();
    }
}

void SetTagsController::setNotifier(Notifier notifier, QObject* target)
{
    m_tags->setNotifier(std::move(notifier), target);
}

void SetTagsController::forgetPreviousAnswers()
{
    // A new map instead of clear(), because setPossibleOverrides may have stored a map that its
    // caller still holds, and clearing would empty that one too.
    m_previousAnswers = std::make_shared<Answers>();
}

void SetTagsController::setPossibleOverrides(const std::shared_ptr<Answers>& answers)
{
    // The map is shared, not copied: what rememberTheseAnswers stores later also appears in the
    // caller's map.
    m_previousAnswers = answers ? answers : std::make_shared<Answers>();
}

void SetTagsController::rememberTheseAnswers()
{
    for (const auto& tableRow : m_tags->tableData()->rows()) {
        const QString value = storedValue(*tableRow);
        // An empty value is not stored, so an earlier answer for the same tag stays remembered.
        if (value.isEmpty())
            continue;
        const QString name = propNameForRow(*tableRow);
        const ValueCell_* cell = valueCellOf(*tableRow);
        // A row without a definition, such as the comment row, has no property name and is
        // remembered under the name its cell keeps.
        m_previousAnswers->insert(name.isEmpty() && cell ? cell->tagName : name, value);
    }
}

OCPropertyDefPtr SetTagsController::findTag(const QString& tagName) const
{
    return TagChoices::findTag(m_connection, tagName);
}

bool SetTagsController::isSupportedTag(const QString& tagName) const
{
    return std::any_of(m_relevantTags.begin(), m_relevantTags.end(),
                       [&](const OCPropertyDefPtr& definition) { return definition->tagName() == tagName; });
}

// Empty for a row whose tag has no definition. Code that must recognise such a row reads the
// tagName of its value cell instead.
QString SetTagsController::propNameForRow(const TableDataRow& row)
{
    const auto cell = row.getCell(ValueCell);
    return cell && cell->propertyDef() ? cell->propertyDef()->tagName() : QString();
}

// Tells whether one more row for this tag may be added. A tag not yet in the table may; one
// already there may only if its definition allows several values and the mode shows values. In
// mode 3, for example, a column that is already listed is refused.
bool SetTagsController::isValidProperty(const QString& tagName) const
{
    for (const auto& tableRow : m_tags->tableData()->rows()) {
        if (propNameForRow(*tableRow) != tagName)
            continue;
        const OCPropertyDefPtr definition = findTag(tagName);
        return definition && definition->allowsMultipleValues() && m_runMode != 3 && m_runMode != 4;
    }
    return true;
}

QString SetTagsController::label(const OCPropertyDefPtr& definition, const QString& tagName) const
{
    if (definition)
        return definition->displayName();
    // Rows merge by label: a built-in property keeps its raw name where a defined tag is shown under its
    // title, so that each keeps a row of its own.
    const QString title = BuiltInTagNames::title(tagName);
    if (title.isNull())
        return tagName;
    // Without a connection there are no defined tags to compare with, so the title is used as it
    // is.
    if (!m_connection)
        return title;
    const PropertyDefArray all = m_connection->allMetaTags();
    const auto& items = all.items();
    const bool taken = std::any_of(items.begin(), items.end(), [&title](const OCPropertyDefPtr& other) {
        return !other->isGroup() && other->displayName() == title;
    });
    return taken ? tagName : title;
}

void SetTagsController::refresh()
{
    removeAllTags();
    if (m_collection) {
        // The comment row comes first. It goes through mergeTag because addTag would drop a name
        // that is not among the relevant tags.
        mergeTag(commentTagName(), QString(), false);
        const MetaTagArray tags = m_connection ? m_connection->documentMetaTags(m_collection) : MetaTagArray();
        for (const OCMetaTagPtr& tag : tags.items()) {
            QString value = m_previousAnswers->value(tag->tagName());
            // Tested with contains() rather than by an empty value, so an answer remembered as
            // empty still wins over the definition's default.
            if (!m_previousAnswers->contains(tag->tagName())) {
                if (const OCPropertyDefPtr definition = findTag(tag->tagName()))
                    value = definition->defaultValue();
            }
            mergeTag(tag->tagName(), value, tag->isMandatory());
        }
    }
    reloadTable();
}

void SetTagsController::setTags(const QStringList& tagNames)
{
    // Earlier answers are forgotten but the rows stay: a name already shown keeps its row, because
    // merging an empty value changes nothing. A caller that wants a fresh table must call
    // removeAllTags first.
    forgetPreviousAnswers();
    for (const QString& name : tagNames)
        addTag(name, QString(), false);
}

void SetTagsController::setTags(const PropertyDefArray& tags)
{
    QStringList names;
    for (const OCPropertyDefPtr& definition : tags.items())
        names.append(definition->tagName());
    setTags(names);
}

void SetTagsController::setTags(const MetaTagArray& tags)
{
    QStringList names;
    for (const OCMetaTagPtr& tag : tags.items())
        names.append(tag->tagName());
    setTags(names);
}

void SetTagsController::addTag(const QString& tagName, const QString& value, bool mandatory)
{
    // The relevant tags are empty until a mode has been set with a connection, so a tag added
    // before that is skipped.
    if (isSupportedTag(tagName)) {
        NorvikLog(3, "Adding tag:{} value:{}", tagName, value);
        mergeTag(tagName, value, mandatory);
    } else {
        NorvikLog(3, "Skipping tag[{}]={}, probably deleted from tag manager", tagName, value);
    }
}

void SetTagsController::addGroup(const QStringList& templates, int maxGroups)
{
    if (!m_groups) {
        m_groups.emplace();
        m_groups->reserve(10);
    }
    // Templates of several calls are joined into one list, while the maximum of the last call
    // holds for all of them. A question mark in a template stands for the number of the repeat, so
    // "Part?" becomes "Part1", then "Part2".
    m_groups->append(templates);
    m_maxGroups = maxGroups;
}

void SetTagsController::removeAllTags()
{
    m_tags->clearEverything();
}

// Adds a value without repeating what the table shows. Rows are matched by label: an equal or
// empty new value changes nothing, a valid other value stays and the new one gets a row of its
// own, and an empty or invalid value is replaced. With "A" valid in the table, merging "B" leaves
// two rows; with an empty row, "B" takes its place.
void SetTagsController::mergeTag(const QString& tagName, const QString& value, bool mandatory)
{
    const OCPropertyDefPtr definition = findTag(tagName);
    const QString rowLabel = label(definition, tagName);
    const auto data = m_tags->tableData();
    for (int i = 0; i < data->count(); ++i) {
        const auto tableRow = data->getRow(i);
        if (tableRow->getCell(NameCell)->value() != rowLabel)
            continue;
        ValueCell_* cell = valueCellOf(*tableRow);
        const QString current = cell->value();
        // The new value may arrive in stored form while the cell holds the shown form, so both
        // forms are compared.
        if (current == value || current == TagChoices::shownValue(definition.get(), cell->choices, value) ||
            value.isEmpty())
            return;
        // A valid value is kept and the search goes on, since a further row of the same tag may
        // already hold the new value. Without a definition nothing counts as valid, so the old row
        // is replaced.
        if (!current.isEmpty() && definition && definition->isValidString(storedValue(*tableRow)))
            continue;
        m_tags->removeRowAtIndex(i);
        // The removal has shifted the rows behind it, so the loop must not go on with its index.
        // The replacement goes to the end of the table.
        break;
    }
    appendTag(tagName, value, mandatory);
}

// Does not look for an existing row of the same tag; callers that want one row per tag use
// mergeTag.
void SetTagsController::appendTag(const QString& tagName, const QString& value, bool mandatory)
{
    const OCPropertyDefPtr definition = findTag(tagName);
    auto tableRow = std::make_shared<TableDataRow>(m_tags);
    auto nameCell = std::make_shared<TableDataCell>();
    nameCell->setValue(label(definition, tagName));
    tableRow->setCell(nameCell, NameCell);
    auto cell = std::make_shared<ValueCell_>();
    cell->setPropertyDef(definition);
    // Kept apart from the definition, which may be null, so that the row can still be told by its
    // name.
    cell->tagName = tagName;
    bool effectiveMandatory = mandatory;
    // Modes 3 and 4 show names only: no value, no validator, no editor.
    if (m_runMode != 3 && m_runMode != 4) {
        tableRow->setCanbeMultiline(tagName == EmailTextTag || tagName == commentTagName() ||
                                    (definition && definition->isMultiLine()));
        // In mode 2 each row counts as mandatory, whatever the caller passed.
        effectiveMandatory = mandatory || m_runMode == 2;
        if (effectiveMandatory)
            cell->setValidator([this](TableViewWithPopup* t, TableDataCell* c) { return validateMandatoryTag(t, c); },
                               this);
        else
            cell->setValidator([this](TableViewWithPopup* t, TableDataCell* c) { return validateOptionalTag(t, c); },
                               this);
        QString placeholder;
        if (definition && definition->isDate())
            placeholder = QStringLiteral("YYYY-MM-DD");
        else if (definition && definition->isDecimal())
            placeholder = QStringLiteral("eg 9999.99");
        else if (definition && definition->isInteger())
            placeholder = Gui::tagValueRange(definition.get()).isEmpty() ? QStringLiteral("eg 99")
                                                                         : Gui::tagValueRange(definition.get());
        QString shown = value;
        if (definition)
            cell->choices = TagChoices::choicesFor(*definition, m_connection);
        // Choices are set only where there is a definition, so the definition can be used in this
        // branch without a check.
        if (cell->choices && !cell->choices->isEmpty()) {
            // The default fills in only for a tag with choices; a free text row with no value
            // stays empty.
            if (shown.isEmpty())
                shown = definition->defaultValue();
            shown = TagChoices::shownValue(definition.get(), cell->choices, shown);
            // Gives an optional tag that starts with a value a way to be cleared. With the choices
            // A and B and the value A, the pop-up lists A, an empty item, A and B.
            const bool emptyItem = !effectiveMandatory && !shown.isEmpty();
            // The items are made when the pop-up opens; the row keeps only its choices.
            ValueCell_* raw = cell.get();
            // The function is stored in the cell it reads, so it captures a plain pointer; a
            // shared one would make the cell keep itself alive.
            cell->setPopupItems([raw, emptyItem] {
                QList<TableDataCell::PopupItem> items;
                items.reserve(raw->choices->size() + 2);
                // The current value leads the list and is read when the pop-up opens, so a value
                // the choices do not contain can still be picked again.
                items.append({raw->value(), true});
                if (emptyItem)
                    items.append({QString(), true});
                for (const OCChoice& choice : *raw->choices)
                    items.append({choice.value(), choice.allowed()});
                return items;
            });
            cell->setValue(shown);
        } else {
            cell->setValue(shown);
            if (tableRow->canbeMultiline()) {
                const QFontMetrics metrics(m_tags->font());
                const int lines = std::max(1, PreferenceController::maxLinesShownInDetails());
                // With an ascent of 12, a descent of 3 and no leading, a line takes 15 + 1 = 16;
                // three lines then make 3 * 16 + 4 = 52.
                const int lineHeight = int(std::ceil(metrics.ascent() + metrics.descent() + metrics.leading())) + 1;
                // The field's frame takes a few points of the lines' height.
                tableRow->setMultilineHeight(lines * lineHeight + 4);
            }
        }
        tableRow->setIsMandatory(effectiveMandatory);
        cell->setPlaceholder(placeholder);
    }
    tableRow->setCell(cell, ValueCell);
    auto box = std::make_shared<TableDataCell>();
    // The box holds its state as the text "1" or "0", the form getMetaTagArray compares with.
    box->setValue(effectiveMandatory ? QStringLiteral("1") : QStringLiteral("0"));
    tableRow->setCell(box, MandatoryCell);
    m_tags->addRow(tableRow);
    tableRow->determineValidity(nullptr);
    reloadTable();
}

QString SetTagsController::storedValue(const TableDataRow& tableRow) const
{
    const ValueCell_* cell = valueCellOf(tableRow);
    if (!cell)
        return {};
    return TagChoices::storedValue(cell->propertyDef().get(), cell->choices, cell->value());
}

bool SetTagsController::validateOptionalTag(TableViewWithPopup*, TableDataCell* cell) const
{
    // The note of an earlier check is cleared first, or its text would stay on a value that no
    // longer needs it.
    cell->setNote(QString());
    if (cell->value().isEmpty() || !cell->propertyDef())
        return true;
    const auto* own = static_cast<const ValueCell_*>(cell);
    if (own->choices && !own->choices->isEmpty()) {
        // Any choice stands here; a carried one the list no longer offers still says so.
        isKeptValue(*cell, TagChoices::storedValue(cell->propertyDef().get(), own->choices, cell->value()));
        return true;
    }
    return cell->propertyDef()->isValidString(cell->value()) || isKeptValue(*cell, cell->value());
}

bool SetTagsController::validateMandatoryTag(TableViewWithPopup*, TableDataCell* cell) const
{
    cell->setNote(QString());
    // Unlike the optional check, this one fails an empty value and also a row without a
    // definition.
    if (cell->value().isEmpty() || !cell->propertyDef())
        return false;
    const auto* own = static_cast<const ValueCell_*>(cell);
    // The definition judges the stored form, so the shown text of a choice is translated first.
    const QString stored = TagChoices::storedValue(cell->propertyDef().get(), own->choices, cell->value());
    return cell->propertyDef()->isValidString(stored) || isKeptValue(*cell, stored);
}

// Accepts a value that the definition refuses if m_carriedValues lists it for this tag, and puts
// an explanation on the cell. A value that is valid anyway gives false, so callers must test
// validity as well. The cell must have a definition, which both validators check beforehand.
bool SetTagsController::isKeptValue(TableDataCell& cell, const QString& stored) const
{
    const auto& own = static_cast<const ValueCell_&>(cell);
    if (cell.propertyDef()->isValidString(stored) || !m_carriedValues.contains(own.tagName, stored))
        return false;
    cell.setNote(Gui::TagEditModel::keptValueToolTip(cell.value(), cell.propertyDef()->displayName(),
                                                     own.choices && !own.choices->isEmpty()));
    return true;
}

void SetTagsController::reloadTable()
{
    m_tags->reloadData();
    // Called for its effect on the Add Group button; the answer is not needed here.
    areAllTagsValid();
}

PropertyDefArray SetTagsController::propertyDefArray() const
{
    PropertyDefArray definitions;
    getPropertyDefArray(definitions);
    return definitions;
}

void SetTagsController::getPropertyDefArray(PropertyDefArray& definitions) const
{
    // The array may arrive filled, as the column list of ChooseColumnsController does, so it is
    // emptied first. The order of the rows becomes the order of the definitions.
    definitions.removeAll();
    for (const auto& tableRow : m_tags->tableData()->rows()) {
        if (const OCPropertyDefPtr definition = findTag(propNameForRow(*tableRow)))
            definitions.addObject(definition);
    }
}

void SetTagsController::getMetaTagArray(MetaTagArray& tags) const
{
    for (const auto& tableRow : m_tags->tableData()->rows()) {
        const OCPropertyDefPtr definition = findTag(propNameForRow(*tableRow));
        if (!definition)
            continue;
        // Read from the box and not from the row's isMandatory, which appendTag does not set in
        // modes 3 and 4. Unlike getPropertyDefArray, this method adds to what the array already
        // holds.
        const bool mandatory = tableRow->getCell(MandatoryCell)->value() == QLatin1String("1");
        tags.add(OCMetaTag::createWithTag(
            std::make_shared<Properties::MetaTag>(definition->metaTagDef(), mandatory)));
    }
}

void SetTagsController::getProperties(Properties::PropPatchProperties& properties) const
{
    for (const auto& tableRow : m_tags->tableData()->rows()) {
        const ValueCell_* cell = valueCellOf(*tableRow);
        if (!cell || cell->value() == multipleValuesMarker())
            continue;
        // The comment row has no definition; what the user wrote in it goes with the tags.
        if (!cell->propertyDef()) {
            if (cell->tagName == commentTagName() && !cell->value().isEmpty())
                properties.setString(WebDAV::PropertyNames::Comment, cell->value().toStdString());
            continue;
        }
        const QString value = storedValue(*tableRow);
        // A carried value counts as valid here too, in line with the validators, although the
        // definition alone would refuse it.
        TagChangeNotes::addRow(properties, cell->propertyDef()->tagName(), value,
                               cell->propertyDef()->isValidString(value) ||
                                   m_carriedValues.contains(cell->tagName, value),
                               m_changedTags, m_multipleValueTags);
    }
    // A deleted tag has no row left for the loop to meet, so it is added from its set.
    TagChangeNotes::addDeleted(properties, m_deletedTags, m_multipleValueTags);
}

bool SetTagsController::areAllTagsValid()
{
    const int shown = getHighestGroupShown();
    // -1: repeat 9 shows, there is no further repeat to add.
    const bool canAdd = m_groups && !m_groups->isEmpty() && shown >= 0 && shown < m_maxGroups;
    // With a maximum of 3, the button shows while 0, 1 or 2 repeats are in the table and hides at
    // 3. As reloadTable calls this method, the button follows each added or removed row.
    m_addGroupControl->setVisible(canAdd);
    return m_tags->areAllTagsValid();
}

// Counts upwards from 1 and stops at the first number for which no template has a row; one tag of
// a repeat is enough to count it as shown. With "Part?" and the rows Part1 and Part2 the answer is
// 2; with Part1 and Part3 it is 1, because the gap ends the count. If repeat 9 is reached, the
// answer is -1.
int SetTagsController::getHighestGroupShown() const
{
    if (!m_groups)
        return 0;
    QSet<QString> names;
    for (const auto& tableRow : m_tags->tableData()->rows())
        names.insert(propNameForRow(*tableRow));
    for (int n = 1;; ++n) {
        bool shown = false;
        for (const QString& group : *m_groups) {
            if (group.contains(QLatin1Char('?')) && names.contains(QString(group).replace('?', QString::number(n)))) {
                shown = true;
                break;
            }
        }
        if (!shown)
            return n - 1;
        if (n + 1 == 10)
            return -1;
    }
}

bool SetTagsController::getAndResetHasChanged()
{
    // Read into a variable first: if the call stood behind the ||, a set m_hasChanged would skip
    // it and the table's own flag would stay set.
    const bool tableChanged = m_tags->getAndResetHasChanged();
    return std::exchange(m_hasChanged, false) || tableChanged;
}

void SetTagsController::tableAction()
{
    const QModelIndexList selected = m_tags->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const int index = selected.front().row();
    // A click is enough to note the tag of the first selected row as changed, before anything is
    // typed.
    if (index >= 0 && index < rowCount())
        notePropertyChanged(propNameForRow(*row(index)));
}

void SetTagsController::doDoubleClick()
{
    NorvikLog(3, "Set Tags Controller::doDoubleClick:");
}

void SetTagsController::onAddOrDeleteTag(int segment)
{
    m_hasChanged = true;
    QList<OCPropertyDefPtr> candidates;
    // These modes offer just the tags that may still be added. Modes 1 and 3 offer all relevant
    // tags and leave the refusal to the sheet's validator.
    if (m_runMode == 0 || m_runMode == 2 || m_runMode == 4) {
        for (const OCPropertyDefPtr& definition : m_relevantTags)
            if (isValidProperty(definition->tagName()))
                candidates.append(definition);
    }
    // Segment 0 adds; another value deletes the first selected row.
    if (segment != 0) {
        const auto selected = m_tags->selectionModel()->selectedRows();
        auto alert = [this](const QString& message) {
            Platform::AlertRequest request;
            request.style = Platform::AlertStyle::Warning;
            request.title = tr("Error...");
            request.message = message;
            request.buttons = {tr("OK")};
            m_services.alerts->run(request);
        };
        if (selected.isEmpty()) {
            alert(m_runMode == 3 ? tr("You need to select a displayed column first")
                                 : tr("You need to select a TAG first"));
            return;
        }
        const int index = selected.front().row();
        // Mode 2 is left out because appendTag marks each of its rows as mandatory, so this
        // refusal would block all deletion there.
        if ((m_runMode == 0 || m_runMode == 1) && row(index)->isMandatory()) {
            alert(tr("You cannot delete a MANDATORY tag"));
            return;
        }
        // The name is taken before the removal, after which the index would mean the next row.
        notePropertyDeleted(propNameForRow(*row(index)));
        m_tags->clearSelection();
        m_tags->removeRowAtIndex(index);
        reloadTable();
        // Selects the row that moved up, or the last one: after index 4 of five rows is deleted,
        // min(4, 3) selects row 3.
        if (rowCount() > 0)
            m_tags->selectRow(std::min(index, rowCount() - 1));
        return;
    }
    if (!m_setablePopup) {
        m_setablePopup = TemplateMaintenancePopupController::create(m_services);
        // The sheet keeps this function for as long as it exists, so it holds a guarded pointer
        // that turns null when the controller goes.
        QPointer<SetTagsController> self(this);
        m_setablePopup->setValidator([self](const QString& name) { return self && self->isValidProperty(name); });
        m_setablePopup->setConnection(m_connection);
    }
    // The sheet is made once and used again, so the answer of the last time is cleared.
    m_setablePopup->setStringValue(QString());
    switch (m_runMode) {
    case 0:
        m_setablePopup->setTitle(tr("Add Tags..."));
        m_setablePopup->showChooseFileTags(candidates);
        break;
    case 1:
        m_setablePopup->setTitle(tr("Add Tag for this Combination..."));
        m_setablePopup->showChooseFileTags(m_relevantTags);
        break;
    case 2:
        m_setablePopup->setTitle(tr("Add Tags for this Folder..."));
        m_setablePopup->showChooseFolderTags(candidates);
        break;
    case 3:
        m_setablePopup->setTitle(m_addColumnTitle.isEmpty() ? tr("Add Column for this Folder...") : m_addColumnTitle);
        m_setablePopup->showColumnsViewForTags(m_relevantTags);
        break;
    default:
        m_setablePopup->setTitle(tr("Tags Requested on Check-In..."));
        m_setablePopup->showChooseFileTags(candidates);
        break;
    }
    QPointer<SetTagsController> self(this);
    // Runs when the sheet ends, perhaps after the controller is gone. Only the response 1 adds
    // something.
    m_setablePopup->beginSheetModalForWindow(window(), [self](int response) {
        if (!self || response != 1)
            return;
        TemplateMaintenancePopupController* sheet = self->m_setablePopup;
        // Several names arrive as one text split at commas, and empty parts are dropped: "a,b,"
        // gives a and b. Mode 1 does not use the split and takes the whole text as a single name.
        const QStringList names = sheet->stringValue().split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (self->m_runMode == 1) {
            const QString value = sheet->stringValue2();
            // A null value means that there is no answer to remember, whereas an empty one is
            // remembered as such.
            if (!value.isNull())
                self->m_previousAnswers->insert(sheet->stringValue(), value);
            self->mergeTag(sheet->stringValue(), value, false);
        } else {
            for (const QString& name : names) {
                if (self->m_runMode == 3) {
                    // Merging keeps each column once. The other modes append, because merging an
                    // empty value would return at the existing row and a tag with several values
                    // could not get a second one.
                    self->mergeTag(name, QString(), false);
                } else {
                    self->appendTag(name, QString(), false);
                    self->notePropertyChanged(name);
                }
            }
        }
        self->reloadTable();
    });
}

void SetTagsController::onAddOrDeleteGroup()
{
    const int shown = getHighestGroupShown();
    if (shown < 0 || !m_groups)
        return; // Every repeat up to 9 shows: there is none to add.
    // With one repeat shown, "Part?" becomes "Part2". addTag skips a name that is not among the
    // relevant tags.
    const QString next = QString::number(shown + 1);
    for (const QString& group : *m_groups)
        addTag(QString(group).replace(QLatin1Char('?'), next), QString(), false);
}

void SetTagsController::onSetApplyEnclosedFolder()
{
    // The member holds the state, and the box is then set to match it.
    m_applyToChildren = !m_applyToChildren;
    m_applyBox->setChecked(m_applyToChildren);
}

void SetTagsController::setMultipleValueTags(const QSet<QString>& tags)
{
    m_multipleValueTags = tags;
    updateMultipleValueDisplay();
}

void SetTagsController::updateMultipleValueDisplay()
{
    if (!m_multipleValueTags)
        return;
    for (const auto& tableRow : m_tags->tableData()->rows()) {
        if (!m_multipleValueTags->contains(propNameForRow(*tableRow)))
            continue;
        ValueCell_* cell = valueCellOf(*tableRow);
        // A row with a pop-up shows the marker as its value. A text row gets it as a placeholder
        // over an empty value, so typing does not have to replace the marker first.
        if (cell->popupItems()) {
            cell->setValue(multipleValuesMarker());
        } else if (m_runMode != 3 && m_runMode != 4) {
            cell->setPlaceholder(multipleValuesMarker());
            cell->setValue(QString());
        } else {
            NorvikLog(3, "Dont know how to change color of cell type {}", QStringLiteral("text"));
        }
    }
    m_tags->reloadData();
}

void SetTagsController::createMultipleTagSets()
{
    TagChangeNotes::createSets(m_changedTags, m_deletedTags);
}

void SetTagsController::notePropertyChanged(const QString& tagName)
{
    TagChangeNotes::noteChanged(tagName, m_changedTags, m_deletedTags, m_multipleValueTags);
    // An empty name comes from a row without a definition, and the display then stays as it is.
    if (!tagName.isEmpty())
        updateMultipleValueDisplay();
}

void SetTagsController::notePropertyDeleted(const QString& tagName)
{
    TagChangeNotes::noteDeleted(tagName, m_changedTags, m_deletedTags, m_multipleValueTags);
}

} // namespace VelLox::App
