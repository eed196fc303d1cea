/*
 * Runs the editor dialog for import profiles, from listing the server's documents to writing the
 * changed ones. initWithConnection sets the working folder, getFilesToCheckout fills
 * m_profileFiles, and runWithCompletionHandler then parses the working copies and opens the
 * dialog. After it closes, the profiles' run flags decide which documents the check-in, cancel and
 * add lists name. Inside the dialog the tree selection picks the question and answer that the
 * panes edit. Structural edits change the profile objects first and then call buildHierarchy,
 * which replaces the tree's nodes, so paths are remembered by object and not by node.
 */
#include "app/importprofiles/ImportProfileMaintenanceController.h"

#include "common/XML_Document.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavObject.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/GotoHelpPage.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/GuiDavObject.h"
#include "guilib/model/OCPropertyDef.h"
#include "guilib/model/PropertyDefArray.h"
#include "guilib/tags/GetNameDialogController.h"
#include "guilib/tags/TagImages.h"
#include "guilib/tags/TemplateMaintenancePopupController.h"
#include "platform/Alerts.h"
#include "platform/FileDialogs.h"
#include "platform/Help.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>

#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include <unistd.h>

namespace VelLox::App {

namespace {

using Gui::GuiDavObject;
using Kind = ImportProfileTreeNode::Kind;

// The slider works in hundredths: a stored zoom of 0.2 is slider position 20, and position 35 is
// stored as 0.35.
constexpr int kMaintenanceZoomSteps = 100;
// Serves both ways: documentsIn recognises profile documents by it, and addNewProfile appends it
// to the typed name.
const QString kSuffix = QString::fromLatin1(kImportProfileSuffix);

QString baseName(const std::shared_ptr<DavClient::DavObject>& object)
{
    return QString::fromStdString(object->getBaseFilename());
}

// The profile documents among a folder's cached children, in the folder's order.
QList<std::shared_ptr<GuiDavObject>> documentsIn(const DavClient::DavObject& folder)
{
    // Reads only the children already cached and sends no request, so a caller that needs the
    // current list must refresh the folder first, as getProfileFolder and getFilesToCheckout do.
    // The suffix is compared with case, and a collection is skipped even when its name ends in it.
    QList<std::shared_ptr<GuiDavObject>> documents;
    for (const auto& child : folder.getChildren())
        if (!child->isCollection() && baseName(child).endsWith(kSuffix))
            documents.append(GuiDavObject::createWithObject(child));
    return documents;
}

// `escapeButton`: the answer of Escape and the close button (-1: the one titled "Cancel", else "No").
Platform::AlertAnswer ask(const Platform::Services& services, const QString& title, const QString& message,
                          const QStringList& buttons, int escapeButton = -1)
{
    // The answer's `button` is the position in `buttons`, so callers that test for 0 depend on the
    // order in which they list the titles.
    Platform::AlertRequest request;
    request.title = title;
    request.message = message;
    request.buttons = buttons;
    request.escapeButton = escapeButton;
    return services.alerts->run(request);
}

// Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
// whichever has the focus. Turning that off leaves Close, which buildLayout makes the default, as
// the one Enter goes to.
QPushButton* pushButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* made = new QPushButton(text, parent);
    made->setObjectName(name);
    made->setAutoDefault(false);
    return made;
}

QLineEdit* lineEdit(const QString& name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    return field;
}

// A table whose rows the user reorders by dragging: the drag carries the first dragged row under the
// table's own private type, and a drop of that type hands the source row and the drop row to `move`, once
// the drop has returned (the move rebuilds the table).
class ReorderTable : public QTableWidget
{
public:
    // Each table passes a type of its own, which keeps a row dragged out of one table from being
    // dropped into another, where its row number would mean something else.
    ReorderTable(int columns, QWidget* parent, const QString& type, std::function<void(int, int)> move)
        : QTableWidget(0, columns, parent), m_type(QStringLiteral("application/x-") + type),
          m_move(std::move(move))
    {
        setDragEnabled(true);
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        // A copy: the rows stay where they are until the move has changed the profile.
        setDefaultDropAction(Qt::CopyAction);
        setDropIndicatorShown(true);
    }

