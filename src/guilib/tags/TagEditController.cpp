/*
 * Runs the table in which tags are edited, with a name cell, a value editor and a validity mark in
 * each row. The rows live in the model; makeRowWidgets builds their cells, and the editors report
 * to valueEdited, which stores the value, notes the change, rechecks the row and tells the
 * notifier whether the table is valid. setupRunMode gathers the usable tags and needs a
 * connection, so that comes before rows are added with addTag, setTags or refresh. At the end
 * getProperties turns rows and notes into a change set.
 */
#include "guilib/tags/TagEditController.h"

#include "davclient/client/PropertyNameList.h"
#include "davlib/PropPatchProperties.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/model/MetaTagArray.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/tags/CircleTableViewCell.h"
#include "guilib/tags/TableCellForTagNameAndDelete.h"
#include "guilib/tags/TableCellViewWithChoice.h"
#include "guilib/tags/TableCellViewWithDatePicker.h"
#include "guilib/tags/TagChangeNotes.h"
#include "guilib/tags/TagChoices.h"
#include "guilib/tags/TagEditModel.h"
#include "guilib/tags/TagEditRowPasteboardWriter.h"
#include "guilib/tags/TagTableRowView.h"
#include "guilib/tags/TemplateMaintenancePopupController.h"
#include "guilib/widgets/DatePickerWithPopup.h"
#include "guilib/widgets/TailElidedLabel.h"

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QDropEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <map>

namespace VelLox::Gui {

// Stands in a row for values that differ between documents; getProperties compares with it and
// skips such a row, so the text is not written as a real value.
const QString MULTIPLEVALUES = QStringLiteral("<Multiple Values>");
const QString EMAILTEXT_TAG = QStringLiteral("VELLOX:/text-email");
const QString TagEditNameColumnIdentifier = QStringLiteral("name");
const QString TagEditValueColumnIdentifier = QStringLiteral("value");
const QString TagEditValidateColumnIdentifier = QStringLiteral("tick");
const QString TagIdentifier_name = QStringLiteral("tag_name");
const QString TagIdentifier_stringValue = QStringLiteral("tag_stringvalue");
const QString TagIdentifier_choiceValue = QStringLiteral("tag_choicevalue");
const QString TagIdentifier_dateValue = QStringLiteral("tag_datevalue");
const QString TagIdentifier_validate = QStringLiteral("tag_validate");

namespace {

const QString DateFormat = QStringLiteral("yyyy-MM-dd");
// How far walkFileProperties goes down into groups. The walk ends once the depth drops below zero,
// so groups that contain each other cannot make it recurse for ever.
constexpr int RelevantDepth = 20;
// getHighestGroupShown counts up to this number, so the number put into a template has one digit,
// from 1 to 9.
constexpr int MaxGroupNumber = 9;
constexpr int IndicatorWidth = 32;
constexpr int MinimumColumnWidth = 50;
constexpr int CircleSize = 12;
const QColor ValidColor(40, 199, 80);
const QColor InvalidColor = QColor::fromRgbF(1.0f, 58.0f / 255, 48.0f / 255, 1.0f);
// A value the definitions no longer accept, kept as the object carries it.
const QColor KeptColor(255, 159, 10);

// Marks the editor of the check-in comment.
constexpr const char* CommentEditorProperty = "velloxCommentEditor";

QString commentTag()
{
    return OCUtils::stringToNSString(WebDAV::PropertyNames::Comment);
}

// Editors draw no background of their own: the row's shows through.
QPalette clearBase(QPalette palette)
{
    palette.setColor(QPalette::Base, Qt::transparent);
    return palette;
}

QString groupTagName(const QString& groupTemplate, int number)
{
    // Replaces each '?': "author?" with 2 gives "author2". A template without one would come back
    // unchanged for each number, which is why getHighestGroupShown skips it.
    return QString(groupTemplate).replace(u'?', QString::number(number));
}

// The table's drag handlers, for drags that reach a field over its rows first.
class TagTableView : public QTableView
{
public:
    using QTableView::QTableView;

    // QTableView's drag handlers are protected; these four let forwardRowDrag, a free function,
    // call them.
    void dragEnteredField(QDragEnterEvent* event) { dragEnterEvent(event); }
    void dragMovedOverField(QDragMoveEvent* event) { dragMoveEvent(event); }
    void droppedOnField(QDropEvent* event) { dropEvent(event); }
    void dragLeftField(QDragLeaveEvent* event) { dragLeaveEvent(event); }
};

// Qt gives a drag to the first widget under the pointer that takes drops: over a value that is its field,
// which would take a dragged row's name as text. A row dragged there goes to the table, which moves it.
bool forwardRowDrag(QTableView* table, QObject* watched, QEvent* event)
{
    // The cast holds because the constructor creates the table as a TagTableView; a plain
    // QTableView passed in would be undefined behaviour.
    auto* view = static_cast<TagTableView*>(table);
    QWidget* viewport = view->viewport();
    auto* widget = qobject_cast<QWidget*>(watched);
    // Drags on the viewport itself reach the table without help, so just the widgets inside it are
    // forwarded.
    if (!widget || widget == viewport || !viewport->isAncestorOf(widget))
        return false;
    if (event->type() == QEvent::DragLeave) {
        // The table may show where a row would go; the field does not know whose drag is leaving.
        QDragLeaveEvent leave;
        view->dragLeftField(&leave);
        // False lets the field have the leave event too, so it learns of the end of a text drag it
        // had taken.
        return false;
    }
    if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove && event->type() != QEvent::Drop)
        return false;
    // QDragEnterEvent and QDragMoveEvent derive from QDropEvent, so one cast serves the three
    // types let through above.
    auto* drag = static_cast<QDropEvent*>(event);
    // A drag without the row format, such as plain text, stays with the field.
    if (!drag->mimeData() || !drag->mimeData()->hasFormat(TagEdit_DragType))
        return false;
    // The table finds the target row from the position, so the point is moved from the field's
    // coordinates to the viewport's: (5, 4) in a field placed at (200, 60) becomes (205, 64).
    const QPointF at = widget->mapTo(viewport, drag->position());
    // The table answers on a copy of the event, but Qt reads the original. Action and acceptance
    // must be carried back, or the drag source would not learn what the table decided.
    const auto answer = [drag](const QDropEvent& forwarded) {
        drag->setDropAction(forwarded.dropAction());
        drag->setAccepted(forwarded.isAccepted());
    };
    if (event->type() == QEvent::DragEnter) {
        QDragEnterEvent enter(at.toPoint(), drag->possibleActions(), drag->mimeData(), drag->buttons(),
                              drag->modifiers());
        enter.setDropAction(drag->dropAction());
        view->dragEnteredField(&enter);
        answer(enter);
    } else if (event->type() == QEvent::DragMove) {
        QDragMoveEvent move(at.toPoint(), drag->possibleActions(), drag->mimeData(), drag->buttons(),
                            drag->modifiers());
        move.setDropAction(drag->dropAction());
        view->dragMovedOverField(&move);
        answer(move);
    } else {
        QDropEvent drop(at, drag->possibleActions(), drag->mimeData(), drag->buttons(), drag->modifiers());
        drop.setDropAction(drag->dropAction());
        view->droppedOnField(&drop);
        answer(drop);
    }
    return true;
}

} // namespace

