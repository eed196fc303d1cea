/*
 * Runs a window-modal dialog whose input views share one QStackedWidget, and hands back up to
 * three strings. A show operation stores the view number in m_showing, and that number picks the
 * branch in setStringValues and the rules in okEnabled. An edit goes through updateOkButton, which
 * copies the widgets into the m_stringValue members and then decides whether OK is enabled. The
 * caller picks a view and sets the initial string, validator and connection before
 * beginSheetModalForWindow, which prefills some views and opens the dialog. OK and Cancel both end
 * in done(), whose finished signal passes 1 or 0 to the caller's handler.
 */
#include "guilib/tags/TemplateMaintenancePopupController.h"

#include "guilib/bridge/GotoHelpPage.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/tags/NorvikTextField.h"
#include "platform/FileDialogs.h"
#include "platform/Help.h"

#include <QtGui/QStandardItemModel>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

namespace VelLox::Gui {

namespace {

// Serves both as the item shown in the list and as the marker setStringValues compares with to
// report "no template" as an empty string, so both uses must share this constant.
const QString NoTemplate = QStringLiteral("<None>");
const QString FolderNamesHelpPage = QStringLiteral("pgs/topicTemplateFolderNames.html");
constexpr int WindowWidth = 460;
constexpr int WindowHeight = 380;

QLineEdit* lineEdit(QWidget* parent, const QString& name)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    return field;
}

} // namespace

// A QToolButton has no auto-default behaviour, so Enter in a name field still goes to OK. The slot
// is passed as a member pointer and runs on this dialog.
QToolButton*
TemplateMaintenancePopupController::helpButton(QWidget* parent, const QString& name,
                                               void (TemplateMaintenancePopupController::*action)())
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(QStringLiteral("?"));
    button->setToolTip(tr("Help"));
    connect(button, &QToolButton::clicked, this, action);
    return button;
}

// The dialog starts without a parent, so the caller owns it until beginSheetModalForWindow
// attaches it to a window. A caller that is finished earlier deletes it from its handler, as
// onSearchForFolder does.
TemplateMaintenancePopupController*
TemplateMaintenancePopupController::create(const Platform::Services& services)
{
    return new TemplateMaintenancePopupController(services);
}

TemplateMaintenancePopupController::TemplateMaintenancePopupController(const Platform::Services& services)
    : m_services(services)
{
    NorvikLog(3, "init");
    setObjectName(QStringLiteral("TemplateMaintenancePopup"));
    buildWindow();
    NorvikLog(3, "awakeFromNib");
    NorvikLog(3, "windowDidLoad");
}

// The test on m_showingSearch decides ownership: a QStandardItemModel deletes the items it holds,
// so freeing rows here that are still in the model would delete them twice.
TemplateMaintenancePopupController::~TemplateMaintenancePopupController()
{
    // While a search shows copies, the full tag tree is out of the model and ours to delete.
    if (m_showingSearch)
        qDeleteAll(m_contentTagsArray);
}

// Works on a plain snapshot with no widget access. Rules for single views replace or narrow the
// general one, a search can lift a block, and the validator has the last word on the first value.
bool TemplateMaintenancePopupController::okEnabled(const OkState& state, const ValidatorCallback& validator)
{
    // An empty first value blocks OK only when a validator is present; view 5 needs the second
    // value as well.
    bool base = !state.hasValidator || !state.value1.isEmpty();
    if (state.showing == 5)
        base = base && !state.value2.isEmpty();
    // For the three known actions this replaces the general rule, so the answer text itself may be
    // empty here. Action 1 with value1 "" and folder "Invoices" gives base = true, and the
    // validator then judges "".
    if (state.showing == 4) {
        if (state.answerAction == 0)
            base = false;
        else if (state.answerAction == 1)
            base = !state.answerFolder.isEmpty();
        else if (state.answerAction == 2)
            base = !state.answerNextQuestion.isEmpty();
    }
    // A definite result overrides the general rule in both directions, so Acceptable permits an
    // empty first value as far as this step goes.
    if (state.showing == 8 && state.valueCheck != OkState::ValueCheck::Base)
        base = state.valueCheck == OkState::ValueCheck::Acceptable;
    bool blocked = !base;
    // View 3 ignores base altogether: it needs the scanned folder plus the one field that belongs
    // to the chosen first action. The profile name is checked only by the validator at the end.
    if (state.showing == 3) {
        blocked = state.importFolder.isEmpty() || (state.firstAction == 1 && state.firstQuestion.isEmpty()) ||
                  (state.firstAction == 2 && state.firstServerFolder.isEmpty());
    }
    // A search can hide all ticked rows and leave the first value empty, which would block OK.
    // Ticks remembered from before lift that block: blocked = true with rememberedTicks = true
    // becomes false.
    if (state.searchHasText)
        blocked = blocked && !state.rememberedTicks;
    return !blocked && validator.isValid(state.value1);
}