    // Naming just the private type makes the view refuse foreign drags, such as text or files,
    // before dropMimeData is reached.
    QStringList mimeTypes() const override { return {m_type}; }

protected:
    QMimeData* mimeData(const QList<QTableWidgetItem*>& items) const override
    {
        if (items.isEmpty())
            return nullptr;
        // Starts one past the last row so that the first item already lowers it. A dragged row
        // arrives as several cells: the cells of row 2 all report 2, and the drag carries the text
        // "2".
        int first = rowCount();
        for (const QTableWidgetItem* item : items)
            first = std::min(first, item->row());
        auto* data = new QMimeData;
        data->setData(m_type, QByteArray::number(first));
        return data;
    }
    bool dropMimeData(int row, int, const QMimeData* data, Qt::DropAction) override
    {
        // Checked again here because the row number is read from the data; a drop without the
        // type, or with a text that is no number, is refused and moves nothing.
        if (!data || !data->hasFormat(m_type))
            return false;
        bool ok = false;
        const int source = data->data(m_type).toInt(&ok);
        if (!ok)
            return false;
        // A negative row means the drop hit no particular row and counts as the end. With 4 rows
        // the target is then 4, one past the last index, so `move` has to accept that value.
        const int target = row < 0 ? rowCount() : row;
        // The table is the timer's context object: if it is destroyed before the event loop runs
        // again, the move is dropped. The callback and both rows are captured by value, so nothing
        // in the closure refers back into the finished drop.
        QTimer::singleShot(0, this, [move = m_move, source, target] { move(source, target); });
        return true;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }

private:
    QString m_type;
    std::function<void(int, int)> m_move;
};

// The four columns are the type image, the answer, what it leads to and the warning image, in the
// order fillAnswersTable writes them. onAnswer1CellEdited relies on the answer being column 1.
QTableWidget* answersTable(const QString& name, QWidget* parent, const QString& dragType,
                           std::function<void(int, int)> move)
{
    auto* table = new ReorderTable(4, parent, dragType, std::move(move));
    table->setObjectName(name);
    table->setHorizontalHeaderLabels({QString(), QObject::tr("Answer"), QObject::tr("Leads to"), QString()});
    // The two image columns keep a fixed 26 pixels while the text columns share the remaining
    // width.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Fixed);
    table->setColumnWidth(0, 26);
    table->setColumnWidth(3, 26);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab goes on to the add and delete buttons; the arrows move between the rows.
    table->setTabKeyNavigation(false);
    return table;
}

// The add and delete buttons under a table or tree.
QWidget* addDeleteControl(const QString& name, QWidget* parent, const std::function<void(int)>& action)
{
    // The box's object name matters beyond styling: onTreeSelectionChanged finds the tree's
    // control as "treeControl" to switch it off for a read-only profile. The buttons get the same
    // name with "Add" or "Delete" behind it.
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* add = pushButton(QStringLiteral("+"), name + QStringLiteral("Add"), box);
    auto* remove = pushButton(QStringLiteral("\u2212"), name + QStringLiteral("Delete"), box);
    add->setToolTip(QObject::tr("Add"));
    remove->setToolTip(QObject::tr("Delete"));
    add->setFixedWidth(32);
    remove->setFixedWidth(32);
    layout->addWidget(add);
    layout->addWidget(remove);
    layout->addStretch();
    // `action` receives a segment number, 0 for add and 1 for delete; the onAddOrDelete...
    // handlers branch on these values.
    QObject::connect(add, &QPushButton::clicked, box, [action] { action(0); });
    QObject::connect(remove, &QPushButton::clicked, box, [action] { action(1); });
    return box;
}

// A tag table: the tag's name and its value, one row per tag, rows picked whole for the delete button.
QTableWidget* tagTable(const QString& name, QWidget* parent, const QString& dragType = {},
                       std::function<void(int, int)> move = {})
{
    // Without a drag type the table is a plain one and `move` goes unused; the start destination's
    // tags use that form, while an answer's destination tags can be reordered.
    auto* table = dragType.isEmpty() ? new QTableWidget(0, 2, parent)
                                     : new ReorderTable(2, parent, dragType, std::move(move));
    table->setObjectName(name);
    table->setHorizontalHeaderLabels({QObject::tr("Tag"), QObject::tr("Value")});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells cannot be edited in place, so a tag's value is changed by deleting the tag and adding
    // it again.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setMinimumHeight(110);
    table->setTabKeyNavigation(false);
    return table;
}

// A text field with its chooser button beside it.
QWidget* withChooser(QLineEdit* field, const QString& buttonName, const std::function<void()>& choose)
{
    auto* row = new QWidget(field->parentWidget());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The field moves into the new row widget, which makes the row its parent. fillProfilePane
    // uses that: disabling field->parentWidget() disables the field and its chooser together.
    field->setParent(row);
    layout->addWidget(field, 1);
    auto* chooser = pushButton(QObject::tr("Choose..."), buttonName, row);
    QObject::connect(chooser, &QPushButton::clicked, row, [choose] { choose(); });
    layout->addWidget(chooser);
    return row;
}

// The text of the "Leads to" column. A destination is looked at before a next question, and the
// error text appears only when the answer has neither; a destination without a folder gives an
// empty text instead.
QString details(const ImportProfileAnswer& answer)
{
    if (answer.destination)
        return answer.destination->folderName.value_or(QString());
    if (answer.nextQuestion)
        return answer.nextQuestion->prompt.value_or(QString());
    return QStringLiteral("** ERROR **");
}

// Fills an answers table: type image, answer text (edited in place only when `editable`), what the answer
// leads to, and the warning image where `warns` says so.
void fillAnswersTable(QTableWidget* table, const std::vector<ImportProfileAnswerPtr>& answers,
                      const QString& questionImage, bool editable,
                      const std::function<bool(const ImportProfileAnswer&)>& warns)
{
    // Writing items emits the table's change signals, so callers block them while this runs;
    // otherwise each filled cell would look like an edit by the user.
    table->setRowCount(static_cast<int>(answers.size()));
    for (int row = 0; row < static_cast<int>(answers.size()); ++row) {
        const ImportProfileAnswer& answer = *answers[static_cast<std::size_t>(row)];
        auto* type = new QTableWidgetItem;
        // The question image name is a stem with two variants: "tableview_question" becomes
        // "tableview_question.png" and "tableview_question2.png". An answer leading nowhere gets
        // the plain program image.
        type->setIcon(answer.destination ? Gui::tagImagePair(QStringLiteral("template_folder"),
                                                             QStringLiteral("template_folder2"))
                      : answer.nextQuestion
                          ? ImportProfileTreeModel::imagePair(questionImage + ".png", questionImage + "2.png")
                          : ImportProfileTreeModel::image(QStringLiteral("vellox")));
        table->setItem(row, 0, type);
        table->setItem(row, 1, new QTableWidgetItem(answer.answer));
        table->setItem(row, 2, new QTableWidgetItem(details(answer)));
        auto* validity = new QTableWidgetItem;
        const bool warn = warns(answer);
        if (warn)
            validity->setIcon(ImportProfileTreeModel::imagePair(QStringLiteral("tableview_warn.png"),
                                                                QStringLiteral("tableview_warn2.png")));
        // The warning is also stored as data, so it can be read from the cell without looking at
        // its icon.
        validity->setData(Qt::UserRole, warn);
        table->setItem(row, 3, validity);
        // A new table item is editable by default. Setting the flags outright takes that away from
        // all cells except the answer column of an editable table.
        for (int column = 0; column < 4; ++column)
            if (column != 1 || !editable)
                table->item(row, column)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
}

} // namespace

// Builds all widgets once, with no profile loaded. The dialog has nothing to show until
// initWithConnection and runWithCompletionHandler have been called.
ImportProfileMaintenanceController::ImportProfileMaintenanceController(const Platform::Services& services)
    : m_services(services)
{
    setObjectName(QStringLiteral("ImportProfileMaintenance"));
    setWindowTitle(tr("Import Profiles"));
    buildLayout();
}

ImportProfileMaintenanceController::~ImportProfileMaintenanceController() = default;

// Starts a new session: profiles of an earlier one are forgotten. The working folder is the
// client's local path with "VelLoxConfig/ImportProfiles" behind it, and it is left as it was when
// there is no connection or client.
void ImportProfileMaintenanceController::initWithConnection(Gui::GuiDavClient* connection, QWidget* window,
                                                            Gui::GuiActionController* controller)
{
    m_connection = connection;
    m_controller = controller;
    m_parentWindow = window;
    m_profileFiles.clear();
    if (connection && connection->client())
        m_workingFolder = QDir(QString::fromStdString(connection->client()->getLocalPath().str()))
                              .filePath(QStringLiteral("VelLoxConfig/ImportProfiles"));
}

// Builds one page of the answer details stack and hands the caption, the field and the layout back
// through the pointers, so the caller can add its table below them. The stack
// m_answerDetailsAreaView must already exist, since the page becomes its child.
QWidget* ImportProfileMaintenanceController::detailsPane(const QString& name, const QString& label,
                                                         QLabel** caption, QLineEdit** field,
                                                         QVBoxLayout** layout)
{
    auto* pane = new QWidget(m_answerDetailsAreaView);
    pane->setObjectName(name + QStringLiteral("View"));
    *layout = new QVBoxLayout(pane);
    *caption = new QLabel(pane);
    (*caption)->setObjectName(name + QStringLiteral("ShowingField"));
    (*caption)->setWordWrap(true);
    (*layout)->addWidget(*caption);
    auto* form = new QFormLayout;
    // The destination pane's field keeps its historical name.
    *field = lineEdit(name == QLatin1String("question2") ? QStringLiteral("question2Field")
                                                         : QStringLiteral("destinationFolderField"),
                      pane);
    // Only the destination page gets a chooser button; the next question's prompt is plain typing.
    if (name == QLatin1String("destination2"))
        form->addRow(label, withChooser(*field, QStringLiteral("destinationFolderChooser"),
                                        [this] { onSearchForFolder(); }));
    else
        form->addRow(label, *field);
    (*layout)->addLayout(form);
    m_answerDetailsAreaView->addWidget(pane);
    return pane;
}

// Creates the widgets and wires them to the handlers. The order counts in places: a view needs its
// model before its selection model is connected, and the details stack must exist before
// detailsPane adds pages to it.
void ImportProfileMaintenanceController::buildLayout()
{
    auto* top = new QVBoxLayout(this);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setChildrenCollapsible(false);
    top->addWidget(splitter, 1);

    auto* left = new QWidget(splitter);
    left->setMinimumWidth(200);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_model = new ImportProfileTreeModel(this);
    m_tv = new QTreeView(left);
    m_tv->setObjectName(QStringLiteral("tv"));
    m_tv->setHeaderHidden(true);
    // Setting the model gives the view a new selection model, so this has to precede the connect
    // to selectionModel() further down.
    m_tv->setModel(m_model);
    m_tv->setSelectionMode(QAbstractItemView::SingleSelection);
    leftLayout->addWidget(m_tv, 1);
    leftLayout->addWidget(addDeleteControl(QStringLiteral("treeControl"), left,
                                           [this](int segment) { segment == 0 ? onAdd() : onDelete(); }));
    // The view keeps this selection model across the model's resets.
    connect(m_tv->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { onTreeSelectionChanged(); });

    m_contentAreaView = new QStackedWidget(splitter);
    m_contentAreaView->setObjectName(QStringLiteral("contentAreaView"));
    m_contentAreaView->setMinimumWidth(420);
    splitter->setStretchFactor(1, 1);

    // Landing pane.
    m_landingView = new QWidget(m_contentAreaView);
    m_landingView->setObjectName(QStringLiteral("landingView"));
    auto* landingLayout = new QVBoxLayout(m_landingView);
    auto* landingText = new QLabel(tr("Select a profile, a question or an answer on the left to edit it, or "
                                      "add a new profile."),
                                   m_landingView);
    landingText->setWordWrap(true);
    landingText->setAlignment(Qt::AlignCenter);
    landingLayout->addWidget(landingText);
    m_contentAreaView->addWidget(m_landingView);

    // Profile pane.
    m_detailsView = new QWidget(m_contentAreaView);
    m_detailsView->setObjectName(QStringLiteral("detailsView"));
    auto* form = new QFormLayout(m_detailsView);
    m_errorLabel = new QLabel(m_detailsView);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setStyleSheet(QStringLiteral("color: #b00020"));
    m_errorLabel->setWordWrap(true);
    form->addRow(m_errorLabel);
    m_typeField = lineEdit(QStringLiteral("typeField"), m_detailsView);
    form->addRow(tr("Profile type:"), m_typeField);
    m_descriptionField = lineEdit(QStringLiteral("descriptionField"), m_detailsView);
    form->addRow(tr("Description:"), m_descriptionField);
    m_folderField = lineEdit(QStringLiteral("folderField"), m_detailsView);
    form->addRow(tr("Local folder:"),
                 withChooser(m_folderField, QStringLiteral("folderChooser"), [this] { onSearch(); }));
    m_zoomSlider = new QSlider(Qt::Horizontal, m_detailsView);
    m_zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
    // The range 1 to 99 keeps the stored zoom between 0.01 and 0.99, so a slider move can store
    // neither zero nor full size.
    m_zoomSlider->setRange(1, kMaintenanceZoomSteps - 1);
    form->addRow(tr("Thumbnail zoom:"), m_zoomSlider);
    m_actionOnImportPopup = new QComboBox(m_detailsView);
    m_actionOnImportPopup->setObjectName(QStringLiteral("actionOnImportPopup"));
    // Each entry carries its action code as data, which frees the display order from the codes:
    // "Leave the file unchanged" stands second though its code is -1. Reading and selecting
    // therefore go through currentData and findData and not through the index.
    m_actionOnImportPopup->addItem(tr("Ask"), ImportProfileData::ActionAsk);
    m_actionOnImportPopup->addItem(tr("Leave the file unchanged"), ImportProfileData::ActionNone);
    m_actionOnImportPopup->addItem(tr("Move to Trash"), ImportProfileData::ActionTrash);
    m_actionOnImportPopup->addItem(tr("Move to backup folder"), ImportProfileData::ActionMove);
    m_actionOnImportPopup->addItem(tr("Keep and make read-only"), ImportProfileData::ActionKeep);
    m_actionOnImportPopup->addItem(tr("Delete"), ImportProfileData::ActionDelete);
    form->addRow(tr("After import:"), m_actionOnImportPopup);
    m_actionOnImportFolderField = lineEdit(QStringLiteral("actionOnImportFolderField"), m_detailsView);
    form->addRow(tr("Backup folder:"), m_actionOnImportFolderField);
    // The start destination applies to a profile that asks nothing; fillProfilePane hides this box
    // when the profile has a question.
    m_detailsDestinationBox = new QGroupBox(tr("Start destination"), m_detailsView);
    m_detailsDestinationBox->setObjectName(QStringLiteral("detailsDestinationBox"));
    auto* startForm = new QFormLayout(m_detailsDestinationBox);
    m_detailsDestinationFolderField =
        lineEdit(QStringLiteral("detailsDestinationFolderField"), m_detailsDestinationBox);
    startForm->addRow(tr("Server folder:"),
                      withChooser(m_detailsDestinationFolderField, QStringLiteral("startFolderChooser"),
                                  [this] { onSearchForStartFolder(); }));
    m_detailsDestinationTagsTableView =
        tagTable(QStringLiteral("detailsDestinationTagsTableView"), m_detailsDestinationBox);
    startForm->addRow(tr("Tags:"), m_detailsDestinationTagsTableView);
    startForm->addRow(QString(), addDeleteControl(QStringLiteral("startTagsControl"), m_detailsDestinationBox,
                                                  [this](int segment) { onAddOrDeleteStartTag(segment); }));
    form->addRow(m_detailsDestinationBox);
    m_contentAreaView->addWidget(m_detailsView);

    // textEdited is emitted for typing but not for setText, so filling the pane does not count as
    // an edit. The choosers, which do use setText, call the edit handler themselves for the same
    // reason.
    for (QLineEdit* field : {m_typeField, m_descriptionField, m_folderField, m_actionOnImportFolderField,
                             m_detailsDestinationFolderField})
        connect(field, &QLineEdit::textEdited, this, [this, field] { onProfileFieldEdited(field); });
    // `activated` reports choices made by the user only, so setting the index while the pane is
    // filled changes no profile.
    connect(m_actionOnImportPopup, &QComboBox::activated, this, [this] { onChangeActionOnImport(); });
    // Unlike the two signals above, valueChanged also fires for setValue; onZoom has to look at
    // m_filling to tell the two apart.
    connect(m_zoomSlider, &QSlider::valueChanged, this, [this](int value) { onZoom(value); });

    // Question pane.
    m_questionView = new QWidget(m_contentAreaView);
    m_questionView->setObjectName(QStringLiteral("questionView"));
    auto* questionLayout = new QVBoxLayout(m_questionView);
    auto* questionForm = new QFormLayout;
    m_questionField = lineEdit(QStringLiteral("questionField"), m_questionView);
    questionForm->addRow(tr("Question:"), m_questionField);
    questionLayout->addLayout(questionForm);
    m_answers1TV = answersTable(QStringLiteral("answers1TV"), m_questionView,
                                QStringLiteral("vellox_profile1maintenace"),
                                [this](int source, int target) { moveAnswer1(source, target); });
    questionLayout->addWidget(m_answers1TV, 1);
    questionLayout->addWidget(addDeleteControl(QStringLiteral("answers1Control"), m_questionView,
                                               [this](int segment) { onAddOrDeleteAnswer1(segment); }));
    m_answerDetailsAreaView = new QStackedWidget(m_questionView);
    m_answerDetailsAreaView->setObjectName(QStringLiteral("answerDetailsAreaView"));
    questionLayout->addWidget(m_answerDetailsAreaView, 1);
    // The blank page shown when no answer is selected; shownAnswerDetails reports it as null.
    m_noDetailsView = new QWidget(m_answerDetailsAreaView);
    m_answerDetailsAreaView->addWidget(m_noDetailsView);

    QVBoxLayout* q2Layout = nullptr;
    m_question2View = detailsPane(QStringLiteral("question2"), tr("Next question:"), &m_question2ShowingField,
                                  &m_question2Field, &q2Layout);
    m_answers2TV = answersTable(QStringLiteral("answers2TV"), m_question2View,
                                QStringLiteral("vellox_profile2maintenace"),
                                [this](int source, int target) { moveAnswer2(source, target); });
    q2Layout->addWidget(m_answers2TV, 1);
    q2Layout->addWidget(addDeleteControl(QStringLiteral("answers2Control"), m_question2View,
                                         [this](int segment) { onAddOrDeleteAnswer2(segment); }));
    QVBoxLayout* d2Layout = nullptr;
    m_destination2View = detailsPane(QStringLiteral("destination2"), tr("Server folder:"),
                                     &m_destination2ShowingField, &m_destinationFolderField, &d2Layout);
    // This table passes a drag type, so the tags of an answer's destination can be dragged into
    // another order through moveDestinationTag.
    m_destinationTagsTableView =
        tagTable(QStringLiteral("destinationTagsTableView"), m_destination2View,
                 QStringLiteral("vellox_profile3maintenace"),
                 [this](int source, int target) { moveDestinationTag(source, target); });
    d2Layout->addWidget(new QLabel(tr("Tags added to every document imported here:"), m_destination2View));
    d2Layout->addWidget(m_destinationTagsTableView, 1);
    d2Layout->addWidget(addDeleteControl(QStringLiteral("destinationTagsControl"), m_destination2View,
                                         [this](int segment) { onAddOrDeleteTag(segment); }));
    m_contentAreaView->addWidget(m_questionView);

    connect(m_questionField, &QLineEdit::textEdited, this, [this] { onQuestionFieldEdited(); });
    connect(m_question2Field, &QLineEdit::textEdited, this, [this] { onQuestion2FieldEdited(); });
    connect(m_destinationFolderField, &QLineEdit::textEdited, this, [this] { onDestinationFolderEdited(); });
    connect(m_answers1TV, &QTableWidget::itemSelectionChanged, this,
            [this] { onAnswers1SelectionChanged(); });
    connect(m_answers2TV, &QTableWidget::itemSelectionChanged, this,
            [this] { onAnswers2SelectionChanged(); });
    // cellChanged fires when code writes a cell as well as when the user edits one, which is why
    // reloadAnswers1 blocks the table's signals.
    connect(m_answers1TV, &QTableWidget::cellChanged, this,
            [this](int row, int column) { onAnswer1CellEdited(row, column); });

    auto* buttons = new QHBoxLayout;
    auto* help = pushButton(tr("Help"), QStringLiteral("helpButton"), this);
    auto* addProfile = pushButton(tr("Add Profile..."), QStringLiteral("addProfileButton"), this);
    auto* close = pushButton(tr("Close"), QStringLiteral("closeButton"), this);
    // Enter closes through onClose, which still asks about unsaved changes.
    close->setDefault(true);
    buttons->addWidget(help);
    buttons->addWidget(addProfile);
    buttons->addStretch();
    buttons->addWidget(close);
    top->addLayout(buttons);
    connect(help, &QPushButton::clicked, this, [this] { onHelp(); });
    connect(addProfile, &QPushButton::clicked, this, [this] { onAddNewProfile(); });
    connect(close, &QPushButton::clicked, this, [this] { onClose(); });

    splitter->setSizes({260, 560});
    resize(860, 560);
}

// Listing.

std::shared_ptr<DavClient::DavObject> ImportProfileMaintenanceController::getProfileFolder()
{
    // Walks the root's cached children to VelLoxConfig and then to ImportProfiles, comparing names
    // without case, and refreshes the children on the way. Null stands for no connection, no such
    // folder, or a user who stopped waiting; callers treat the three alike.
    if (!m_connection || !m_connection->root())
        return {};
    for (const auto& child : m_connection->root()->davFolder()->getChildren()) {
        if (baseName(child).compare(QLatin1String("VelLoxConfig"), Qt::CaseInsensitive) != 0)
            continue;
        auto config = GuiDavObject::createWithObject(child);
        // The refresh is requested in any case, but the wait below happens only for an empty list.
        // Children already cached are used at once.
        m_connection->requestChildUpdate(config);
        // A configuration folder never read would hide the profiles folder for this whole run. "No" to
        // waiting finds no folder.
        if (child->getChildren().empty() && !m_connection->nonBlockingWaitAllWithWarnAfter(0))
            return {};
        for (const auto& entry : child->getChildren()) {
            if (baseName(entry).compare(QLatin1String("ImportProfiles"), Qt::CaseInsensitive) != 0)
                continue;
            // The documents inside are refreshed before the folder is returned, so
            // profileDocuments can read the cache right after this call.
            m_connection->requestChildUpdate(GuiDavObject::createWithObject(entry));
            if (!m_connection->nonBlockingWaitAllWithWarnAfter(0))
                return {};
            return entry;
        }
    }
    return {};
}

QList<ImportProfileMaintenanceController::GuiDavObjectPtr>
ImportProfileMaintenanceController::profileDocuments()
{
    // An absent folder gives an empty list, so the callers' loops simply do nothing. Each call
    // goes through getProfileFolder and may therefore wait for the server.
    const auto folder = getProfileFolder();
    return folder ? documentsIn(*folder) : QList<GuiDavObjectPtr>();
}

// Sorts one document by what this user may do with it. It runs twice: with `list` true before the
// check-out, when it fills `result` and the tallies, and with `list` false afterwards, when it
// only decides whether the profile is writable. `result` may be null in the second case alone,
// because it is touched only when `list` is true.
void ImportProfileMaintenanceController::classify(const GuiDavObjectPtr& document, ImportProfileData& profile,
                                                  bool list, QList<GuiDavObjectPtr>* result)
{
    if (m_connection->canCheckinObject(document)) {
        // A document that can be checked in before this run has checked out anything was already
        // checked out. The flag keeps it out of both the check-in and the cancel list, so this run
        // does not end a check-out it did not begin.
        if (list)
            profile.checkedoutPriorToThis = true;
    } else if (list && m_connection->canCheckoutObject(document)) {
        // Possible only while listing. In the second pass a document that could still be checked
        // out was evidently not obtained, so it falls to the last branch and becomes read-only.
        result->append(document);
    } else {
        if (list) {
            // Counted in the first pass only, or the second would add the same documents again.
            // The names are grouped by the user who holds them.
            ++m_filesCheckedOutBySomeoneElse;
            m_heldByOthers[document->checkedOutUser()] << document->baseName();
        }
        profile.canWrite = false;
        profile.heldElsewhere = true;
    }
}

// Lists what the caller should check out and creates one profile per document as it goes, so it
// has to run before runWithCompletionHandler, which looks the documents up in m_profileFiles. The
// tallies of documents held by others are reset first and belong to this call.
QList<ImportProfileMaintenanceController::GuiDavObjectPtr>
ImportProfileMaintenanceController::getFilesToCheckout()
{
    m_filesCheckedOutBySomeoneElse = 0;
    m_heldByOthers.clear();
    QList<GuiDavObjectPtr> result;
    const auto folder = getProfileFolder();
    if (!folder)
        return result;
    m_profileFolderGuiObject = GuiDavObject::createWithObject(folder)->asCollection();
    // getProfileFolder has already asked for the children; this forces a fresh read, because who
    // holds which document decides the sorting below.
    m_connection->forceChildUpdate(m_profileFolderGuiObject);
    // Giving up here returns an empty list before any profile is created, so a stale listing is
    // never sorted.
    if (!m_connection->nonBlockingWaitAllWithWarnAfter(30))
        return result;
    // classify writes to the object just put into the map: the profile is shared, so its flags
    // persist after the loop.
    for (const GuiDavObjectPtr& document : documentsIn(*folder))
        classify(document, *addProfileFile(document->baseName()), true, &result);
    return result;
}

// An entry of the same name is replaced by a fresh profile, which also resets its run flags. The
// returned pointer is the one held in the map.
ImportProfileDataPtr ImportProfileMaintenanceController::addProfileFile(const QString& fileName)
{
    auto profile = ImportProfileData::create();
    profile->fileName = fileName;
    m_profileFiles[fileName] = profile;
    return profile;
}

// The common part of the check-in and cancel lists: documents that this run checked out and that
// were, or were not, changed. New profiles are left out because they go through getFilesToAdd, and
// those checked out earlier because they are not this run's to give back.
QList<ImportProfileMaintenanceController::GuiDavObjectPtr>
ImportProfileMaintenanceController::documentsHeldForThisRun(bool changed)
{
    QList<GuiDavObjectPtr> result;
    for (const GuiDavObjectPtr& document : profileDocuments()) {
        const auto found = m_profileFiles.find(document->baseName());
        // A failed write keeps a document out of the check-in list only, since its local copy
        // still holds the old content. If the user then discards the edits, changedThisRun is
        // cleared and the cancel list picks the document up.
        if (found == m_profileFiles.end() || (changed && m_failedWrites.contains(found->first)))
            continue;
        const ImportProfileData& profile = *found->second;
        // A profile kept read-only (its copy would not parse) is still given back: left checked out, it would
        // keep every administrator out of the profiles.
        if (m_connection->canCheckinObject(document) && !profile.isNew && !profile.checkedoutPriorToThis &&
            (profile.canWrite || !changed) && profile.changedThisRun == changed)
            result.append(document);
    }
    return result;
}

QList<ImportProfileMaintenanceController::GuiDavObjectPtr>
ImportProfileMaintenanceController::getFilesToCancelCheckout()
{
    return documentsHeldForThisRun(false);
}

QList<ImportProfileMaintenanceController::GuiDavObjectPtr>
ImportProfileMaintenanceController::getFilesToCheckin()
{
    return documentsHeldForThisRun(true);
}

// Paths in the working folder rather than server objects, because a new profile has no document on
// the server yet. One whose write failed is left out, as its file may not exist.
QStringList ImportProfileMaintenanceController::getFilesToAdd() const
{
    QStringList result;
    for (const auto& [name, profile] : m_profileFiles)
        if (profile->isNew && !m_failedWrites.contains(name))
            result.append(QDir(m_workingFolder).filePath(name));
    return result;
}

// Running.

bool ImportProfileMaintenanceController::runWithCompletionHandler(CompletionHandler handler)
{
    // The check-out the main window started must have brought the working copies first; a document that
    // did not become this user's stays read-only.
    if (m_connection) {
        // Unseen, the check-out leaves the copies as the cache had them: no editor on those.
        if (!m_connection->nonBlockingWaitAllWithWarnAfter(0)) {
            // Nothing has been opened or stored at this point. The handler is not called for this
            // refusal; the caller learns of it from the return value.
            m_connection->tellStoppedWaiting(
                QStringLiteral("Import Profiles"),
                QStringLiteral("the check-out of the import profiles was not seen to end, so the editor does not "
                               "open. Profiles it has checked out stay checked out to you: Undo Check Out gives "
                               "them back."));
            return false;
        }
        // Second pass of classify, now that the check-out has ended: whatever did not become
        // checked out to this user turns read-only. New profiles have no rights on the server to
        // look up.
        for (const GuiDavObjectPtr& document : profileDocuments()) {
            const auto found = m_profileFiles.find(document->baseName());
            if (found != m_profileFiles.end() && !found->second->isNew)
                classify(document, *found->second, false, nullptr);
        }
    }
    // Parsing comes after the classification and before the tree is built, because it fills the
    // objects the tree shows and may clear canWrite as well.
    parseAvailableProfiles();
    buildHierarchy();
    setTheContentAreaView(m_landingView);
    // Kept until endSheet calls it. open() below returns at once, so the result reaches the caller
    // through this handler and not through the return value.
    m_completionHandler = std::move(handler);
    if (m_parentWindow) {
        // The flags are passed along because setParent without them would turn the dialog into a
        // plain child widget. Reparenting also hides the widget, so it has to come before open().
        setParent(m_parentWindow, windowFlags() | Qt::Sheet);
        setWindowModality(Qt::WindowModal);
    }
    open();
    return true;
}

void ImportProfileMaintenanceController::parseAvailableProfiles()
{
    // Each profile is read on its own: one that cannot be parsed gets an error message and the
    // loop goes on, so a single bad file does not keep the others from being edited.
    for (auto& [name, profile] : m_profileFiles) {
        if (profile->isNew)
            continue;
        // A new profile is skipped above because it has no file yet; reading one would mark it as
        // failed.
        const QString path = QDir(m_workingFolder).filePath(name);
        XML_Document document;
        try {
            document.fromFile(FileName(QFile::encodeName(path).toStdString()));
            profile->parse(document);
            // Catches a working copy that the file system protects even though the server grants
            // the check-out. heldElsewhere stays untouched, which lets fillProfilePane name the
            // file as the reason and not another user.
            if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
                profile->canWrite = false;
        } catch (const std::exception& e) {
            NorvikLog(9, "unable to parse {}", name);
            NorvikLog(9, "unable to parse {}", e.what());
            profile->errorMessage = QStringLiteral("unable to parse");
            // Read-only rather than editable: its defaults plus edits, checked in, would replace the real
            // profile that merely failed to read here.
            profile->canWrite = false;
        }
    }
}

// QDialog sends Escape and the window's close button here. Passing them to onClose makes them ask
// the same questions as the Close button, and the dialog stays open if the user returns to
// editing.
void ImportProfileMaintenanceController::reject()
{
    onClose();
}

void ImportProfileMaintenanceController::endSheet(int code)
{
    // Closes the dialog before the handler runs, so the handler may open windows of its own.
    done(code);
    if (m_completionHandler) {
        // Moved out and cleared first: the handler runs at most once per run, and it may start
        // another run that stores a new handler without this one overwriting it.
        auto handler = std::move(m_completionHandler);
        m_completionHandler = nullptr;
        handler(code);
    }
}

// Writes the changed and the new profiles that are writable and goes on after a failure, so one
// alert can list them all. False keeps the editor open. Profiles written successfully keep
// changedThisRun, because getFilesToCheckin needs it; a later attempt therefore writes them again.
bool ImportProfileMaintenanceController::saveChanged()
{
    // Failures of an earlier attempt are forgotten, since this pass tries those profiles once
    // more.
    m_failedWrites.clear();
    QStringList failures;
    for (const auto& [name, profile] : m_profileFiles) {
        if (!(profile->changedThisRun || profile->isNew) || !profile->canWrite)
            continue;
        QString error;
        if (!profile->saveToFile(m_workingFolder, &error)) {
            NorvikLog(9, "Error in write of:{} : {}", name, error);
            m_failedWrites.insert(name);
            failures << tr("%1 : %2").arg(profile->shortName(), error);
        }
    }
    if (failures.isEmpty())
        return true;
    ask(m_services, tr("Error!"), tr("Unable to save:\n%1").arg(failures.join(QLatin1Char('\n'))),
        {tr("Return to Edit")});
    return false;
}

// The one way out of the editor. It asks in turn about incomplete profiles, about a missing server
// folder and about saving; each `return` before endSheet leaves the dialog open with the edits
// intact.
void ImportProfileMaintenanceController::onClose()
{
    bool changes = false;
    bool changedBefore = false;
    QString problems;
    for (const auto& [name, profile] : m_profileFiles) {
        if (!profile->changedThisRun && !profile->isNew)
            continue;
        changes = true;
        // Remembered for the message alone: a profile checked out before this run is written
        // locally but not checked in, and the user is told so before saving.
        if (profile->changedThisRun && profile->checkedoutPriorToThis)
            changedBefore = true;
        // Only profiles that are changed or new get this far, so existing errors in an untouched
        // profile do not hold up closing.
        if (const int errors = profile->countErrors(); errors > 0)
            problems += tr("* %1 has %2 errors\n").arg(profile->shortName(), QString::number(errors));
    }
    if (!problems.isEmpty() &&
        ask(m_services, tr("Incomplete Profiles...."),
            tr("The following profiles have problems...\n%1\nReturn to Editing?").arg(problems),
            {tr("Yes"), tr("No")})
                .button == 0)
        return;

    // Removes profiles that exist only in memory; left in the map, getFilesToAdd would list them
    // although no file was written.
    const auto dropNew = [this] {
        std::erase_if(m_profileFiles, [](const auto& entry) { return entry.second->isNew; });
    };
    // Without the folder on the server nothing can be checked in or added, so the only offer is to
    // close without changes. This path ends with code 0, the others with 1.
    if (!getProfileFolder()) {
        if (ask(m_services, tr("Import Profiles are not supported"), tr("Close now without making changes?"),
                {tr("Yes"), tr("No")})
                .button != 0)
            return;
        dropNew();
        endSheet(0);
        return;
    }
    if (changes) {
        QString message = tr("Save changes now?");
        if (changedBefore)
            message += tr("\n\n(Profiles previously checked out will only be changed locally)");
        if (ask(m_services, tr("Changes pending..."), message, {tr("Yes"), tr("No")}).button == 0) {
            // mkpath succeeds when the folder is already there, so failure means it could not be
            // created.
            if (!QDir().mkpath(m_workingFolder)) {
                const QString text = tr("Error in createDirectoryAtPath of:%1 : %2")
                                         .arg(m_workingFolder, tr("the folder cannot be made"));
                NorvikLog(9, "{}", text);
                // The escape button is given outright because neither title is "Cancel" or "No";
                // Escape returns to editing. "Try anyway!" goes on to saveChanged, which reports
                // the writes that fail.
                if (ask(m_services, tr("Error!"), text, {tr("Return to Edit"), tr("Try anyway!")}, 0)
                        .button == 0)
                    return;
            }
            // A failed save keeps the editor open, with the names in m_failedWrites, so the user
            // can try again or discard.
            if (!saveChanged())
                return;
        } else {
            if (ask(m_services, tr("Are you sure..."), tr("Close without making changes?"),
                    {tr("Yes"), tr("No")})
                    .button != 0)
                return;
            // With the new profiles gone and the flags cleared, getFilesToCheckin and
            // getFilesToAdd come back empty, and the documents this run checked out move to the
            // cancel list.
            dropNew();
            for (auto& entry : m_profileFiles)
                entry.second->changedThisRun = false;
        }
    }
    // Code 1 covers saved, discarded and unchanged alike. The lists built from the run flags tell
    // the caller which of them applies.
    endSheet(1);
}

void ImportProfileMaintenanceController::onHelp()
{
    Gui::GotoHelpPage::withPath(m_services, QString::fromUtf8(Gui::GotoHelpPage::ImportProfiles.data()), {});
}

// `name` comes without the suffix and is compared with the short names of the loaded profiles,
// ignoring case: with "Invoices" present, "invoices" is refused. Two such names would be one file
// on a file system that ignores case.
bool ImportProfileMaintenanceController::isValidProfile(const QString& name) const
{
    if (!isSingleFileName(name))
        return false;
    for (const auto& entry : m_profileFiles)
        if (entry.second->shortName().compare(name, Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

void ImportProfileMaintenanceController::onAddNewProfile()
{
    auto* picker = Gui::TemplateMaintenancePopupController::create(m_services);
    picker->setConnection(m_connection);
    // Validates while the picker is open, before it is accepted; addNewProfile checks the name
    // once more when it arrives.
    picker->setValidator([this](const QString& text) { return isValidProfile(text); });
    picker->setStringValue({});
    picker->setTitle(tr("Add Import Profile..."));
    picker->showNewImportProfileView();
    // The sheet answers later, when either window may be gone. The guarded pointers turn to null
    // in that case and the handler does nothing with them.
    QPointer<ImportProfileMaintenanceController> self(this);
    QPointer<Gui::TemplateMaintenancePopupController> guard(picker);
    picker->beginSheetModalForWindow(this, [self, guard](int response) {
        if (!guard)
            return;
        if (response == 1 && self)
            self->addNewProfile(guard->stringValue(), guard->stringValue2(), guard->stringValue3());
        // The handler is called by the picker itself, so the picker is deleted from the event loop
        // and not while its own code is still running.
        guard->deleteLater();
    });
}

void ImportProfileMaintenanceController::addNewProfile(const QString& name, const QString& localFolder,
                                                       const QString& firstStep)
{
    if (!isValidProfile(name))
        return;
    auto profile = ImportProfileData::create();
    profile->fileName = name + kSuffix;
    profile->profileType = name;
    profile->localfolder = localFolder;
    // The first two characters are a mark and the rest is the text. "L:/Contents/2024" starts the
    // profile with the server folder "/Contents/2024"; any other mark makes the remainder the
    // prompt of a first question.
    if (firstStep.startsWith(QLatin1String("L:"))) {
        profile->importProfileDestination = std::make_shared<ImportProfileDestination>();
        profile->importProfileDestination->folderName = firstStep.mid(2);
    } else {
        profile->importProfileQuestion = std::make_shared<ImportProfileQuestion>();
        profile->importProfileQuestion->prompt = firstStep.mid(2);
    }
    // Marks the profile for writing even if nothing more is edited, and keeps it away from the
    // lists that deal with documents on the server.
    profile->isNew = true;
    m_profileFiles[profile->fileName] = profile;
    buildHierarchy();
    // The rebuild has expanded the root, so the new profile's row is visible and can be found. The
    // next call opens it down to its first leaf.
    reselectObjectInTree(profile.get());
    fullyExpandSelectedItem();
}

// Tree.

ImportProfileTreeNode* ImportProfileMaintenanceController::selectedNode() const
{
    const QModelIndexList rows = m_tv->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : m_model->nodeOf(rows.first());
}

// Climbs from the selected row to the profile above it, so it works from a question or an answer
// too. Null when nothing or only the root is selected.
ImportProfileDataPtr ImportProfileMaintenanceController::getParentProfile() const
{
    for (const ImportProfileTreeNode* node = selectedNode(); node; node = node->parent)
        if (node->kind == Kind::Profile)
            return std::static_pointer_cast<ImportProfileData>(node->object);
    return {};
}

// The argument is ignored. The profile marked is the one above the tree's selected row, so the
// selection must lie in the profile that was edited, or the wrong one is saved.
void ImportProfileMaintenanceController::setChangesPending(bool)
{
    markChanged(selectedNode());
}

// Records objects and not nodes, because a rebuild replaces the nodes while the profile objects
// live on. The order runs from the inside out, for example answer, question, profile; the root is
// left out.
std::vector<const void*> ImportProfileMaintenanceController::pathOf(const ImportProfileTreeNode* node) const
{
    std::vector<const void*> path;
    for (; node && node->kind != Kind::Root; node = node->parent)
        path.push_back(node->identity());
    return path;
}

void ImportProfileMaintenanceController::walkPath(const std::vector<const void*>& path)
{
    // Read from the back, so the outermost object comes first. Each step expands what it selected,
    // because reselectObjectInTree finds visible rows only and could not see the next object
    // otherwise.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        reselectObjectInTree(*it);
        expandSelectedItem();
    }
}

// The node itself counts: for a profile's own row the answer is that profile. The root and a null
// node have none.
std::shared_ptr<ImportProfileData>
ImportProfileMaintenanceController::profileOf(const ImportProfileTreeNode* node)
{
    for (; node; node = node->parent)
        if (node->kind == Kind::Profile)
            return std::static_pointer_cast<ImportProfileData>(node->object);
    return nullptr;
}

// A row outside any profile is not read-only, so the callers still have to check the node's kind.
bool ImportProfileMaintenanceController::isReadOnly(const ImportProfileTreeNode* node)
{
    const auto profile = profileOf(node);
    return profile && !profile->canWrite;
}

// A read-only profile is never marked, which keeps it out of saveChanged and the check-in list.
// Call it before buildHierarchy, since the node does not outlive the rebuild.
void ImportProfileMaintenanceController::markChanged(const ImportProfileTreeNode* node)
{
    if (const auto profile = profileOf(node); profile && profile->canWrite)
        profile->changedThisRun = true;
}

void ImportProfileMaintenanceController::buildHierarchy()
{
    // Taken before anything is reset, from the question or answer last shown and not from the
    // tree's selection. Callers that want to end elsewhere walk a path of their own after this
    // call.
    const std::vector<const void*> path = pathOf(m_answer1Node ? m_answer1Node : m_questionNode);
    // Every node is replaced: the old ones must not be compared with the new.
    m_answer1Node = nullptr;
    // With the remembered nodes gone, onTreeSelectionChanged cannot mistake the new selection for
    // the one already shown, and it fills the question pane afresh.
    m_questionNode = nullptr;
    m_selectedQuestion.reset();
    m_selectedAnswer1.reset();
    m_model->rebuild(m_profileFiles);
    // The search in reselectObjectInTree starts below the root and stops at collapsed rows, so
    // without this walkPath would find nothing.
    m_tv->expand(m_model->index(0, 0));
    // Selecting the rows again triggers onTreeSelectionChanged, which restores the question and
    // answer that were reset above.
    walkPath(path);
    const QModelIndexList rows = m_tv->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        m_tv->scrollTo(rows.first());
}

void ImportProfileMaintenanceController::reselectObjectInTree(const void* object)
{
    if (!object)
        return;
    // Visible rows only, in display order, after the root's row.
    std::function<QModelIndex(const QModelIndex&)> search = [&](const QModelIndex& parent) -> QModelIndex {
        // Children of a collapsed row are not searched. An object that is present but hidden
        // leaves the selection as it was, just like one that is absent.
        if (!m_tv->isExpanded(parent))
            return {};
        for (int row = 0; row < m_model->rowCount(parent); ++row) {
            const QModelIndex index = m_model->index(row, 0, parent);
            if (m_model->nodeOf(index)->identity() == object)
                return index;
            if (QModelIndex found = search(index); found.isValid())
                return found;
        }
        return {};
    };
    const QModelIndex found = search(m_model->index(0, 0));
    // Changing the selection calls onTreeSelectionChanged at once, so the panes have followed by
    // the time this returns.
    if (found.isValid())
        m_tv->selectionModel()->setCurrentIndex(found, QItemSelectionModel::ClearAndSelect);
}

void ImportProfileMaintenanceController::expandSelectedItem()
{
    const QModelIndexList rows = m_tv->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        m_tv->expand(rows.first());
}

void ImportProfileMaintenanceController::fullyExpandSelectedItem()
{
    const QModelIndexList rows = m_tv->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // Expanding comes first because the leaf chosen below must be visible before it can be
    // selected.
    m_tv->expandRecursively(rows.first());
    const ImportProfileTreeNode* node = m_model->nodeOf(rows.first());
    // Follows the first child at each level to a node without children. For a row that has none
    // the loop does not run, and the row itself stays selected.
    while (!node->children.empty())
        node = node->children.front().get();
    reselectObjectInTree(node->identity());
    m_tv->scrollTo(m_model->indexOf(node));
}

// Panes.

QWidget* ImportProfileMaintenanceController::shownPane() const
{
    return m_contentAreaView->currentWidget();
}

// The blank page counts as no details, so a null result means that no answer is being shown.
QWidget* ImportProfileMaintenanceController::shownAnswerDetails() const
{
    QWidget* shown = m_answerDetailsAreaView->currentWidget();
    return shown == m_noDetailsView ? nullptr : shown;
}

void ImportProfileMaintenanceController::setTheContentAreaView(QWidget* pane)
{
    // Null is a way to ask for the landing page, so the stack always has a page to show.
    m_contentAreaView->setCurrentWidget(pane ? pane : m_landingView);
}

void ImportProfileMaintenanceController::setTheAnswerDetailsView(QWidget* pane)
{
    m_answerDetailsAreaView->setCurrentWidget(pane ? pane : m_noDetailsView);
}

void ImportProfileMaintenanceController::fillProfilePane(const ImportProfileData& profile)
{
    // The slider reports the values set here as well; the flag tells onZoom that this is filling
    // and not an edit.
    m_filling = true;
    // The most specific reason wins: a parse error first, then another user's hold, then a local
    // copy that cannot be written. A writable profile gives an empty text, and the label is
    // hidden.
    m_errorLabel->setText(
        profile.errorMessage ? tr("This profile cannot be edited: %1.").arg(*profile.errorMessage)
        : profile.canWrite   ? QString()
        : profile.heldElsewhere
            ? tr("This profile is read-only: another user holds it.")
            : tr("This profile is read-only: its working copy %1 cannot be written.")
                  .arg(QDir::toNativeSeparators(QDir(m_workingFolder).filePath(profile.fileName))));
    m_errorLabel->setVisible(!m_errorLabel->text().isEmpty());
    m_typeField->setText(profile.profileType);
    m_descriptionField->setText(profile.description);
    m_folderField->setText(profile.localfolder);
    m_folderField->setToolTip(profile.localfolder);
    // Adding 0.5 rounds to the nearest step, since the cast alone cuts off. A zoom of 0.29 times
    // 100 can come out just under 29 and would show as 28.
    m_zoomSlider->setValue(static_cast<int>(profile.zoom * kMaintenanceZoomSteps + 0.5));
    // Shows the stored number, set after the slider so that it does not depend on the rounded
    // position.
    m_zoomSlider->setToolTip(QString::asprintf("%3.2f", profile.zoom));
    m_actionOnImportPopup->setCurrentIndex(m_actionOnImportPopup->findData(profile.onImportAction));
    m_actionOnImportFolderField->setText(profile.onImportMoveToFolder.value_or(QString()));
    // The backup folder matters when files are moved, or may be when the user is asked; for the
    // other actions its text stays but cannot be edited.
    m_actionOnImportFolderField->setEnabled(profile.onImportAction == ImportProfileData::ActionMove ||
                                            profile.onImportAction == ImportProfileData::ActionAsk);
    m_detailsDestinationBox->setVisible(!profile.importProfileQuestion);
    m_detailsDestinationFolderField->setText(
        profile.importProfileDestination ? profile.importProfileDestination->folderName.value_or(QString())
                                         : QString());
    // Without this a read-only profile could be typed into although the handlers would drop the
    // input.
    for (QWidget* field :
         // The local folder's row holds its chooser too.
         std::initializer_list<QWidget*>{m_typeField, m_descriptionField, m_folderField->parentWidget(),
                                         m_zoomSlider, m_actionOnImportPopup, m_detailsDestinationBox})
        field->setEnabled(profile.canWrite);
    // Comes after the general rule above, which looks at the action alone and would leave this
    // field enabled in a read-only profile.
    if (!profile.canWrite)
        m_actionOnImportFolderField->setEnabled(false);
    m_filling = false;
    // This finds the profile through the tree's selection and not through the argument, so the
    // pane has to be filled for the selected profile, as onTreeSelectionChanged does.
    reloadTagTable(true);
}

// Turns the tree's selection into the pane on the right. For questions and answers it also sets
// the current question and first-level answer, which the table and field handlers then work on.
void ImportProfileMaintenanceController::onTreeSelectionChanged()
{
    ImportProfileTreeNode* node = selectedNode();
    if (auto* control = findChild<QWidget*>(QStringLiteral("treeControl")))
        control->setEnabled(!isReadOnly(node));
    if (!node || node->kind == Kind::Root) {
        setTheContentAreaView(m_landingView);
        return;
    }
    if (node->kind == Kind::Profile) {
        fillProfilePane(*std::static_pointer_cast<ImportProfileData>(node->object));
        setTheContentAreaView(m_detailsView);
        return;
    }
    // A question brings its first answer with it, if it has one; an answer brings the question
    // above it. Any other kind of row leaves both null, which empties the question pane below.
    ImportProfileTreeNode* questionNode = nullptr;
    ImportProfileTreeNode* answerNode = nullptr;
    if (node->kind == Kind::Question) {
        questionNode = node;
        answerNode = node->children.empty() ? nullptr : node->children.front().get();
    } else if (node->kind == Kind::Answer) {
        questionNode = node->parent;
        answerNode = node;
    }
    // Besides saving work, this ends a loop: onAnswers1SelectionChanged selects the answer's row
    // in the tree, which calls this method again with the question and answer already set.
    if (questionNode && questionNode == m_questionNode && answerNode == m_answer1Node) {
        setTheContentAreaView(m_questionView);
        return;
    }
    // Set before the table handler runs further down, because the check above compares against it
    // when the call comes back.
    m_answer1Node = answerNode;
    m_selectedAnswer1 =
        answerNode ? std::static_pointer_cast<ImportProfileAnswer>(answerNode->object) : nullptr;
    // Moving between answers of one question keeps the prompt and the table as they are; only
    // another question, or none, refills them.
    if (questionNode != m_questionNode || !questionNode) {
        m_questionNode = questionNode;
        m_selectedQuestion =
            questionNode ? std::static_pointer_cast<ImportProfileQuestion>(questionNode->object) : nullptr;
        // Marks the new text as filled in by code, as the other fill steps do.
        m_filling = true;
        m_questionField->setText(m_selectedQuestion ? m_selectedQuestion->prompt.value_or(QString())
                                                    : QString());
        m_filling = false;
        reloadAnswers1();
    }
    const auto profile = getParentProfile();
    m_questionView->setEnabled(!profile || profile->canWrite);
    if (m_selectedQuestion && !m_selectedQuestion->answers.empty()) {
        const auto& answers = m_selectedQuestion->answers;
        // Finds the answer by its pointer, so two answers with the same text are not confused. If
        // it is not among the answers, the first row is taken.
        const auto found = std::find(answers.begin(), answers.end(), m_selectedAnswer1);
        const int row = found == answers.end() ? 0 : static_cast<int>(found - answers.begin());
        {
            // Selecting the row would call the handler through the signal, but only if the row was
            // not selected yet. With the signal blocked, the explicit call that follows runs it
            // exactly once either way.
            const QSignalBlocker blocker(m_answers1TV);
            m_answers1TV->selectRow(row);
        }
        onAnswers1SelectionChanged();
    } else {
        setTheAnswerDetailsView(nullptr);
    }
    setTheContentAreaView(m_questionView);
}

void ImportProfileMaintenanceController::reloadAnswers1()
{
    // Emptying and refilling emits selection and cell changes. Unblocked, they would run
    // onAnswers1SelectionChanged and onAnswer1CellEdited in the middle of the rebuild.
    const QSignalBlocker blocker(m_answers1TV);
    const int selected = m_answers1TV->currentRow();
    // Cleared before the check below, so that no rows of a former question stay behind when there
    // is none.
    m_answers1TV->setRowCount(0);
    if (!m_selectedQuestion)
        return;
    // An answer carries the warning when its destination has no folder or when there is an error
    // at any depth below its next question.
    fillAnswersTable(m_answers1TV, m_selectedQuestion->answers, QStringLiteral("tableview_question"), true,
                     [](const ImportProfileAnswer& answer) {
                         return (answer.destination &&
                                 answer.destination->folderName.value_or(QString()).isEmpty()) ||
                                (answer.nextQuestion && answer.nextQuestion->countErrors() > 0);
                     });
    // Restores the row by number, provided the list still reaches that far.
    if (selected >= 0 && selected < m_answers1TV->rowCount())
        m_answers1TV->selectRow(selected);
}

void ImportProfileMaintenanceController::reloadAnswers2()
{
    // An answer that leads to a destination has no second table, so it is emptied and left that
    // way.
    const QSignalBlocker blocker(m_answers2TV);
    m_answers2TV->setRowCount(0);
    if (!m_selectedAnswer1 || !m_selectedAnswer1->nextQuestion)
        return;
    // This table is for looking only: its answer texts are not editable here. The warning marks a
    // further question that has no answers of its own.
    fillAnswersTable(m_answers2TV, m_selectedAnswer1->nextQuestion->answers,
                     QStringLiteral("profile_question"), false, [](const ImportProfileAnswer& answer) {
                         return answer.nextQuestion && answer.nextQuestion->answers.empty();
                     });
}

void ImportProfileMaintenanceController::onAnswers1SelectionChanged()
{
    const QModelIndexList rows = m_answers1TV->selectionModel()->selectedRows();
    // Reached when the selection is cleared. The table is redrawn, with signals blocked, and the
    // remembered answer is kept.
    if (rows.isEmpty()) {
        reloadAnswers1();
        return;
    }
    const int row = rows.first().row();
    // Takes the node's children to be in the order of the answers, so the table row serves as the
    // index for both. That is why reordering or removing answers is followed by a rebuild of the
    // tree.
    if (m_questionNode && row < static_cast<int>(m_questionNode->children.size())) {
        reselectObjectInTree(m_questionNode->children[static_cast<std::size_t>(row)]->identity());
        if (const QModelIndexList tree = m_tv->selectionModel()->selectedRows(); !tree.isEmpty())
            m_tv->scrollTo(tree.first());
    }
    // Reset only now: selecting the tree row above may have run onTreeSelectionChanged, and the
    // table row has the last word on which answer is current.
    m_selectedAnswer1.reset();
    m_filling = true;
    m_question2Field->clear();
    if (m_selectedQuestion && row < static_cast<int>(m_selectedQuestion->answers.size())) {
        m_selectedAnswer1 = m_selectedQuestion->answers[static_cast<std::size_t>(row)];
        // Both texts go in through one arg call, so an answer that itself contains "%2" is not
        // taken for a placeholder.
        const QString caption = tr("Showing details for answer \"%1\" to question \"%2\"")
                                    .arg(m_selectedAnswer1->answer, m_questionField->text());
        // The answer must already be set here, since reloadAnswers2 and reloadTagTable read it and
        // take no parameter for it.
        if (m_selectedAnswer1->nextQuestion) {
            m_question2Field->setText(m_selectedAnswer1->nextQuestion->prompt.value_or(QString()));
            m_question2ShowingField->setText(caption);
            setTheAnswerDetailsView(m_question2View);
            reloadAnswers2();
            // The refill blocked the table's signals, so the second answer is brought in line by
            // hand.
            onAnswers2SelectionChanged();
        } else {
            m_destination2ShowingField->setText(caption);
            m_destinationFolderField->setText(
                m_selectedAnswer1->destination
                    ? m_selectedAnswer1->destination->folderName.value_or(QString())
                    : QString());
            reloadTagTable(false);
            setTheAnswerDetailsView(m_destination2View);
        }
    } else {
        setTheAnswerDetailsView(nullptr);
    }
    m_filling = false;
}

void ImportProfileMaintenanceController::onAnswers2SelectionChanged()
{
    // Cleared first, so the delete button finds no answer unless a row is really selected. Nothing
    // but that button's handler uses the value.
    m_selectedAnswer2.reset();
    const QModelIndexList rows = m_answers2TV->selectionModel()->selectedRows();
    if (rows.isEmpty() || !m_selectedAnswer1 || !m_selectedAnswer1->nextQuestion)
        return;
    const auto& answers = m_selectedAnswer1->nextQuestion->answers;
    if (rows.first().row() < static_cast<int>(answers.size()))
        m_selectedAnswer2 = answers[static_cast<std::size_t>(rows.first().row())];
}

// Typing.

void ImportProfileMaintenanceController::onProfileFieldEdited(QLineEdit* field)
{
    // Also called directly by the folder choosers after they have set the text. It applies only
    // while a profile's own row is selected, since that row's object receives the value.
    if (m_filling)
        return;
    const ImportProfileTreeNode* node = selectedNode();
    if (!node || node->kind != Kind::Profile)
        return;
    auto profile = std::static_pointer_cast<ImportProfileData>(node->object);
    if (!profile->canWrite)
        return;
    profile->changedThisRun = true;
    const QString text = field->text();
    if (field == m_typeField) {
        profile->profileType = text;
    } else if (field == m_descriptionField) {
        profile->description = text;
    } else if (field == m_folderField) {
        profile->localfolder = text;
        m_folderField->setToolTip(text);
    } else if (field == m_detailsDestinationFolderField) {
        // The first edit of the start folder creates the destination. Until then tags cannot be
        // added either, because addOrDeleteTag does nothing without one.
        if (!profile->importProfileDestination)
            profile->importProfileDestination = std::make_shared<ImportProfileDestination>();
        profile->importProfileDestination->folderName = text;
    } else if (field == m_actionOnImportFolderField) {
        profile->onImportMoveToFolder = text;
    }
}

void ImportProfileMaintenanceController::onChangeActionOnImport()
{
    auto profile = getParentProfile();
    if (!profile || !profile->canWrite)
        return;
    profile->changedThisRun = true;
    // The code comes from the entry's data, not from its position in the popup.
    profile->onImportAction = m_actionOnImportPopup->currentData().toInt();
    // Follows the same rule as fillProfilePane, so the field reacts at once without refilling the
    // pane.
    m_actionOnImportFolderField->setEnabled(profile->onImportAction == ImportProfileData::ActionMove ||
                                            profile->onImportAction == ImportProfileData::ActionAsk);
}

void ImportProfileMaintenanceController::onZoom(int value)
{
    // valueChanged also arrives while the pane is being filled; storing it then would mark a
    // profile as changed that was merely looked at.
    if (m_filling)
        return;
    auto profile = getParentProfile();
    if (!profile || !profile->canWrite)
        return;
    profile->changedThisRun = true;
    // The cast avoids integer division, by which 20 / 100 would be 0.
    profile->zoom = static_cast<float>(value) / kMaintenanceZoomSteps;
    m_zoomSlider->setToolTip(QString::asprintf("%3.2f", profile->zoom));
}

void ImportProfileMaintenanceController::onQuestionFieldEdited()
{
    if (m_filling || !m_selectedQuestion)
        return;
    setChangesPending(true);
    m_selectedQuestion->prompt = m_questionField->text();
    // Only the row's name is updated. A rebuild at each keystroke would replace the nodes and run
    // through the selection again.
    if (m_questionNode) {
        m_questionNode->name = m_questionField->text();
        m_model->nodeChanged(m_questionNode);
    }
}

void ImportProfileMaintenanceController::onQuestion2FieldEdited()
{
    if (m_filling || !m_selectedAnswer1 || !m_selectedAnswer1->nextQuestion)
        return;
    setChangesPending(true);
    m_selectedAnswer1->nextQuestion->prompt = m_question2Field->text();
    // The next question is the answer row's first child in the tree, so its label follows the
    // typing.
    if (m_answer1Node && !m_answer1Node->children.empty())
        m_answer1Node->children.front()->name = m_question2Field->text();
    m_model->nodeChanged(m_questionNode);
    // The "Leads to" column of the first table shows this prompt and has to be refilled with it.
    reloadAnswers1();
}

void ImportProfileMaintenanceController::onDestinationFolderEdited()
{
    if (m_filling)
        return;
    setChangesPending(true);
    if (!m_selectedAnswer1 || !m_selectedAnswer1->destination)
        return;
    auto& folder = m_selectedAnswer1->destination->folderName;
    // Remembered because an answer warns only while its folder is empty: typing "/" into an empty
    // field changes that, while going from "/" to "/A" does not. The whole tree is told just in
    // the first case.
    const bool wasEmpty = folder.value_or(QString()).isEmpty();
    folder = m_destinationFolderField->text();
    if (wasEmpty != folder->isEmpty())
        m_model->nodeChanged(m_model->rootNode());
    reloadAnswers1();
}

void ImportProfileMaintenanceController::onAnswer1CellEdited(int row, int column)
{
    // cellChanged covers all columns, but only the answer text in column 1 is stored.
    if (m_filling || column != 1 || !m_selectedAnswer1 || !m_selectedQuestion)
        return;
    // Compares the edited row with the current answer, so a change in another row cannot overwrite
    // the selected answer's text.
    if (row >= static_cast<int>(m_selectedQuestion->answers.size()) ||
        m_selectedQuestion->answers[static_cast<std::size_t>(row)] != m_selectedAnswer1)
        return;
    setChangesPending(true);
    m_selectedAnswer1->answer = m_answers1TV->item(row, column)->text();
    // The tree row is renamed in place when it is the selected one, which avoids a rebuild right
    // after editing a cell.
    if (ImportProfileTreeNode* node = selectedNode(); node && node->identity() == m_selectedAnswer1.get()) {
        node->name = m_selectedAnswer1->answer;
        m_model->nodeChanged(node);
    }
}

// Adding, deleting and reordering.

void ImportProfileMaintenanceController::addAnswerToQuestionObject(
    const ImportProfileQuestionPtr& question, std::function<void(ImportProfileAnswerPtr)> handler)
{
    auto* picker = Gui::TemplateMaintenancePopupController::create(m_services);
    picker->setConnection(m_connection);
    // An answer needs a text; what it leads to may be filled in later and is reported as an error
    // until then.
    picker->setValidator([](const QString& text) { return !text.isEmpty(); });
    picker->setStringValue({});
    picker->setTitle(question->prompt.value_or(QString()));
    picker->showImportProfileAnswerView();
    QPointer<ImportProfileMaintenanceController> self(this);
    QPointer<Gui::TemplateMaintenancePopupController> guard(picker);
    // Holds the question itself and not its tree node, so the answer reaches the right question
    // even if the tree was rebuilt while the sheet was open.
    picker->beginSheetModalForWindow(this, [self, guard, question, handler](int response) {
        if (!guard)
            return;
        ImportProfileAnswerPtr answer;
        if (response == 1 && self) {
            answer = std::make_shared<ImportProfileAnswer>();
            answer->answer = guard->stringValue();
            // "L" makes the answer end in a server folder; otherwise the third value becomes the
            // prompt of a next question. One of the two is created, never both.
            if (guard->stringValue2() == QLatin1String("L")) {
                answer->destination = std::make_shared<ImportProfileDestination>();
                answer->destination->folderName = guard->stringValue3();
            } else {
                answer->nextQuestion = std::make_shared<ImportProfileQuestion>();
                answer->nextQuestion->prompt = guard->stringValue3();
            }
            question->addAnswer(answer);
        }
        guard->deleteLater();
        // Called with null when the sheet was cancelled, so handlers must test for it. It is not
        // called once the editor is gone, which is what allows them to capture `this`.
        if (self)
            handler(answer);
    });
}

void ImportProfileMaintenanceController::onAdd()
{
    ImportProfileTreeNode* node = selectedNode();
    // A read-only profile is never saved: a change to it would only seem to be made.
    if (!node || isReadOnly(node))
        return;
    // Tag sets and questions accept children here; for other rows the button does nothing.
    if (node->kind == Kind::TagSets) {
        auto sets = std::static_pointer_cast<ImportProfileTagSets>(node->object);
        auto* dialog = Gui::GetNameDialogController::create(m_services);
        dialog->setValidator([](const QString& text) { return !text.isEmpty(); });
        dialog->setStringValue({});
        dialog->setTitle(tr("Add Tagset..."));
        dialog->setPrompt(tr("Tagset Name"));
        QPointer<ImportProfileMaintenanceController> self(this);
        QPointer<Gui::GetNameDialogController> guard(dialog);
        dialog->beginSheetModalForWindow(this, [self, guard, sets](int response) {
            if (!guard)
                return;
            if (response == 1 && self) {
                auto set = std::make_shared<ImportProfileTagSet>();
                set->tagsetName = guard->stringValue();
                sets->addTagSet(set);
                // Marks the owning profile directly and not through the selection, which need not
                // be where it was when the dialog opened.
                if (sets->profileData && sets->profileData->canWrite)
                    sets->profileData->changedThisRun = true;
                self->buildHierarchy();
                // The path is given from the inside out, as pathOf would give it. Walking it
                // expands the list, so the new set's row is visible for the next line.
                self->walkPath({sets.get(), sets->profileData});
                self->reselectObjectInTree(set.get());
            }
            guard->deleteLater();
        });
        return;
    }
    if (node->kind == Kind::Question) {
        // Taken before the sheet opens, as objects rather than nodes, so it still holds after a
        // rebuild.
        const auto path = pathOf(node);
        addAnswerToQuestionObject(
            std::static_pointer_cast<ImportProfileQuestion>(node->object),
            [this, path](const ImportProfileAnswerPtr& answer) { showAddedAnswer(path, answer); });
    }
}

void ImportProfileMaintenanceController::showAddedAnswer(const std::vector<const void*>& path,
                                                         const ImportProfileAnswerPtr& answer)
{
    if (!answer)
        return;
    // Walked twice. The first walk puts the selection into the right profile for
    // setChangesPending; the second is needed because the rebuild has replaced the rows.
    walkPath(path);
    setChangesPending(true);
    buildHierarchy();
    walkPath(path);
    reselectObjectInTree(answer.get());
    fullyExpandSelectedItem();
}

void ImportProfileMaintenanceController::onDelete()
{
    ImportProfileTreeNode* node = selectedNode();
    // The root has no parent and cannot be deleted. Profiles pass this check but match no branch
    // below, so nothing happens to them either.
    if (!node || !node->parent || isReadOnly(node))
        return;
    if (node->kind == Kind::TagSet) {
        // The list is held by its own pointer and the change is marked before the rebuild, because
        // `node` is gone afterwards.
        auto sets = std::static_pointer_cast<ImportProfileTagSets>(node->parent->object);
        markChanged(node);
        sets->removeTagSet(static_cast<const ImportProfileTagSet*>(node->identity()));
        buildHierarchy();
        walkPath({sets.get(), sets->profileData});
    } else if (node->kind == Kind::Answer) {
        auto question = std::static_pointer_cast<ImportProfileQuestion>(node->parent->object);
        // Taken from the question above the answer, so that the selection has somewhere to return
        // to once the answer is removed.
        const auto path = pathOf(node->parent);
        question->removeAnswer(static_cast<const ImportProfileAnswer*>(node->identity()));
        markChanged(node);
        // buildHierarchy starts from this node when it is set. Clearing it makes it fall back to
        // the question and not look for the removed answer.
        m_answer1Node = nullptr;
        buildHierarchy();
        walkPath(path);
    }
}

void ImportProfileMaintenanceController::onAddOrDeleteAnswer1(int segment)
{
    if (segment == 0) {
        if (!m_selectedQuestion)
            return;
        const auto path = pathOf(m_questionNode);
        addAnswerToQuestionObject(m_selectedQuestion, [this, path](const ImportProfileAnswerPtr& answer) {
            showAddedAnswer(path, answer);
        });
    } else if (segment == 1) {
        // The message tells the user what is missing; without a selected answer there is nothing
        // to remove.
        if (!m_selectedAnswer1) {
            ask(m_services, tr("Error..."), tr("You need to select an Answer first"), {tr("OK")});
            return;
        }
        const auto path = pathOf(m_questionNode);
        // Names the question's node and so does not depend on which row the tree has selected.
        markChanged(m_questionNode);
        m_selectedQuestion->removeAnswer(m_selectedAnswer1.get());
        m_answer1Node = nullptr;
        buildHierarchy();
        walkPath(path);
    }
}

void ImportProfileMaintenanceController::onAddOrDeleteAnswer2(int segment)
{
    if (!m_selectedAnswer1 || !m_selectedAnswer1->nextQuestion)
        return;
    const auto question = m_selectedAnswer1->nextQuestion;
    if (segment == 0) {
        // No path is needed here: the rebuild returns to the first-level answer, whose details
        // show the second table.
        addAnswerToQuestionObject(question, [this](const ImportProfileAnswerPtr& answer) {
            if (!answer)
                return;
            setChangesPending(true);
            buildHierarchy();
        });
    } else if (segment == 1) {
        if (!m_selectedAnswer2) {
            ask(m_services, tr("Error..."), tr("You need to select an Answer first"), {tr("OK")});
            return;
        }
        question->removeAnswer(m_selectedAnswer2.get());
        // buildHierarchy itself resets only the question and the first-level answer, so the
        // pointer to the removed one is dropped here.
        m_selectedAnswer2.reset();
        setChangesPending(true);
        buildHierarchy();
    }
}

void ImportProfileMaintenanceController::moveAnswer1(int source, int target)
{
    if (!m_selectedQuestion)
        return;
    // Reordering changes the profile's own list. The rebuild then brings the tree and the table
    // back into one order, which the lookup by row number depends on.
    moveRow(m_selectedQuestion->answers, source, target);
    setChangesPending(true);
    buildHierarchy();
}

void ImportProfileMaintenanceController::moveAnswer2(int source, int target)
{
    if (!m_selectedAnswer1 || !m_selectedAnswer1->nextQuestion)
        return;
    // The list moved is that of the next question below the current answer; the rebuild refills
    // both tables.
    moveRow(m_selectedAnswer1->nextQuestion->answers, source, target);
    setChangesPending(true);
    buildHierarchy();
}

void ImportProfileMaintenanceController::moveDestinationTag(int source, int target)
{
    const ImportProfileDestinationPtr destination = tagDestination(false);
    if (!destination)
        return;
    moveRow(destination->tags, source, target);
    // Only the tag table is refilled. It must be, since a row's number is the tag's index when the
    // user deletes or drags next.
    reloadTagTable(false);
    setChangesPending(true);
}

} // namespace VelLox::App

namespace VelLox::App {

// ---- Destination tags and folder choosers -------------------------------------------------------------

Gui::TemplateMaintenancePopupController* ImportProfileMaintenanceController::tagPicker() const
{
    // Null until a tag has been added for the first time, because addOrDeleteTag creates the
    // picker on demand.
    return m_setablePopup.data();
}

ImportProfileDestinationPtr ImportProfileMaintenanceController::tagDestination(bool start) const
{
    // `start` picks between the two owners of tags: the selected profile's start destination, or
    // the destination of the current answer. Null when there is none, for example for an answer
    // that leads to another question.
    if (!start)
        return m_selectedAnswer1 ? m_selectedAnswer1->destination : nullptr;
    const ImportProfileDataPtr profile = getParentProfile();
    return profile ? profile->importProfileDestination : nullptr;
}

QString ImportProfileMaintenanceController::lookupTagName(const QString& name) const
{
    // Falls back to the stored name when there is no connection or no tag of exactly that name, so
    // a tag unknown to the server remains visible and can be deleted.
    if (!m_connection)
        return name;
    const Gui::PropertyDefArray tags = m_connection->allMetaTags();
    for (const auto& tag : tags.items())
        if (tag->tagName() == name)
            return tag->displayName();
    return name;
}

void ImportProfileMaintenanceController::reloadTagTable(bool start)
{
    QTableWidget* table = start ? m_detailsDestinationTagsTableView : m_destinationTagsTableView;
    const ImportProfileDestinationPtr destination = tagDestination(start);
    // Emptied before the check, so that tags of the previous answer do not stay on screen when
    // there is no destination.
    table->setRowCount(0);
    if (!destination)
        return;
    table->setRowCount(static_cast<int>(destination->tags.size()));
    // Row i shows tag i; addOrDeleteTag passes the selected row straight on as the index to
    // remove.
    for (std::size_t i = 0; i < destination->tags.size(); ++i) {
        const ImportProfileTag& tag = *destination->tags[i];
        const int row = static_cast<int>(i);
        table->setItem(row, 0, new QTableWidgetItem(lookupTagName(tag.tagName.value_or(QString()))));
        table->setItem(row, 1, new QTableWidgetItem(tag.tagValue.value_or(QString())));
    }
}

void ImportProfileMaintenanceController::walkFileProperties(const QList<Gui::OCPropertyDefPtr>& tags,
                                                            const QString& group, int depth)
{
    // Bounds the recursion should a group contain itself. The first call passes 20, so at most 21
    // levels are walked, from 20 down to 0.
    if (depth < 0)
        return;
    for (const auto& tag : tags) {
        // The full list is scanned at each level for the members of one group. A group that is not
        // editable is skipped together with what lies inside it.
        if (!tag->isInGroup(group) || !tag->isEditable())
            continue;
        if (tag->isGroup())
            walkFileProperties(tags, tag->tagName(), depth - 1);
        else
            m_filePropertyTags.append(tag);
    }
}

void ImportProfileMaintenanceController::onAddOrDeleteTag(int segment)
{
    addOrDeleteTag(false, segment);
}

void ImportProfileMaintenanceController::onAddOrDeleteStartTag(int segment)
{
    addOrDeleteTag(true, segment);
}

void ImportProfileMaintenanceController::addOrDeleteTag(bool start, int segment)
{
    QTableWidget* table = start ? m_detailsDestinationTagsTableView : m_destinationTagsTableView;
    const ImportProfileDestinationPtr destination = tagDestination(start);
    // The buttons send 0 for add and 1 for delete; whatever is not 0 deletes.
    if (segment != 0) {
        const QModelIndexList rows = table->selectionModel()->selectedRows();
        if (rows.isEmpty()) {
            ask(m_services, tr("Error..."), tr("You need to select a TAG first"), {tr("OK")});
            return;
        }
        if (!destination)
            return;
        destination->removeTagAtIndex(static_cast<std::size_t>(rows.first().row()));
        setChangesPending(true);
        reloadTagTable(start);
        return;
    }
    if (!destination)
        return;
    // The picker and its sorted tag list are made at the first use and kept, so later additions
    // offer the tags as they were at that time.
    if (!m_setablePopup) {
        m_setablePopup = Gui::TemplateMaintenancePopupController::create(m_services);
        // Kept for the editor's life and gone with it.
        Gui::TemplateMaintenancePopupController* made = m_setablePopup;
        // The picker is the context of this connection: if it goes first, the connection goes with
        // it and nothing is deleted twice.
        connect(this, &QObject::destroyed, made, [made] { delete made; });
        m_setablePopup->setValidator([](const QString&) { return true; });
        m_setablePopup->setConnection(m_connection);
        m_filePropertyTags.clear();
        m_filePropertyTags.reserve(50);
        if (m_connection) {
            const Gui::PropertyDefArray tags = m_connection->allMetaTags();
            walkFileProperties(tags.items(), QString(), 20);
        }
        // A comparison below zero gives the strict order that sort requires; tags that compare
        // equal are not placed before each other.
        std::sort(m_filePropertyTags.begin(), m_filePropertyTags.end(),
                  [](const auto& a, const auto& b) { return a->compareByName(*b) < 0; });
    }
    // The picker is reused, so the value and title of the previous use have to be replaced.
    m_setablePopup->setStringValue({});
    m_setablePopup->setTitle(start ? tr("Add Tags...") : tr("Add Tag for this Combination..."));
    m_setablePopup->showSetablePropertiesViewForTags(m_filePropertyTags, true);
    QPointer<ImportProfileMaintenanceController> self(this);
    QPointer<Gui::TemplateMaintenancePopupController> picker(m_setablePopup);
    // The destination is not captured but looked up again by addTag when the sheet is accepted.
    // The picker is not deleted here, unlike those made for a single use.
    m_setablePopup->beginSheetModalForWindow(this, [self, picker, start](int response) {
        if (response == 1 && self && picker)
            self->addTag(start, picker->stringValue(), picker->stringValue2());
    });
}

void ImportProfileMaintenanceController::addTag(bool start, const QString& tagName, const QString& value)
{
    const ImportProfileDestinationPtr destination = tagDestination(start);
    if (!destination)
        return;
    // An empty value is stored as absent and not as an empty text, which keeps "no value" distinct
    // in the tag.
    destination->addTag(std::make_shared<ImportProfileTag>(
        tagName, value.isEmpty() ? std::nullopt : std::optional<QString>(value)));
    setChangesPending(true);
    reloadTagTable(start);
}

void ImportProfileMaintenanceController::onSearch()
{
    if (!m_services.fileDialogs)
        return;
    QPointer<ImportProfileMaintenanceController> self(this);
    const auto request = Gui::TemplateMaintenancePopupController::scanFolderRequest(
        QStringLiteral("importProfileFolderPanel"));
    m_services.fileDialogs->runSheet(this, request, [self](const QStringList& paths) {
        // Picking the folder already shown is ignored, so the profile is not marked as changed for
        // nothing.
        if (!self || paths.size() != 1 || paths.front() == self->m_folderField->text())
            return;
        self->m_folderField->setText(paths.front());
        // setText emits no textEdited, so without this call the field would show the new folder
        // while the profile kept the old one.
        self->onProfileFieldEdited(self->m_folderField);
    });
}

void ImportProfileMaintenanceController::onSearchForFolder()
{
    chooseServerFolder(m_destinationFolderField);
}

void ImportProfileMaintenanceController::onSearchForStartFolder()
{
    chooseServerFolder(m_detailsDestinationFolderField);
}

// Shared by the answer's and the start destination's folder field; the field passed in also
// decides which edit handler stores the result.
void ImportProfileMaintenanceController::chooseServerFolder(QLineEdit* field)
{
    auto* picker = Gui::TemplateMaintenancePopupController::create(m_services);
    picker->setConnection(m_connection);
    picker->setTitle(tr("Pick Folder..."));
    picker->setStringValue({});
    picker->showChooseFolderView();
    QPointer<ImportProfileMaintenanceController> self(this);
    QPointer<Gui::TemplateMaintenancePopupController> guard(picker);
    QPointer<QLineEdit> target(field);
    picker->beginSheetModalForWindow(this, [self, guard, target](int response) {
        if (!guard)
            return;
        if (response == 1 && self && target) {
            target->setText(guard->stringValue());
            // As with the local folder, the handler is called by hand after setText. The answer's
            // folder goes to the current answer, the other field to the selected profile.
            if (target == self->m_destinationFolderField)
                self->onDestinationFolderEdited();
            else
                self->onProfileFieldEdited(target);
        }
        guard->deleteLater();
    });
}

} // namespace VelLox::App