TagEditController::TagEditController(const Platform::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_previousAnswers(std::make_shared<Answers>()),
      m_model(new TagEditModel(this)), m_tagTableView(new TagTableView(this)),
      m_addGroupControl(new QPushButton(tr("Add Group"), this)),
      m_addTagButton(new QPushButton(tr("Add Tags..."), this))
{
    setObjectName(QStringLiteral("TagEditController"));
    m_tagTableView->setObjectName(QStringLiteral("tagTableView"));
    m_addGroupControl->setObjectName(QStringLiteral("addGroupControl"));
    m_addTagButton->setObjectName(QStringLiteral("addTagButton"));
    m_previousAnswers->reserve(10);

    // The model comes before the header calls below: a resize mode can be given just to a section
    // that exists, and the sections come from the model's columns.
    m_tagTableView->setModel(m_model);
    m_tagTableView->setItemDelegate(new TagTableRowView(m_tagTableView));
    m_tagTableView->horizontalHeader()->hide();
    m_tagTableView->verticalHeader()->hide();
    m_tagTableView->setShowGrid(false);
    m_tagTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tagTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The delegate opens no editors; the widgets that makeRowWidgets puts into the cells do the
    // editing.
    m_tagTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The values are edited in their own controls: Tab goes through them and on to the dialog's buttons
    // rather than from cell to cell of the table, which it would never leave.
    m_tagTableView->setTabKeyNavigation(false);
    m_tagTableView->setDragEnabled(true);
    m_tagTableView->setAcceptDrops(true);
    m_tagTableView->setDropIndicatorShown(true);
    m_tagTableView->setDragDropMode(QAbstractItemView::DragDrop);
    // Makes a drop insert a row instead of writing over an existing one.
    m_tagTableView->setDragDropOverwriteMode(false);
    m_tagTableView->setDefaultDropAction(Qt::MoveAction);
    m_tagTableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView* header = m_tagTableView->horizontalHeader();
    header->setMinimumSectionSize(MinimumColumnWidth);
    header->setSectionResizeMode(TagEditModel::NameColumn, QHeaderView::Interactive);
    header->setSectionResizeMode(TagEditModel::ValueColumn, QHeaderView::Stretch);
    // The mark column has a fixed width and the value column stretches, so the name column is the
    // one left for resizeColumns to set.
    header->setSectionResizeMode(TagEditModel::ValidateColumn, QHeaderView::Fixed);
    header->resizeSection(TagEditModel::ValidateColumn, IndicatorWidth);
    // Keeps the heights makeRowWidgets sets: neither the user nor the contents change them.
    m_tagTableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Without tracking, Qt sends mouse moves just while a button is held, and eventFilter could
    // not follow the pointer from row to row.
    m_tagTableView->viewport()->setMouseTracking(true);
    m_tagTableView->viewport()->installEventFilter(this);

    auto* controls = new QHBoxLayout;
    controls->addWidget(m_addTagButton);
    controls->addWidget(m_addGroupControl);
    controls->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tagTableView, 1);
    layout->addLayout(controls);
    // Stays hidden until updateAddGroupControl finds that another group can be added.
    m_addGroupControl->hide();

    connect(m_addGroupControl, &QPushButton::clicked, this, &TagEditController::onAddOrDeleteGroup);
    connect(m_addTagButton, &QPushButton::clicked, this, &TagEditController::onAddTag);
    connect(m_tagTableView, &QTableView::doubleClicked, this, &TagEditController::doDoubleClick);
    // After a move, the cells at an index may belong to another row, so they are built again for
    // the new order.
    connect(m_model, &TagEditModel::rowDragged, this, [this] {
        m_hasChanged = true;
        for (int i = 0; i < m_model->rowCount(); ++i)
            makeRowWidgets(i);
    });
    // The highlighted row is the row being edited: Tab and a click on a value move it with the keys.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // No widget of the application has the focus now; the highlight stays where it was.
        if (!now)
            return;
        for (int i = 0; i < m_model->rowCount(); ++i) {
            // The focused widget may be the cell itself, as for a text value, or lie inside it, as
            // for a pick list or date, so both are tested.
            const QWidget* cell = valueEditor(i);
            if (cell && (cell == now || cell->isAncestorOf(now))) {
                if (!m_tagTableView->selectionModel()->isRowSelected(i, {}))
                    m_tagTableView->selectRow(i);
                return;
            }
        }
    });
}

TagEditController::~TagEditController() = default;

const QList<TagEditRowPtr>& TagEditController::tagRows() const
{
    return m_model->rows();
}

TemplateMaintenancePopupController* TagEditController::setablePopup() const
{
    return m_setablePopup;
}

const QList<OCPropertyDefPtr>& TagEditController::relevantTags() const
{
    // A shared empty list, so a reference can be returned before the tags have been gathered.
    static const QList<OCPropertyDefPtr> none;
    return m_relevantTags ? *m_relevantTags : none;
}

void TagEditController::setConnection(GuiDavClient* connection)
{
    m_connection = connection;
    // Gathers the tags if that has not happened yet. setRunMode may have come first and found no
    // connection, so the two calls work in either order. Once a list exists, a call to setRunMode
    // is what rebuilds it.
    if (!m_relevantTags)
        setupRunMode();
}

void TagEditController::setCollection(const GuiDavObjectPtr& folder)
{
    m_collection = folder;
}

void TagEditController::setRunMode(int mode)
{
    m_runMode = mode;
    setupRunMode();
}

void TagEditController::setupRunMode()
{
    if (!m_connection)
        return;
    // Starts from an empty list, so a second call does not add the tags twice.
    m_relevantTags.emplace();
    m_relevantTags->reserve(50);
    walkFileProperties(m_connection->allMetaTags(), QString(), RelevantDepth);
    // The walk finds tags group by group; sorting turns them into one list by name, with equal
    // names left in the order they were found.
    std::stable_sort(
        m_relevantTags->begin(), m_relevantTags->end(),
        [](const OCPropertyDefPtr& a, const OCPropertyDefPtr& b) { return a->compareByName(*b) < 0; });
}