// Builds the buttons first, then the views, then the connections between them. updateOkButton
// reads fields of views 3 and 4 whatever view is shown, so it must not run before the views exist.
void TemplateMaintenancePopupController::buildWindow()
{
    setWindowModality(Qt::WindowModal);
    resize(WindowWidth, WindowHeight);
    m_searchField = lineEdit(this, QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(tr("Search"));
    m_searchField->setClearButtonEnabled(true);
    m_contentAreaView = new QWidget(this);
    m_contentAreaView->setObjectName(QStringLiteral("contentAreaView"));
    m_customView = new QStackedWidget(m_contentAreaView);
    m_customView->setObjectName(QStringLiteral("customView"));
    auto* content = new QVBoxLayout(m_contentAreaView);
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(m_searchField);
    content->addWidget(m_customView, 1);

    m_okButton = new QPushButton(tr("OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("shortCancelButton"));
    // Push buttons in a QDialog are auto-default and take Enter when focused. Turning that off
    // here and on Add Value leaves Enter to OK.
    m_cancelButton->setAutoDefault(false);
    m_addButton = new QPushButton(tr("Add Value..."), this);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setAutoDefault(false);
    m_addButton->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_addButton);
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_contentAreaView, 1);
    layout->addLayout(buttons);

    m_templateView = buildTemplateView();
    m_folderView = buildFolderView();
    m_importProfileView = buildImportProfileView();
    m_importProfileAnswerView = buildImportProfileAnswerView();
    m_fileView = buildFileView();
    m_setablePropertiesView = buildSetablePropertiesView();
    m_treeviewView = buildTreeviewView();
    // The views are created without a parent, and addWidget gives them their owner. setCustomView
    // selects by widget pointer, so this order need not match the numbers in m_showing.
    for (QWidget* view : {m_templateView, m_folderView, m_importProfileView, m_importProfileAnswerView,
                          m_fileView, m_setablePropertiesView, m_treeviewView})
        m_customView->addWidget(view);
    // The views join the focus chain after the buttons made before them; Tab goes from the search field
    // through the shown view to the buttons, in the order they stand.
    setTabOrder(m_treeviewOutlineView, m_addButton);
    setTabOrder(m_addButton, m_cancelButton);
    setTabOrder(m_cancelButton, m_okButton);
    m_searchField->hide();

    connect(m_okButton, &QPushButton::clicked, this, &TemplateMaintenancePopupController::onOk);
    connect(m_cancelButton, &QPushButton::clicked, this, &TemplateMaintenancePopupController::onCancel);
    connect(m_addButton, &QPushButton::clicked, this, &TemplateMaintenancePopupController::onAdd);
    // onSearch comes first so that OK is judged on the tree as the search has left it.
    connect(m_searchField, &QLineEdit::textChanged, this, [this] {
        onSearch();
        updateOkButton();
    });
    // Both endings arrive here through done(). The handler is moved out before it is called, so it
    // runs at most once per run, and a handler that begins the dialog again does not have its new
    // handler wiped afterwards.
    connect(this, &QDialog::finished, this, [this](int code) {
        m_running = false;
        if (auto handler = std::exchange(m_completionHandler, nullptr))
            handler(code);
    });
}

QWidget* TemplateMaintenancePopupController::buildTemplateView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("templateView"));
    m_templateNameField = lineEdit(view, QStringLiteral("templateNameField"));
    m_templatesLOV = new QComboBox(view);
    m_templatesLOV->setObjectName(QStringLiteral("templatesLOV"));
    m_templatesLOV->addItem(NoTemplate);
    m_templatesLOV->setEnabled(false);
    auto* layout = new QFormLayout(view);
    layout->addRow(tr("Template name:"), m_templateNameField);
    layout->addRow(tr("Copy from:"), m_templatesLOV);
    connect(m_templateNameField, &QLineEdit::textChanged, this, [this] {
        NorvikLog(3, "controlTextDidChange");
        updateOkButton();
    });
    // Connected after the first item is added. Adding to an empty combo box moves its index from
    // -1 to 0 and emits this signal, and updateOkButton would then use controls of view 3 that are
    // still null.
    connect(m_templatesLOV, &QComboBox::currentIndexChanged, this,
            &TemplateMaintenancePopupController::onChangeValue);
    return view;
}

// The field is left empty here, because beginSheetModalForWindow writes the initial string into
// it.
QWidget* TemplateMaintenancePopupController::buildFolderView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("folderView"));
    m_folderNameField = lineEdit(view, QStringLiteral("folderNameField"));
    QToolButton* help = helpButton(view, QStringLiteral("folderHelpButton"),
                                   &TemplateMaintenancePopupController::onFolderHelp);
    auto* row = new QHBoxLayout;
    row->addWidget(m_folderNameField, 1);
    row->addWidget(help);
    auto* layout = new QFormLayout(view);
    layout->addRow(tr("Folder name:"), row);
    connect(m_folderNameField, &QLineEdit::textChanged, this, [this] {
        NorvikLog(3, "controlTextDidChange");
        updateOkButton();
    });
    return view;
}

QWidget* TemplateMaintenancePopupController::buildImportProfileView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("importProfileView"));
    m_newImportProfileNameField = lineEdit(view, QStringLiteral("newImportProfileNameField"));
    m_newImportProfileFolderField = lineEdit(view, QStringLiteral("newImportProfileFolderField"));
    auto* chooseFolder = new QPushButton(tr("Choose..."), view);
    chooseFolder->setObjectName(QStringLiteral("newImportProfileSearchButton"));
    chooseFolder->setAutoDefault(false);
    m_newImportProfileFirstAction = new QButtonGroup(view);
    auto* ask = new QRadioButton(tr("Ask a question"), view);
    ask->setObjectName(QStringLiteral("firstActionQuestion"));
    auto* go = new QRadioButton(tr("Go to a folder"), view);
    go->setObjectName(QStringLiteral("firstActionFolder"));
    // The ids 1 and 2 are the action numbers that okEnabled, setStringValues and
    // onChangeFirstAction compare with checkedId(), so all of them must change together.
    m_newImportProfileFirstAction->addButton(ask, 1);
    m_newImportProfileFirstAction->addButton(go, 2);
    ask->setChecked(true);
    m_newImportProfileQuestionBox = new QGroupBox(tr("First question"), view);
    m_newImportProfileQuestionBox->setObjectName(QStringLiteral("newImportProfileQuestionBox"));
    m_newImportFirstQuestionField =
        lineEdit(m_newImportProfileQuestionBox, QStringLiteral("newImportFirstQuestionField"));
    (new QVBoxLayout(m_newImportProfileQuestionBox))->addWidget(m_newImportFirstQuestionField);
    m_newImportProfileVLFolderBox = new QGroupBox(tr("Server folder"), view);
    m_newImportProfileVLFolderBox->setObjectName(QStringLiteral("newImportProfileVLFolderBox"));
    m_newImportFirstVLFolderField =
        lineEdit(m_newImportProfileVLFolderBox, QStringLiteral("newImportFirstVLFolderField"));
    auto* pickFolder = new QPushButton(tr("Pick..."), m_newImportProfileVLFolderBox);
    pickFolder->setObjectName(QStringLiteral("newImportPickFolderButton"));
    pickFolder->setAutoDefault(false);
    auto* folderRow = new QHBoxLayout(m_newImportProfileVLFolderBox);
    folderRow->addWidget(m_newImportFirstVLFolderField, 1);
    folderRow->addWidget(pickFolder);
    // Matches "Ask a question" being checked above. Checking a button from code does not emit
    // idClicked, so the starting state of the two boxes has to be set by hand.
    m_newImportProfileVLFolderBox->hide();

    auto* localRow = new QHBoxLayout;
    localRow->addWidget(m_newImportProfileFolderField, 1);
    localRow->addWidget(chooseFolder);
    auto* actions = new QHBoxLayout;
    actions->addWidget(ask);
    actions->addWidget(go);
    actions->addStretch(1);
    auto* form = new QFormLayout;
    form->addRow(tr("Profile name:"), m_newImportProfileNameField);
    form->addRow(tr("Scanned folder:"), localRow);
    form->addRow(tr("First action:"), actions);
    auto* layout = new QVBoxLayout(view);
    layout->addLayout(form);
    layout->addWidget(m_newImportProfileQuestionBox);
    layout->addWidget(m_newImportProfileVLFolderBox);
    layout->addStretch(1);

    // textChanged also fires for setText, so a folder filled in by a picker refreshes OK just as
    // typing does.
    for (QLineEdit* field : {m_newImportProfileNameField, m_newImportProfileFolderField,
                             m_newImportFirstQuestionField, m_newImportFirstVLFolderField})
        connect(field, &QLineEdit::textChanged, this, &TemplateMaintenancePopupController::onChangeValue);
    // idClicked reports user clicks only. Code that checks a radio button itself must call
    // onChangeFirstAction to swap the boxes.
    connect(m_newImportProfileFirstAction, &QButtonGroup::idClicked, this,
            &TemplateMaintenancePopupController::onChangeFirstAction);
    connect(chooseFolder, &QPushButton::clicked, this,
            &TemplateMaintenancePopupController::onNewImportProfileSearch);
    connect(pickFolder, &QPushButton::clicked, this,
            [this] { onSearchForFolder(m_newImportFirstVLFolderField); });
    return view;
}