bool TagEditController::walkFileProperties(const PropertyDefArray& definitions, const QString& group,
                                           int depth)
{
    if (depth < 0)
        return false;
    bool found = false;
    for (const OCPropertyDefPtr& definition : definitions.items()) {
        if (!definition->isInGroup(group))
            continue;
        if (definition->isGroup()) {
            // A group counts when it is relevant itself and something relevant lies below it. A
            // group without a relevant tag is left out, and the tags in a group that is not
            // relevant are not reached through it.
            if (!isTagRelevant(*definition) ||
                !walkFileProperties(definitions, definition->tagName(), depth - 1))
                continue;
            found = true;
            // Run mode 1 lists the group itself besides its tags; otherwise the group is just the
            // way to them.
            if (m_runMode == 1)
                m_relevantTags->append(definition);
        } else if (isTagRelevant(*definition)) {
            m_relevantTags->append(definition);
            found = true;
        }
    }
    return found;
}

bool TagEditController::isTagRelevant(const OCPropertyDef& definition) const
{
    return m_runMode == 1 ? definition.isAvailableAsFolderTag() : definition.isEditable();
}

void TagEditController::setCarriedValues(const Answers& values)
{
    // Replaces the earlier values. checkRowValidity reads them when a row is added or edited, and
    // rows already present are not rechecked here, so the values must be in place before the rows.
    // Name and value are later looked up as a pair.
    m_carriedValues.clear();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_carriedValues.insert(it.key(), it.value());
}

void TagEditController::forgetPreviousAnswers()
{
    m_previousAnswers->clear();
}

void TagEditController::rememberTheseAnswers()
{
    for (const TagEditRowPtr& row : tagRows()) {
        // A row without a definition, such as the comment, was given the bare tag name, so the key
        // is a property name in both cases.
        const QString name = row->propertyDef() ? propNameForRow(*row) : row->tagName();
        m_previousAnswers->insert(name, row->tagValue());
    }
}

void TagEditController::refresh()
{
    // Rebuilds the table for the folder: the comment row first, then the folder's tags, with the
    // remembered answer or else the definition's default as value. Without a collection the table
    // ends up empty.
    removeAllTags();
    if (m_collection) {
        mergeTag(commentTag(), QString(), false);
        const MetaTagArray tags =
            m_connection ? m_connection->documentMetaTags(m_collection) : MetaTagArray();
        for (const OCMetaTagPtr& tag : tags.items()) {
            QString value;
            if (const auto answer = m_previousAnswers->constFind(tag->tagName());
                answer != m_previousAnswers->constEnd())
                value = *answer;
            else if (const OCPropertyDefPtr definition = findTag(tag->tagName()))
                value = definition->defaultValue();
            mergeTag(tag->tagName(), value, tag->isMandatory());
        }
    }
    reloadData();
    // Put off until the event loop runs again, when the code now at work has finished. Row 0 may
    // be gone by then, which beginEditingRow checks. The timer is tied to this object and does not
    // fire once it is destroyed.
    if (!tagRows().isEmpty())
        QTimer::singleShot(0, this, [this] { beginEditingRow(0); });
}

void TagEditController::setTags(const QStringList& tagNames)
{
    // Rows already in the table stay; what is cleared is the answers a later refresh would fill
    // in.
    forgetPreviousAnswers();
    for (const QString& name : tagNames)
        addTag(name, QString(), false);
}

void TagEditController::addTag(const QString& tagName, const QString& value, bool mandatory)
{
    // The check needs the list from setupRunMode: before a connection is set that list is empty,
    // and every tag is skipped.
    if (isSupportedTag(tagName)) {
        NorvikLog(3, "Adding tag:{} value:{}", tagName, value);
        mergeTag(tagName, value, mandatory);
    } else {
        NorvikLog(3, "Skipping tag[{}]={}, probably deleted from tag manager", tagName, value);
    }
}

void TagEditController::addTagValues(const QString& tagName, const QStringList& values, bool mandatory)
{
    // addTag takes the unsupported tag as well, so the skip is logged in one place. For an empty
    // list it adds the tag with its default value.
    if (values.isEmpty() || !isSupportedTag(tagName))
        return addTag(tagName, QString(), mandatory);
    // The first value can take the place of a row that still holds the default; later ones get
    // rows of their own. In an empty table the values a, b, a give two rows, as the second a is
    // found present. The mandatory flag is passed on for the first value alone.
    addTag(tagName, values.front(), mandatory);
    const OCPropertyDefPtr definition = findTag(tagName);
    // Rows carry the display name where there is a definition, so rows are compared by this label
    // and not by the tag name.
    const QString label = definition ? definition->displayName() : tagName;
    for (const QString& value : values.mid(1)) {
        const bool present = std::any_of(tagRows().begin(), tagRows().end(), [&](const TagEditRowPtr& row) {
            return row->tagName() == label && row->tagValue() == value;
        });
        if (!present && !value.isEmpty())
            appendTag(tagName, value, false);
    }
}

// Brings in a value without a needless second row. Among rows with the same label, one that
// already has the value ends the search, as does an empty new value; one that holds the default or
// an invalid value is overwritten; otherwise a row is appended. With the default "draft", merging
// "final" into a "draft" row replaces it; merging "urgent" next, if "final" is valid, adds a
// second row.
void TagEditController::mergeTag(const QString& tagName, const QString& value, bool mandatory)
{
    const OCPropertyDefPtr definition = findTag(tagName);
    const QString label = definition ? definition->displayName() : tagName;
    const QList<TagEditRowPtr> rows = tagRows();
    bool required = mandatory;
    for (const TagEditRowPtr& row : rows) {
        if (row->tagName() != label)
            continue;
        if (row->tagValue() == value || value.isEmpty())
            return;
        // A row without a definition, such as the comment, is overwritten whatever it holds.
        if (!definition || row->tagValue() == definition->defaultValue() ||
            !definition->isValidString(row->tagValue())) {
            // The value takes the row's place where it stands: a retried check-in's remembered comment
            // moved to the end would leave the focus, and the keys, in the row now first. The folder's
            // demand stays.
            const int index = m_model->indexOfRow(row.get());
            const QWidget* editor = valueEditor(index);
            const QWidget* focused = QApplication::focusWidget();
            // Worked out before makeRowWidgets replaces the editor, as the old widget is what
            // tells whether the user was in this row.
            const bool hadFocus = editor && focused && (editor == focused || editor->isAncestorOf(focused));
            row->setTagValue(value);
            row->setIsMandatory(m_runMode == 1 || required || row->isMandatory());
            // Reads the flag set on the line above, so the order counts. In run mode 1 a row is
            // mandatory and can still be deleted; otherwise being mandatory is what prevents
            // deletion.
            row->setCanDelete(!row->isMandatory() || m_runMode == 1);
            m_hasChanged = true;
            // Validity is settled before the cells are rebuilt, so makeRowWidgets colours the new
            // mark from the new state.
            checkRowValidity(row);
            makeRowWidgets(index);
            m_model->rowChanged(index);
            notifyParentOfStatus();
            // The new editor keeps the focus the replaced one had, so the keys stay in this row.
            if (hadFocus)
                beginEditingRow(index);
            return;
        }
    }
    appendTag(tagName, value, required);
}

// Adds a row without looking for an existing one, which is mergeTag's work. The row is filled in
// completely before addRow, because that checks it and builds its cells from these fields.
void TagEditController::appendTag(const QString& tagName, const QString& value, bool mandatory)
{
    const OCPropertyDefPtr definition = findTag(tagName);
    TagEditRowPtr row = createNewRow();
    row->setTagName(definition ? definition->displayName() : tagName);
    row->setPropertyDef(definition);
    row->setTagValue(!value.isEmpty() ? value : definition ? definition->defaultValue() : QString());
    // These two tags are multi-line even without a definition that says so.
    row->setCanbeMultiline(tagName == EMAILTEXT_TAG || tagName == commentTag() ||
                           (definition && definition->isMultiLine()));
    // Must come before the heights: rowIsChoice looks at the choices read here.
    readChoices(*row);
    if (row->canbeMultiline())
        row->setHeight(heightForMultiline());
    else if (rowIsChoice(*row))
        row->setHeight(heightForChoice());
    else if (rowIsDate(*row))
        row->setHeight(heightForDate());
    else
        row->setHeight(heightForSingleLine());
    row->setIsMandatory(m_runMode == 1 || mandatory);
    row->setCanDelete(!row->isMandatory() || m_runMode == 1);
    addRow(row);
}

void TagEditController::readChoices(TagEditRow& row)
{
    // The choices are kept in the row, so rebuilding its cells does not ask for them again.
    row.setChoices(row.propertyDef() ? TagChoices::choicesFor(*row.propertyDef(), m_connection)
                                     : std::nullopt);
}

void TagEditController::removeAllTags()
{
    // The index refers to rows about to go. Left in place, setHoveredRow would take a new row at
    // that index as already hovered and not show its delete button.
    m_hoveredRow = -1;
    m_model->setRows({});
}

OCPropertyDefPtr TagEditController::findTag(const QString& tagName)
{
    return TagChoices::findTag(m_connection, tagName);
}

bool TagEditController::isSupportedTag(const QString& tagName) const
{
    return std::any_of(relevantTags().begin(), relevantTags().end(),
                       [&](const OCPropertyDefPtr& definition) { return definition->tagName() == tagName; });
}

// Tells whether a tag may be added now: it has no row yet, or its definition allows several
// values. The sheet opened by onAddTag uses this as its validator too.
bool TagEditController::isValidProperty(const QString& tagName)
{
    const bool inTable = std::any_of(tagRows().begin(), tagRows().end(), [&](const TagEditRowPtr& row) {
        return row->propertyDef() && row->propertyDef()->tagName() == tagName;
    });
    if (!inTable)
        return true;
    const OCPropertyDefPtr definition = findTag(tagName);
    return definition && definition->allowsMultipleValues();
}

void TagEditController::addGroup(const QStringList& groups, int maxGroups)
{
    if (!m_groups) {
        m_groups.emplace();
        m_groups->reserve(10);
    }
    // Templates from several calls add up, while the limit is the one given last.
    m_groups->append(groups);
    m_maxGroups = maxGroups;
    // Rows of the group may be shown already: whether more instances can be added changes now.
    updateAddGroupControl();
}

// Counts up from 1 and stops at the first number for which no template has a row. With author1,
// author2 and author4 shown the answer is 2; without templates it is 0; with nine numbers shown it
// is -1. One shown tag of a group is enough for its number to count.
int TagEditController::getHighestGroupShown() const
{
    const QStringList templates = m_groups ? *m_groups : QStringList();
    for (int n = 1; n <= MaxGroupNumber; ++n) {
        const bool shown = std::any_of(templates.begin(), templates.end(), [&](const QString& groupTemplate) {
            if (!groupTemplate.contains(u'?'))
                return false;
            const QString name = groupTagName(groupTemplate, n);
            // Property names are compared, as the row's own name may be a display name.
            return std::any_of(tagRows().begin(), tagRows().end(),
                               [&](const TagEditRowPtr& row) { return propNameForRow(*row) == name; });
        });
        if (!shown)
            return n - 1;
    }
    return -1;
}

void TagEditController::updateAddGroupControl()
{
    // With a limit of 3 the button shows while the count is 0, 1 or 2 and goes away when the third
    // group appears.
    const int highest = getHighestGroupShown();
    const bool hidden = !m_groups || m_groups->isEmpty() || highest < 0 || highest >= m_maxGroups;
    m_addGroupControl->setVisible(!hidden);
}

void TagEditController::onAddOrDeleteGroup()
{
    const int highest = getHighestGroupShown();
    // With all nine groups shown there is no further number to add.
    if (highest < 0 || !m_groups)
        return;
    // The number is fixed before the loop. With author1 shown, the first template adds author2;
    // counting again after that would give 2, and the next template would wrongly get number 3.
    for (const QString& groupTemplate : *m_groups)
        addTag(groupTagName(groupTemplate, highest + 1), QString(), false);
}

void TagEditController::onAddTag()
{
    // Worked out on each click, since adding and deleting rows changes which tags can still be
    // added.
    QList<OCPropertyDefPtr> candidates;
    for (const OCPropertyDefPtr& definition : relevantTags()) {
        if (isValidProperty(definition->tagName()))
            candidates.append(definition);
    }
    if (!m_setablePopup) {
        // Created on first use and kept, so the validator and the connection are set here once,
        // while the title and the candidates are set afresh below.
        m_setablePopup = TemplateMaintenancePopupController::create(m_services);
        // A callback that runs after this object is destroyed finds the guarded pointer null; the
        // validator then refuses the tag.
        QPointer<TagEditController> self(this);
        m_setablePopup->setValidator(
            [self](const QString& tagName) { return self && self->isValidProperty(tagName); });
        m_setablePopup->setConnection(m_connection);
    }
    m_setablePopup->setStringValue(QString());
    if (m_runMode == 0) {
        m_setablePopup->setTitle(tr("Add Tags..."));
        m_setablePopup->showChooseFileTags(candidates);
    } else if (m_runMode == 1) {
        m_setablePopup->setTitle(tr("Add Tags for this Folder..."));
        m_setablePopup->showChooseFolderTags(candidates);
    }
    QPointer<TagEditController> self(this);
    m_setablePopup->beginSheetModalForWindow(window(), [self](int response) {
        if (!self || response != 1)
            return;
        if (self->m_runMode == 0 || self->m_runMode == 1) {
            // appendTag is used and not addTag: the value is empty, and mergeTag would return
            // without adding a row when the tag already has one. Noting the change makes the tag
            // count when several documents are edited.
            for (const QString& name : self->m_setablePopup->stringValues()) {
                self->appendTag(name, QString(), false);
                self->notePropertyChanged(name);
            }
        }
        self->reloadData();
    });
}