QWidget* TemplateMaintenancePopupController::buildImportProfileAnswerView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("importProfileAnswerView"));
    m_importProfileAnswerField = lineEdit(view, QStringLiteral("importProfileAnswerField"));
    m_importProfileAnswerActionButton = new QComboBox(view);
    m_importProfileAnswerActionButton->setObjectName(QStringLiteral("importProfileAnswerActionButton"));
    // The action number travels as item data and is read with currentData(), so the items can be
    // moved without changing their meaning. This first item becomes current with action 0, which
    // okEnabled refuses, so the user has to make a choice.
    m_importProfileAnswerActionButton->addItem(tr("Choose what follows..."), 0);
    m_importProfileAnswerActionButton->addItem(tr("File into a server folder"), 1);
    m_importProfileAnswerActionButton->addItem(tr("Ask a further question"), 2);
    m_importProfileAnswerLocationBox = new QGroupBox(tr("Server folder"), view);
    m_importProfileAnswerLocationBox->setObjectName(QStringLiteral("importProfileAnswerLocationBox"));
    m_importProfileFolderField =
        lineEdit(m_importProfileAnswerLocationBox, QStringLiteral("importProfileFolderField"));
    auto* pickFolder = new QPushButton(tr("Pick..."), m_importProfileAnswerLocationBox);
    pickFolder->setObjectName(QStringLiteral("importProfilePickFolderButton"));
    pickFolder->setAutoDefault(false);
    auto* folderRow = new QHBoxLayout(m_importProfileAnswerLocationBox);
    folderRow->addWidget(m_importProfileFolderField, 1);
    folderRow->addWidget(pickFolder);
    m_importProfileAnswerNextQuestionBox = new QGroupBox(tr("Next question"), view);
    m_importProfileAnswerNextQuestionBox->setObjectName(QStringLiteral("importProfileAnswerNextQuestionBox"));
    m_importProfileNextQuestionField =
        lineEdit(m_importProfileAnswerNextQuestionBox, QStringLiteral("importProfileNextQuestionField"));
    (new QVBoxLayout(m_importProfileAnswerNextQuestionBox))->addWidget(m_importProfileNextQuestionField);
    // Both boxes start hidden because action 0 needs neither.
    m_importProfileAnswerLocationBox->hide();
    m_importProfileAnswerNextQuestionBox->hide();
    auto* form = new QFormLayout;
    form->addRow(tr("Answer:"), m_importProfileAnswerField);
    form->addRow(tr("Then:"), m_importProfileAnswerActionButton);
    auto* layout = new QVBoxLayout(view);
    layout->addLayout(form);
    layout->addWidget(m_importProfileAnswerLocationBox);
    layout->addWidget(m_importProfileAnswerNextQuestionBox);
    layout->addStretch(1);
    for (QLineEdit* field :
         {m_importProfileAnswerField, m_importProfileFolderField, m_importProfileNextQuestionField})
        connect(field, &QLineEdit::textChanged, this, &TemplateMaintenancePopupController::onChangeValue);
    connect(m_importProfileAnswerActionButton, &QComboBox::currentIndexChanged, this,
            &TemplateMaintenancePopupController::onChangeAfterAnswer);
    connect(pickFolder, &QPushButton::clicked, this,
            [this] { onSearchForFolder(m_importProfileFolderField); });
    return view;
}

// The client is held in a QPointer: it is not owned, and the member turns null if the client is
// destroyed.
void TemplateMaintenancePopupController::setConnection(GuiDavClient* connection)
{
    m_connection = connection;
}

// Does not refresh OK by itself; the next updateOkButton picks the validator up, at the latest in
// beginSheetModalForWindow. Having one also makes okEnabled refuse an empty first value in views
// such as 1 and 2.
void TemplateMaintenancePopupController::setValidator(ValidatorCallback::Validator validator)
{
    m_validator.setValidator(std::move(validator));
}

// Only stores the text. View 2 copies it into its field when the dialog begins, while views 1, 3
// and 4 overwrite it with their own field at the first updateOkButton.
void TemplateMaintenancePopupController::setStringValue(const QString& text)
{
    m_stringValue1 = text;
}

void TemplateMaintenancePopupController::setTitle(const QString& title)
{
    setWindowTitle(title);
}

// clear() removes the "<None>" item too, so it is put back first and becomes current. Names "A"
// and "B" give three items in an enabled list; an empty list leaves "<None>" alone and disabled.
void TemplateMaintenancePopupController::setPreExistingTemplates(const QStringList& names)
{
    m_templatesLOV->clear();
    m_templatesLOV->addItem(NoTemplate);
    m_templatesLOV->addItems(names);
    m_templatesLOV->setEnabled(!names.isEmpty());
}

// Reads the field directly, whereas stringValue() returns the copy made by the last
// setStringValues.
QString TemplateMaintenancePopupController::templateName() const
{
    return m_templateNameField->text();
}

// The view must be one that buildWindow added to the stack. Hiding the search field also makes
// updateOkButton ignore any text left in it.
void TemplateMaintenancePopupController::setCustomView(QWidget* view, bool withSearch)
{
    m_customView->setCurrentWidget(view);
    m_searchField->setVisible(withSearch);
}

void TemplateMaintenancePopupController::showTemplateView()
{
    // Set before clear(), whose textChanged signal can run setStringValues, which must already
    // take the branch for view 1.
    m_showing = 1;
    m_templateNameField->clear();
    setCustomView(m_templateView, false);
}

void TemplateMaintenancePopupController::showFolderView()
{
    m_showing = 2;
    setCustomView(m_folderView, false);
}

void TemplateMaintenancePopupController::showNewImportProfileView()
{
    m_showing = 3;
    setCustomView(m_importProfileView, false);
}

void TemplateMaintenancePopupController::showImportProfileAnswerView()
{
    m_showing = 4;
    // Brings the button back after an earlier showImportProfileAnswerWithoutCancelView on the same
    // dialog.
    m_cancelButton->show();
    setCustomView(m_importProfileAnswerView, false);
}

// The button is hidden after the shared call, which would otherwise show it again. Its hidden
// state is also what makes reject() do nothing.
void TemplateMaintenancePopupController::showImportProfileAnswerWithoutCancelView()
{
    showImportProfileAnswerView();
    m_cancelButton->hide();
}

// Returns at once, and the result arrives later through the handler. The view must be chosen
// beforehand, since m_showing decides here whether the folder name is filled in or the server
// browser prepared.
void TemplateMaintenancePopupController::beginSheetModalForWindow(QWidget* window, CompletionHandler handler)
{
    NorvikLog(3, "TemplateMaintenancePopupController::beginSheetModalForWindow");
    if (m_showing == 2)
        m_folderNameField->setText(m_stringValue1);
    else if (m_showing >= 5 && m_showing <= 7)
        prepareBrowser();
    m_completionHandler = std::move(handler);
    m_running = true;
    // Any widget inside the window will do, as window() finds its top level. Qt::Dialog must be
    // passed because setParent resets the window flags, and without it the dialog would be
    // embedded as a child. The parent now owns the dialog; with a null window it stays unowned.
    if (window)
        setParent(window->window(), Qt::Dialog);
    // Needed on a second run as well, since onOk leaves the button disabled.
    updateOkButton();
    open();
}