void TagEditController::doDoubleClick()
{
    NorvikLog(3, "Set Tags Controller::doDoubleClick:");
}

void TagEditController::onRowDeleteButton(const TagEditRowPtr& row)
{
    // A row without a definition gives an empty name, which the notes pass over.
    notePropertyDeleted(propNameForRow(*row));
    removeRowKeepingSelection(row);
}

void TagEditController::addRow(const TagEditRowPtr& row)
{
    m_hasChanged = true;
    // The row must be in the model first, as the calls below find it by its index.
    // checkRowValidity finds no mark cell yet; makeRowWidgets creates one and colours it from the
    // state just set. The columns come last, when the new name cell can be measured.
    m_model->appendRow(row);
    checkRowValidity(row);
    makeRowWidgets(m_model->rowCount() - 1);
    updateAddGroupControl();
    notifyParentOfStatus();
    resizeColumns();
}

void TagEditController::removeRow(const TagEditRowPtr& row)
{
    m_hasChanged = true;
    // Cleared when the hovered row itself goes, so the row that moves up to its index can be
    // marked as hovered in turn.
    if (m_hoveredRow >= 0 && m_hoveredRow < tagRows().size() && tagRows()[m_hoveredRow] == row)
        m_hoveredRow = -1;
    m_model->removeRowObject(row);
    reloadData();
}

void TagEditController::removeRowKeepingSelection(const TagEditRowPtr& row)
{
    const QModelIndexList selected = m_tagTableView->selectionModel()->selectedRows();
    // Taken before the removal, so the highlight goes to the row that moves up. Counting from 0,
    // deleting the selected row 1 of 4 selects the former row 2; deleting row 3 selects row 2, now
    // the last. With nothing selected before, the last row is chosen.
    const int remembered = selected.isEmpty() ? -1 : selected.first().row();
    m_tagTableView->clearSelection();
    removeRow(row);
    const int count = m_model->rowCount();
    if (count == 0)
        return;
    m_tagTableView->selectRow(remembered < 0 || remembered >= count ? count - 1 : remembered);
}

TagEditRowPtr TagEditController::selectedRow() const
{
    const QModelIndexList selected = m_tagTableView->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return nullptr;
    // An index outside the list gives null.
    return tagRows().value(selected.first().row());
}

QString TagEditController::propNameForRow(const TagEditRow& row)
{
    // The empty result for a row without a definition is what makes the change notes ignore the
    // comment row.
    return row.propertyDef() ? row.propertyDef()->tagName() : QString();
}

void TagEditController::reloadData()
{
    // Replaces the editors, and with them the cursor and the focus, which is why valueEdited does
    // not come through here.
    for (int i = 0; i < m_model->rowCount(); ++i)
        makeRowWidgets(i);
    updateAddGroupControl();
    notifyParentOfStatus();
    resizeColumns();
}

// A mandatory row needs a value its definition accepts; an optional one may also be empty or lack
// a definition. A refused value that the object already carries for this tag is kept: it counts as
// valid but is marked. With "red" carried and no longer accepted, "red" is kept while a mistyped
// "rad" is invalid.
bool TagEditController::checkRowValidity(const TagEditRowPtr& row)
{
    const QString& value = row->tagValue();
    const OCPropertyDefPtr& definition = row->propertyDef();
    const bool accepted = row->isMandatory()
                              ? !value.isEmpty() && definition && definition->isValidString(value)
                              : value.isEmpty() || !definition || definition->isValidString(value);
    const bool kept =
        !accepted && definition && !value.isEmpty() && m_carriedValues.contains(propNameForRow(*row), value);
    const bool valid = accepted || kept;
    // While the state stays the same, typing does not touch the mark or signal a change of the
    // row.
    if (valid != row->isValid() || kept != row->isKeptValue()) {
        row->setIsValid(valid);
        row->setIsKeptValue(kept);
        row->setIsValidating(true);
        const int index = m_model->indexOfRow(row.get());
        updateValidateCell(index);
        m_model->rowChanged(index);
        row->setIsValidating(false);
    }
    return valid;
}

bool TagEditController::areAllTagsValid()
{
    updateAddGroupControl();
    // Reads the flags checkRowValidity stored and checks no value again, so a value set without
    // that check would not count. An empty table is valid.
    return std::all_of(tagRows().begin(), tagRows().end(),
                       [](const TagEditRowPtr& row) { return row->isValid(); });
}

void TagEditController::notifyParentOfStatus()
{
    if (m_notifier)
        m_notifier(areAllTagsValid());
}

// Rows come first and removals last, with the note sets deciding what is written. A kept value is
// passed as accepted, so it is written back; otherwise one document would skip it and several
// documents would lose the tag if it was changed.
void TagEditController::getProperties(Properties::PropPatchProperties& properties) const
{
    for (const TagEditRowPtr& row : tagRows()) {
        const OCPropertyDefPtr& definition = row->propertyDef();
        const QString& value = row->tagValue();
        // The comment row has no definition; what the user wrote in it goes with the tags.
        if (!definition && row->tagName() == commentTag() && !value.isEmpty()) {
            properties.setString(WebDAV::PropertyNames::Comment, value.toStdString());
            continue;
        }
        // The text for differing values is there for display, and a row without a definition has
        // no property to write.
        if (value == MULTIPLEVALUES || !definition)
            continue;
        TagChangeNotes::addRow(properties, definition->tagName(), value,
                               definition->isValidString(value) || row->isKeptValue(), m_changedTags,
                               m_multipleValueTags);
    }
    TagChangeNotes::addDeleted(properties, m_deletedTags, m_multipleValueTags);
}

// Pairs the property name of each row that has a definition with the place of its value among that
// tag's sorted values. Rows color=red and color=blue sort to blue, red, so they yield 1 and 0 in
// table order, which records the order of the rows. A tag with one row gets 0, and equal values
// share the first one's place.
DavClient::OrderedPropertyNameList TagEditController::orderedProperties() const
{
    std::map<std::string, std::vector<std::string>> values;
    for (const TagEditRowPtr& row : tagRows()) {
        if (row->propertyDef())
            values[row->propertyDef()->tagName().toStdString()].push_back(row->tagValue().toStdString());
    }
    for (auto& [name, list] : values)
        std::sort(list.begin(), list.end());
    DavClient::OrderedPropertyNameList ordered;
    for (const TagEditRowPtr& row : tagRows()) {
        if (!row->propertyDef())
            continue;
        const std::string name = row->propertyDef()->tagName().toStdString();
        // The first pass made an entry for this name with this row's value in it, so the search
        // below finds it.
        const std::vector<std::string>& list = values[name];
        const auto position = std::find(list.begin(), list.end(), row->tagValue().toStdString());
        ordered.push_back(name, list.size() < 2 ? 0 : std::int32_t(position - list.begin()));
    }
    return ordered;
}