// Ignores calls before the dialog has begun, after it has ended, or while OK is disabled. The
// values are read once more before done(1), because the handler reads them during that call.
void TemplateMaintenancePopupController::onOk()
{
    NorvikLog(3, "onOK");
    if (!m_running || !m_okButton->isEnabled())
        return;
    setStringValues();
    m_okButton->setEnabled(false);
    done(1);
}

// The string members keep what the last edit put there, so a handler must check the response
// before using them.
void TemplateMaintenancePopupController::onCancel()
{
    NorvikLog(3, "onCancel...{}", QStringLiteral("%1 %2 %3 %4").arg(x()).arg(y()).arg(width()).arg(height()));
    if (m_running)
        done(0);
}

// QDialog sends Escape and closing the window here. isHidden() tells whether the button was hidden
// explicitly, regardless of whether the dialog itself is on screen.
void TemplateMaintenancePopupController::reject()
{
    // Without its Cancel button the answer view can only end with OK.
    if (!m_cancelButton->isHidden())
        onCancel();
}

// Runs on every refresh as well as on OK, so the string members follow the widgets while the user
// types. With no view chosen, the values stay as they are.
void TemplateMaintenancePopupController::setStringValues()
{
    switch (m_showing) {
    case 1:
        m_stringValue1 = m_templateNameField->text();
        m_stringValue2 =
            m_templatesLOV->currentText() == NoTemplate ? QString() : m_templatesLOV->currentText();
        break;
    case 2:
        m_stringValue1 = m_folderNameField->text();
        break;
    // The third value carries its kind as a prefix: "Go to a folder" with "/Inbox" gives
    // "L:/Inbox", and a question "Which year?" gives "Q:Which year?".
    case 3: {
        m_stringValue1 = m_newImportProfileNameField->text();
        m_stringValue2 = m_newImportProfileFolderField->text();
        const int action = m_newImportProfileFirstAction->checkedId();
        if (action == 1)
            m_stringValue3 = QStringLiteral("Q:") + m_newImportFirstQuestionField->text();
        else if (action == 2)
            m_stringValue3 = QStringLiteral("L:") + m_newImportFirstVLFolderField->text();
        break;
    }
    // Here the kind and the text are kept apart: folder "/Inbox" gives "L" and "/Inbox" with no
    // prefix. Action 0 leaves both values unchanged, and OK cannot deliver them because okEnabled
    // refuses that action.
    case 4: {
        m_stringValue1 = m_importProfileAnswerField->text();
        const int action = m_importProfileAnswerActionButton->currentData().toInt();
        if (action == 1) {
            m_stringValue2 = QStringLiteral("L");
            m_stringValue3 = m_importProfileFolderField->text();
        } else if (action == 2) {
            m_stringValue2 = QStringLiteral("Q");
            m_stringValue3 = m_importProfileNextQuestionField->text();
        }
        // This branch changes widgets too, so calling setStringValues in view 4 also updates which
        // box is visible.
        m_importProfileAnswerLocationBox->setVisible(action == 1);
        m_importProfileAnswerNextQuestionBox->setVisible(action == 2);
        break;
    }
    case 5:
    case 6:
    case 7:
        setBrowserStringValues();
        break;
    case 8:
        setValueStringValues();
        break;
    case 9:
        setTreeStringValues();
        break;
    default:
        break;
    }
}