void TagEditController::getPropertyDefArray(PropertyDefArray& definitions) const
{
    // Whatever the caller had in the array is dropped. Rows without a definition, such as the
    // comment, do not appear in the result.
    definitions.removeAll();
    for (const TagEditRowPtr& row : tagRows()) {
        if (row->propertyDef())
            definitions.addObject(row->propertyDef());
    }
}

PropertyDefArray TagEditController::propertyDefArray() const
{
    PropertyDefArray definitions;
    getPropertyDefArray(definitions);
    return definitions;
}

void TagEditController::createMultipleTagSets()
{
    TagChangeNotes::createSets(m_changedTags, m_deletedTags);
}

void TagEditController::notePropertyChanged(const QString& tagName)
{
    TagChangeNotes::noteChanged(tagName, m_changedTags, m_deletedTags, m_multipleValueTags);
}

void TagEditController::notePropertyDeleted(const QString& tagName)
{
    TagChangeNotes::noteDeleted(tagName, m_changedTags, m_deletedTags, m_multipleValueTags);
}

// Views and editors.

void TagEditController::makeRowWidgets(int index)
{
    // An index out of range gives null, and nothing is built.
    const TagEditRowPtr row = tagRows().value(index);
    if (!row)
        return;
    // Made without a parent; setIndexWidget puts them into the table's viewport, which then owns
    // them and which eventFilter expects as a cell's parent.
    const std::pair<int, QWidget*> cells[] = {{TagEditModel::NameColumn, viewForTagName(row)},
                                              {TagEditModel::ValueColumn, viewForValue(row)},
                                              {TagEditModel::ValidateColumn, viewForValidate(row)}};
    for (const auto& [column, cell] : cells) {
        // The pointer entering a cell is the pointer over its row.
        cell->installEventFilter(this);
        // A field in a cell takes text dropped on it; a row dragged over it is the table's.
        for (QWidget* part : cell->findChildren<QWidget*>())
            if (part->acceptDrops())
                part->installEventFilter(this);
        // The view deletes a replaced cell later; until then it must not show.
        if (QWidget* old = m_tagTableView->indexWidget(m_model->index(index, column)))
            old->hide();
        m_tagTableView->setIndexWidget(m_model->index(index, column), cell);
    }
    // Heights belong to the index, so this is repeated on each rebuild: after a move a row of
    // another height may stand here.
    m_tagTableView->setRowHeight(index, int(row->height()));
    // Comes last, since it looks up the mark cell in the table.
    updateValidateCell(index);
}

QWidget* TagEditController::viewForTagName(const TagEditRowPtr& row)
{
    auto* cell = new TableCellForTagNameAndDelete;
    // The comment property has no definition to name it.
    const bool comment = !row->propertyDef() && row->tagName() == commentTag();
    cell->textField()->setText(comment ? tr("Comment") : row->tagName());
    if (row->propertyDef())
        cell->textField()->setToolTip(row->propertyDef()->tooltip());
    cell->setVerticallyCentred(shouldVerticalyCenterName(*row));
    // The row remembers that it is hovered, so a cell rebuilt under the pointer shows its button
    // at once.
    cell->deleteButton()->setVisible(row->canDelete() && row->isMouseOver());
    // The view deletes a replaced cell later, so the cell can outlive its row. A weak pointer
    // neither keeps the row alive nor dangles, and the index check below refuses a row already
    // taken out of the table.
    std::weak_ptr<TagEditRow> weak = row;
    connect(cell->deleteButton(), &QToolButton::clicked, this, [this, weak] {
        if (const TagEditRowPtr target = weak.lock(); target && m_model->indexOfRow(target.get()) >= 0)
            onRowDeleteButton(target);
    });
    return cell;
}

QWidget* TagEditController::viewForValue(const TagEditRowPtr& row)
{
    // Choices are tested before the date, so a date tag that has choices is edited with the
    // pop-up.
    if (rowIsChoice(*row))
        return choicePopupForRow(row);
    if (rowIsDate(*row))
        return dateEditForRow(row);
    return textEditForRow(row);
}

QWidget* TagEditController::viewForValidate(const TagEditRowPtr& row)
{
    auto* cell = new CircleTableViewCell;
    cell->setCircleSize(QSize(CircleSize, CircleSize));
    cell->setTopMargin((row->height() - CircleSize) / 2);
    return cell;
}

void TagEditController::updateValidateCell(int index)
{
    const TagEditRowPtr row = tagRows().value(index);
    auto* cell = qobject_cast<CircleTableViewCell*>(
        m_tagTableView->indexWidget(m_model->index(index, TagEditModel::ValidateColumn)));
    if (!row || !cell)
        return;
    // In a multi-line row the mark sits level with the first line: with a single-line height of 28
    // the margin is (28 - 12) / 2 = 8, however tall the row is.
    const double height = row->canbeMultiline() ? heightForSingleLine() : row->height();
    cell->setTopMargin((height - CircleSize) / 2);
    cell->setColor(row->isKeptValue() ? KeptColor : row->isValid() ? ValidColor : InvalidColor);
    cell->setToolTip(TagEditModel::validityToolTip(*row));
}

QWidget* TagEditController::textEditForRow(const TagEditRowPtr& row)
{
    std::weak_ptr<TagEditRow> weak = row;
    if (row->canbeMultiline()) {
        auto* edit = new QPlainTextEdit;
        edit->setObjectName(TagIdentifier_stringValue);
        edit->setPalette(clearBase(edit->palette()));
        edit->setFrameShape(QFrame::NoFrame);
        edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Tab goes on to the next value or out of the table, as from a one-line value; it types no tab.
        edit->setTabChangesFocus(true);
        edit->setPlaceholderText(row->placeholder());
        // Filled before textChanged is connected, because setPlainText emits that signal and the
        // filling would count as an edit by the user.
        edit->setPlainText(row->tagValue());
        edit->installEventFilter(this);
        // Lets eventFilter tell the comment from other multi-line values, so its handling of
        // Return and focus applies to this editor alone.
        if (row->tagName() == commentTag())
            edit->setProperty(CommentEditorProperty, true);
        connect(edit, &QPlainTextEdit::textChanged, this, [this, weak, edit] {
            if (const TagEditRowPtr target = weak.lock())
                valueEdited(target, edit->toPlainText());
        });
        return edit;
    }
    auto* edit = new QLineEdit;
    edit->setObjectName(TagIdentifier_stringValue);
    edit->setFrame(false);
    edit->setPalette(clearBase(edit->palette()));
    edit->setPlaceholderText(row->placeholder());
    edit->setText(row->tagValue());
    edit->installEventFilter(this);
    // textEdited is emitted for the user's edits and not for setText, so filling the field records
    // no change.
    connect(edit, &QLineEdit::textEdited, this, [this, weak](const QString& text) {
        if (const TagEditRowPtr target = weak.lock())
            valueEdited(target, text);
    });
    return edit;
}

QWidget* TagEditController::choicePopupForRow(const TagEditRowPtr& row)
{
    auto* cell = new TableCellViewWithChoice;
    QComboBox* popup = cell->popup();
    const OCPropertyDef* definition = row->propertyDef().get();
    const OCChoiceList& choices = row->choices();
    // Disabling single entries needs the item model that QComboBox uses by default; with another
    // model they would stay selectable.
    auto* items = qobject_cast<QStandardItemModel*>(popup->model());
    // Titles stay unique: a title added again moves to its new place.
    auto add = [&](const QString& title, const QString& stored, bool enabled) {
        if (const int existing = popup->findText(title, Qt::MatchExactly); existing >= 0)
            popup->removeItem(existing);
        // The title is what shows and the item data is what gets stored, so a user-name tag can
        // show the full name and store the login.
        popup->addItem(title, stored);
        if (items)
            items->item(popup->count() - 1)->setEnabled(enabled);
    };
    const QString shown = TagChoices::shownValue(definition, choices, row->tagValue());
    // The row's value goes in first, so one that is missing from the choices can still be shown.
    // For an optional row with value b and choices a, b, c the list starts as b, empty; b then
    // moves when its own choice is added, which ends in empty, a, b, c with b current.
    add(shown, row->tagValue(), true);
    // Gives an optional row a way to be cleared. If the value is empty already, the call above has
    // added that entry.
    if (!row->isMandatory() && !row->tagValue().isEmpty())
        add(QString(), QString(), true);
    for (const OCChoice& choice : choices.value_or(QList<OCChoice>()))
        add(choice.value(), TagChoices::storedValue(definition, choices, choice.value()), choice.allowed());
    // Looked up once the list is complete, since moving an entry shifts the indexes.
    popup->setCurrentIndex(popup->findText(shown, Qt::MatchExactly));
    keepWheelForTheTable(popup);
    std::weak_ptr<TagEditRow> weak = row;
    // activated is emitted for the user's choice and not for setCurrentIndex, so building the
    // pop-up records no edit.
    connect(popup, &QComboBox::activated, this, [this, weak, popup](int index) {
        if (const TagEditRowPtr target = weak.lock())
            valueEdited(target, popup->itemData(index).toString());
    });
    return cell;
}

QWidget* TagEditController::dateEditForRow(const TagEditRowPtr& row)
{
    auto* cell = new TableCellViewWithDatePicker;
    DatePickerWithPopup* picker = cell->datePicker();
    // A value that does not read as a date shows as no date.
    picker->setDateValue(DatePickerWithPopup::dateOfValue(row->tagValue()));
    picker->setTarget(this);
    keepWheelForTheTable(picker);
    std::weak_ptr<TagEditRow> weak = row;
    picker->setAction([this, weak](DatePickerWithPopup* sender) {
        if (const TagEditRowPtr target = weak.lock())
            updateDateForDatePicker(target, sender);
    });
    return cell;
}

void TagEditController::keepWheelForTheTable(QWidget* editor)
{
    // The wheel passing over a value scrolls the table (eventFilter); it must not take the focus on its way,
    // or every value it passes over would count as clicked into.
    editor->setFocusPolicy(Qt::StrongFocus);
    editor->installEventFilter(this);
}

void TagEditController::updateDateForDatePicker(const TagEditRowPtr& row, DatePickerWithPopup* picker)
{
    // Gives text such as 2021-03-05. Qt formats an invalid date as an empty string, which counts
    // as a row without a value.
    valueEdited(row, picker->dateValue().toString(DateFormat));
}

// The common end of the editors' signals. The value is stored before the check, which reads it
// from the row, and the notifier comes after the check, whose flag it reports. The editor is not
// rebuilt, so cursor and focus stay put while the user types.
void TagEditController::valueEdited(const TagEditRowPtr& row, const QString& value)
{
    // An editor waiting to be deleted may still report after its row was removed; that must not be
    // noted as a change.
    if (m_model->indexOfRow(row.get()) < 0)
        return;
    row->setTagValue(value);
    m_hasChanged = true;
    notePropertyChanged(propNameForRow(*row));
    checkRowValidity(row);
    notifyParentOfStatus();
}

QWidget* TagEditController::valueEditor(int row) const
{
    // For a text value this is the editor itself, for a pick list or date the cell around it. Null
    // when no cell has been built for the row.
    return m_tagTableView->indexWidget(m_model->index(row, TagEditModel::ValueColumn));
}

bool TagEditController::rowIsChoice(const TagEditRow& row) const
{
    return row.choices() && !row.choices()->isEmpty();
}

bool TagEditController::rowIsDate(const TagEditRow& row) const
{
    return row.propertyDef() && row.propertyDef()->isDate();
}

bool TagEditController::shouldVerticalyCenterName(const TagEditRow& row) const
{
    return rowIsChoice(row) || rowIsDate(row);
}

double TagEditController::heightForSingleLine()
{
    // A throwaway field is measured, so the height follows the current style and font;
    // InitialHeight is the least a row gets.
    QLineEdit field;
    return std::max(TagEditRow::InitialHeight, double(field.sizeHint().height() + 4));
}

double TagEditController::heightForChoice()
{
    return std::max(TagEditRow::InitialHeight, double(TableCellViewWithChoice::fittingHeight() + 4));
}

double TagEditController::heightForDate()
{
    return std::max(TagEditRow::InitialHeight, double(TableCellViewWithDatePicker::fittingHeight() + 4));
}

double TagEditController::heightForMultiline()
{
    QLineEdit field;
    const double line = field.fontMetrics().lineSpacing() + 1;
    // A setting of 0 or less still gives one line.
    const int lines = std::max(1, PreferenceController::maxLinesShownInDetails());
    // Adds the space a single-line row has around its text to the height of the lines: 3 lines of
    // 17 and a single-line height of 28 give 51 + 11 = 62.
    return lines * line + (heightForSingleLine() - line);
}

void TagEditController::resizeColumns()
{
    int widest = 0;
    for (int i = 0; i < m_model->rowCount(); ++i) {
        if (QWidget* cell = m_tagTableView->indexWidget(m_model->index(i, TagEditModel::NameColumn)))
            widest = std::max(widest, cell->sizeHint().width());
    }
    // The name column is as wide as its widest name, up to half of what the mark column leaves. A
    // width of 400 leaves 368, so the names get 184 at most.
    const int available = std::max(m_tagTableView->viewport()->width(), width()) - IndicatorWidth;
    // Not below the minimum width, since std::clamp needs an upper bound that is no smaller than
    // the lower one.
    const int half = std::max(MinimumColumnWidth, available / 2);
    m_tagTableView->horizontalHeader()->resizeSection(TagEditModel::NameColumn,
                                                      std::clamp(widest, MinimumColumnWidth, half));
}