void TemplateMaintenancePopupController::updateOkButton()
{
    // Must come first, because the snapshot below copies the string members it fills.
    setStringValues();
    OkState state;
    state.showing = m_showing;
    state.hasValidator = m_validator.hasValidator();
    state.value1 = m_stringValue1;
    state.value2 = m_stringValue2;
    // The fields of views 3 and 4 are read whichever view is shown; okEnabled uses them only when
    // the view number matches.
    state.firstAction = m_newImportProfileFirstAction->checkedId();
    state.importFolder = m_newImportProfileFolderField->text();
    state.firstQuestion = m_newImportFirstQuestionField->text();
    state.firstServerFolder = m_newImportFirstVLFolderField->text();
    state.answerAction = m_importProfileAnswerActionButton->currentData().toInt();
    state.answerFolder = m_importProfileFolderField->text();
    state.answerNextQuestion = m_importProfileNextQuestionField->text();
    // The argument repeats the general rule at the start of okEnabled, and the check runs for view
    // 8 alone.
    if (m_showing == 8)
        state.valueCheck = valueCheck(!state.hasValidator || !state.value1.isEmpty());
    // isHidden() rather than isVisible(), because this also runs before open(), when no child of
    // the dialog is visible yet.
    state.searchHasText = !m_searchField->isHidden() && !m_searchField->text().isEmpty();
    state.rememberedTicks = m_valuesWithoutSearch && !m_valuesWithoutSearch->isEmpty();
    m_okButton->setEnabled(okEnabled(state, m_validator));
}

// Text in the box being hidden is kept and returns when the user switches back. Only the field of
// the chosen action counts for OK and goes into the third value.
void TemplateMaintenancePopupController::onChangeFirstAction()
{
    const int action = m_newImportProfileFirstAction->checkedId();
    m_newImportProfileQuestionBox->setVisible(action == 1);
    m_newImportProfileVLFolderBox->setVisible(action == 2);
    updateOkButton();
}

Platform::FileDialogRequest TemplateMaintenancePopupController::scanFolderRequest(const QString& objectName)
{
    Platform::FileDialogRequest request;
    request.kind = Platform::FileDialogRequest::Kind::OpenFolder;
    request.title = tr("Folder holding scanned documents...");
    request.acceptLabel = tr("Choose");
    request.objectName = objectName;
    return request;
}

// Without a file dialog service the button does nothing.
void TemplateMaintenancePopupController::onNewImportProfileSearch()
{
    if (!m_services.fileDialogs)
        return;
    // The callback may run after this dialog is gone, so it holds a guarded pointer and checks it
    // first. Unless exactly one path comes back, the field keeps its text.
    QPointer<TemplateMaintenancePopupController> self(this);
    m_services.fileDialogs->runSheet(this, scanFolderRequest(QStringLiteral("newImportProfileFolderPanel")),
                                     [self](const QStringList& paths) {
                                         if (!self || paths.size() != 1)
                                             return;
                                         self->m_newImportProfileFolderField->setText(paths.first());
                                         self->updateOkButton();
                                     });
}

void TemplateMaintenancePopupController::onChangeAfterAnswer()
{
    const int action = m_importProfileAnswerActionButton->currentData().toInt();
    m_importProfileAnswerLocationBox->setVisible(action == 1);
    m_importProfileAnswerNextQuestionBox->setVisible(action == 2);
    updateOkButton();
}

// Opens a second instance of this class as a server folder chooser and copies its result into the
// given field. The connection is set before the picker begins, because that is when views 5 to 7
// prepare their browser.
void TemplateMaintenancePopupController::onSearchForFolder(QLineEdit* field)
{
    TemplateMaintenancePopupController* picker = create(m_services);
    picker->showChooseFolderView();
    picker->setTitle(tr("Pick Folder..."));
    picker->setStringValue(QString());
    picker->setConnection(m_connection);
    // Both the dialog and the field are guarded, so a late answer is dropped if either has been
    // destroyed.
    QPointer<TemplateMaintenancePopupController> self(this);
    QPointer<QLineEdit> target(field);
    // A sheet over this sheet.
    picker->beginSheetModalForWindow(this, [self, target, picker](int response) {
        if (response == 1 && self && target) {
            target->setText(picker->stringValue());
            NorvikLog(3, "controlTextDidChange");
            self->updateOkButton();
        }
        // The handler runs inside the picker's own finished signal, so deletion must wait for the
        // event loop; a direct delete would destroy the object while it is still emitting. This
        // runs for both OK and Cancel.
        picker->deleteLater();
    });
}

void TemplateMaintenancePopupController::onFileHelp()
{
    GotoHelpPage::withPath(m_services, FolderNamesHelpPage, QString());
}

// The folder button has its own slot but opens the same page as onFileHelp.
void TemplateMaintenancePopupController::onFolderHelp()
{
    onFileHelp();
}

} // namespace VelLox::Gui