void TagEditController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The limit for the name column is half the width, so it changes with the size.
    resizeColumns();
}

// Pointer tracking and keys.

bool TagEditController::eventFilter(QObject* watched, QEvent* event)
{
    // The order of the tests matters: row drags are taken first, whatever part of a cell they are
    // over; the comment's own keys come before the general handling of Tab. True ends the event
    // here, false lets the watched widget have it too.
    if (forwardRowDrag(m_tagTableView, watched, event))
        return true;
    if (watched == m_tagTableView->viewport()) {
        // rowAt gives -1 below the last row, which clears the hover just as leaving the table
        // does.
        if (event->type() == QEvent::MouseMove)
            setHoveredRow(m_tagTableView->rowAt(static_cast<QMouseEvent*>(event)->position().toPoint().y()));
        else if (event->type() == QEvent::Leave)
            setHoveredRow(-1);
        return false;
    }
    if (event->type() == QEvent::Wheel &&
        (qobject_cast<QComboBox*>(watched) || qobject_cast<DatePickerWithPopup*>(watched)) &&
        !static_cast<QWidget*>(watched)->hasFocus()) {
        // Left unaccepted, the wheel goes on up to the table, which scrolls; a pick list or date takes it only
        // once the user has clicked into it.
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::Enter) {
        // Cells lie over the viewport and take the pointer, so entering one is what tells the row.
        // Parts inside a cell are watched as well; the parent test passes over them.
        if (auto* cell = qobject_cast<QWidget*>(watched);
            cell && cell->parentWidget() == m_tagTableView->viewport())
            setHoveredRow(m_tagTableView->indexAt(cell->geometry().center()).row());
        return false;
    }
    // Return is dealt with here, while Tab comes back as not handled and moves between rows below,
    // as it does for other values.
    if (auto* comment = qobject_cast<QPlainTextEdit*>(watched);
        comment && comment->property(CommentEditorProperty).toBool() && commentEditorEvent(comment, event))
        return true;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // On the last row moveEditing returns false, and Qt's own Tab handling leads out of the
        // table.
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier))
            return moveEditing(watched, 1);
        // Shift+Tab usually arrives as Backtab; a Tab key with Shift held is treated alike.
        if (key->key() == Qt::Key_Backtab ||
            (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier)))
            return moveEditing(watched, -1);
    }
    return false;
}

bool TagEditController::commentEditorEvent(QPlainTextEdit* edit, QEvent* event)
{
    // Coming back to the window or closing a pop-up also returns the focus. The text is not
    // selected then, or the next key would replace what the user was in the middle of writing.
    if (event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        // A comment offered again (a retry) is selected, so what is typed replaces it rather than being glued
        // to it; after the click that brought the focus has placed the cursor.
        QMetaObject::invokeMethod(edit, &QPlainTextEdit::selectAll, Qt::QueuedConnection);
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    if (key->modifiers() & Qt::ShiftModifier) {
        // Qt's own handling of Shift+Return puts a line separator inside the paragraph; this
        // inserts a plain new line.
        edit->insertPlainText(QStringLiteral("\n"));
        return true;
    }
    // Enter on the keypad carries KeypadModifier and counts as a bare Return; with Ctrl or Alt the
    // key is left to the editor.
    if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier)
        return false;
    // Return answers the window, as in any other field; Shift+Return starts a new line.
    for (QPushButton* button : edit->window()->findChildren<QPushButton*>())
        if (button->isDefault() && button->isVisible() && button->isEnabled()) {
            // The click may close the window, so the loop is left right after it.
            button->click();
            return true;
        }
    // Without a usable default button the key is still swallowed, so a bare Return does not start
    // a new line.
    return true;
}

// Finds the row whose cell is the editor or contains it and moves the focus by step rows. False,
// at either end of the table or for a widget in no row, lets the key take its normal way.
bool TagEditController::moveEditing(QObject* editor, int step)
{
    for (int i = 0; i < m_model->rowCount(); ++i) {
        QWidget* cell = valueEditor(i);
        if (!cell || (cell != editor && !cell->isAncestorOf(qobject_cast<QWidget*>(editor))))
            continue;
        const int target = i + step;
        if (target < 0 || target >= m_model->rowCount())
            return false;
        beginEditingRow(target);
        return true;
    }
    return false;
}

void TagEditController::beginEditingRow(int index)
{
    QWidget* cell = valueEditor(index);
    if (!cell)
        return;
    // Pick list and date cells are plain containers, so the focus has to go to the control found
    // inside; a text value is its own editor.
    QWidget* editor = cell->focusProxy() ? cell->focusProxy() : cell;
    if (auto* popup = cell->findChild<QComboBox*>())
        editor = popup;
    else if (auto* picker = cell->findChild<DatePickerWithPopup*>())
        editor = picker;
    // This reason is not among those commentEditorEvent excludes, so arriving at the comment
    // selects its text.
    editor->setFocus(Qt::OtherFocusReason);
    // A one-line value gets the cursor without a selection, so the first key typed does not
    // replace the text.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->deselect();
    m_tagTableView->scrollTo(m_model->index(index, TagEditModel::ValueColumn));
}

void TagEditController::setHoveredRow(int index)
{
    if (index == m_hoveredRow)
        return;
    // Fetched by the old index before that is overwritten. For -1, or an index past the end, value
    // gives null and there is nothing to switch off.
    const TagEditRowPtr previous = tagRows().value(m_hoveredRow);
    m_hoveredRow = index;
    if (previous) {
        previous->setIsMouseOver(false);
        refreshDeleteIconForRow(previous);
    }
    if (const TagEditRowPtr current = tagRows().value(index)) {
        current->setIsMouseOver(true);
        refreshDeleteIconForRow(current);
    }
}

void TagEditController::refreshDeleteIconForRow(const TagEditRowPtr& row)
{
    const int index = m_model->indexOfRow(row.get());
    NorvikLog(3, "{} Delete button for row {}", row->isMouseOver() ? "Show" : "Hide", row->tagName());
    // The button is switched in place, which spares a rebuild of the cell and leaves the value
    // editor alone. For a row no longer in the table no cell is found, and nothing happens.
    if (auto* cell = qobject_cast<TableCellForTagNameAndDelete*>(
            m_tagTableView->indexWidget(m_model->index(index, TagEditModel::NameColumn))))
        cell->deleteButton()->setVisible(row->canDelete() && row->isMouseOver());
}

} // namespace VelLox::Gui
