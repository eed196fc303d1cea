/*
 * Builds the controls of the e-mail import window and lays them out, without connecting a signal
 * itself. buildEmailImportWindow() sets a navigator beside a stack of panels, with a button row
 * below, and makes most panels through the helper Form: construct it, add fields and buttons, then
 * call finish(). Panels are later found through hashes from page name to stack index, controls
 * through their object names, and a few widgets through the pointers in EmailImportManagerWidgets.
 * Qt parents own the widgets, so a Form is only a short-lived builder and may go out of scope once
 * its page is finished.
 */
#include "app/mailimport/EmailImportManagerWindow.h"

#include "app/mailimport/EmailImportManager.h"
#include "guilib/widgets/TypedDates.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace VelLox::App {

namespace {

// A form of named fields, one row each.
class Form
{
public:
    // Creates the page, adds it to the stack at once and records its index under the identifier,
    // which also becomes the page's object name. The index stays right only as long as no page is
    // removed or inserted before it. The stack then owns the page, so nothing is deleted when the
    // Form ends.
    Form(QStackedWidget* stack, QHash<QString, int>& tabs, const QString& identifier)
    {
        m_page = new QWidget(stack);
        m_page->setObjectName(identifier);
        auto* outer = new QVBoxLayout(m_page);
        m_form = new QFormLayout;
        // The default growth policy depends on the platform style, and some styles leave fields at
        // their size hint. Set here so that the fields widen with the panel everywhere.
        m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        outer->addLayout(m_form);
        // Not yet part of the page's layout: finish() attaches it. The leading stretch pushes the
        // buttons to the right edge, in the order of the button() calls.
        m_buttons = new QHBoxLayout;
        m_buttons->addStretch();
        m_bottom = outer;
        tabs.insert(identifier, stack->addWidget(m_page));
    }

    // A secret field only shows its text masked; the text itself stays readable through the
    // widget.
    QLineEdit* text(const char* name, const QString& label, bool secret = false)
    {
        auto* field = new QLineEdit(m_page);
        field->setObjectName(QLatin1String(name));
        if (secret)
            field->setEchoMode(QLineEdit::Password);
        m_form->addRow(label, field);
        return field;
    }
    TitledPopup* popup(const char* name, const QString& label, const QStringList& items = {})
    {
        auto* popup = new TitledPopup(m_page);
        popup->setObjectName(QLatin1String(name));
        popup->addItems(items);
        m_form->addRow(label, popup);
        return popup;
    }
    // The caption belongs to the box, so the row's own label stays empty and the box lines up with
    // the fields of the other rows.
    QCheckBox* check(const char* name, const QString& label)
    {
        auto* box = new QCheckBox(label, m_page);
        box->setObjectName(QLatin1String(name));
        m_form->addRow(QString(), box);
        return box;
    }
    // Starts at today's date, so a date left untouched reads as the day the window was built.
    QDateEdit* date(const char* name, const QString& label)
    {
        auto* date = new QDateEdit(QDate::currentDate(), m_page);
        date->setObjectName(QLatin1String(name));
        date->setCalendarPopup(true);
        Gui::takeTypedDates(date);
        m_form->addRow(label, date);
        return date;
    }
    // A text line without content at first, for messages filled in later. It wraps, so a long
    // message makes the panel taller instead of wider.
    QLabel* note(const char* name, const QString& label = {})
    {
        auto* note = new QLabel(m_page);
        note->setObjectName(QLatin1String(name));
        note->setWordWrap(true);
        m_form->addRow(label, note);
        return note;
    }
    // A read-only table with no rows, selected by whole rows. It goes below the form rows rather
    // than among them, and takes the spare height. Two tables on a page are stacked in call order
    // with equal stretch. Call it before finish(), or the table would land below the buttons.
    QTableWidget* table(const char* name, const QStringList& headers)
    {
        auto* table = new QTableWidget(0, int(headers.size()), m_page);
        table->setObjectName(QLatin1String(name));
        table->setHorizontalHeaderLabels(headers);
        table->horizontalHeader()->setStretchLastSection(true);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->verticalHeader()->hide();
        m_bottom->addWidget(table, 1);
        return table;
    }
    // The page is given as parent here because the button row has no widget of its own until
    // finish() attaches it.
    QPushButton* button(const char* name, const QString& title)
    {
        auto* button = new QPushButton(title, m_page);
        button->setObjectName(QLatin1String(name));
        m_buttons->addWidget(button);
        return button;
    }
    // The panel's way back out of an add, named after the panel.
    void cancelAdd(EmailImportManagerWidgets& widgets)
    {
        // The page "addtemplate" gets a button named "addtemplateCancelButton". The temporary byte
        // array lives until the whole expression is done, and button() has turned the name into a
        // QString by then, so the pointer does not outlive its data. The button is also listed in
        // addPanelCancels, so one loop can reach these buttons without knowing their names.
        widgets.addPanelCancels << button((m_page->objectName() + QStringLiteral("CancelButton")).toLatin1().constData(),
                                          QObject::tr("Cancel"));
    }
    // Closes the page by putting the button row at its foot, and must come last, once per Form.
    // The stretch keeps the fields at the top and the buttons at the bottom. Pass false where a
    // table already takes the spare height, or where the page should stay as low as its fields.
    void finish(bool stretch = true)
    {
        if (stretch)
            m_bottom->addStretch();
        m_bottom->addLayout(m_buttons);
    }

private:
    QWidget* m_page;
    QFormLayout* m_form;
    QHBoxLayout* m_buttons;
    QVBoxLayout* m_bottom;
};

// These lists are built during static initialisation, before a translator can be installed, so
// tr() would gain nothing here and the items stay in English. Where the first item is "Please
// select...", index 0 means no choice and the real values start at 1.
const QStringList s_types = {QStringLiteral("Please select..."), QStringLiteral("IMAP"), QStringLiteral("POP")};
const QStringList s_security = {QStringLiteral("Please select..."), QStringLiteral("None"), QStringLiteral("SSL"),
                                QStringLiteral("TLS")};
const QStringList s_ports = {QStringLiteral("Please select..."), QStringLiteral("110"), QStringLiteral("143"),
                             QStringLiteral("993"), QStringLiteral("995")};
// Unlike the lists above, index 0 is a real choice here: "None" stands for signing in without
// OAuth.
const QStringList s_oauth = {QStringLiteral("None"), QStringLiteral("Microsoft"), QStringLiteral("Google")};
const QStringList s_dedupes = {QStringLiteral("(System Default)"), QStringLiteral("Cross Folders"),
                               QStringLiteral("Same Folder Only")};
// Index 0 is the whole week; the days follow from Sunday at 1 to Saturday at 7. The
// "addscheduledetails" panel relies on this order for both of its day popups.
const QStringList s_days = {QStringLiteral("Daily"),    QStringLiteral("Sunday"),   QStringLiteral("Monday"),
                            QStringLiteral("Tuesday"),  QStringLiteral("Wednesday"), QStringLiteral("Thursday"),
                            QStringLiteral("Friday"),   QStringLiteral("Saturday")};

// The 24 entries are in order of the day, so an index equals the hour on a 24-hour clock:
// "Midnight" is 0, "11 am" is 11, "Noon" is 12 and "3 pm" is 12 + 3 = 15. An entry added or moved
// would break that match.
QStringList hours()
{
    QStringList out = {QStringLiteral("Midnight")};
    for (int h = 1; h < 12; ++h)
        out << QStringLiteral("%1 am").arg(h);
    out << QStringLiteral("Noon");
    for (int h = 1; h < 12; ++h)
        out << QStringLiteral("%1 pm").arg(h);
    return out;
}

// The connection fields an account, a template and the add panels share.
void connectionFields(Form& form, const char* prefix, bool password)
{
    // Each field name is the prefix plus a fixed suffix, so prefix "ea" gives "eaServer" and "aea"
    // gives "aeaServer". The prefixes must differ between panels, since the controls are told
    // apart by these names within one window.
    const QByteArray p(prefix);
    const auto name = [&p](const char* suffix) {
        // Static, because the returned pointer refers to this buffer and a plain local would be
        // gone on return. The next call overwrites it, so use only one result at a time. The calls
        // below keep to that: each name has been copied into an object name before the next one is
        // made.
        static thread_local QByteArray held;
        held = p + suffix;
        return held.constData();
    };
    form.text(name("Server"), QObject::tr("Server:"));
    form.popup(name("TypePopup"), QObject::tr("Type:"), s_types);
    form.popup(name("SecurePopup"), QObject::tr("Security:"), s_security);
    form.popup(name("PortPopup"), QObject::tr("Port:"), s_ports);
    // Given no items here, unlike the popups around it: it is empty until something fills it.
    form.popup(name("SchedulePopup"), QObject::tr("Schedule:"));
    form.note(name("ScheduleDescription"));
    form.popup(name("OauthPopup"), QObject::tr("Sign-in:"), s_oauth);
    form.text(name("ClientID"), QObject::tr("Client ID:"));
    form.text(name("Cert"), QObject::tr("Certificate or key:"), true);
    form.note(name("CertProblem"));
    form.text(name("Cert_xt5"), QObject::tr("Certificate thumbprint:"));
    form.text(name("TennentID"), QObject::tr("Tenant ID:"));
    form.text(name("ServiceAccount"), QObject::tr("Service account:"));
    // Templates describe a server and leave out the user name and password, which belong to the
    // single account.
    if (password) {
        form.text(name("Username"), QObject::tr("User name:"));
        form.text(name("Password"), QObject::tr("Password:"), true);
    }
}

} // namespace

// Expects a window without a layout, since Qt refuses a second one, and a fresh widgets struct:
// the Cancel buttons are appended to its list, so a second call would leave those of the first in
// it.
void buildEmailImportWindow(QWidget* window, EmailImportManagerWidgets& w)
{
    auto* outer = new QVBoxLayout(window);
    // The splitter takes in widgets created with it as parent, in order of creation. The navigator
    // therefore becomes pane 0 and the detail pane becomes pane 1.
    auto* split = new QSplitter(Qt::Horizontal, window);
    split->setObjectName(QStringLiteral("splitView"));
    // Neither pane can be dragged shut, so the navigator cannot vanish by accident.
    split->setChildrenCollapsible(false);
    outer->addWidget(split, 1);

    // Left: the navigator.
    auto* left = new QWidget(split);
    left->setObjectName(QStringLiteral("navigator"));
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    // At least this wide, and as wide as the tables' rows ask: a minimum set on the widget itself would
    // override theirs, and cut the headings.
    leftLayout->addStrut(220);
    w.connectionsTableHeading = new QLabel(QObject::tr("Connections"), left);
    w.connectionsTableHeading->setObjectName(QStringLiteral("connectionsTableHeading"));
    leftLayout->addWidget(w.connectionsTableHeading);
    // An empty host with a layout free of margins: a view added to that layout fills the host to
    // its edges and lines up with the heading above.
    w.connectionsCustomView = new QWidget(left);
    w.connectionsCustomView->setObjectName(QStringLiteral("connectionsCustomView"));
    new QVBoxLayout(w.connectionsCustomView);
    w.connectionsCustomView->layout()->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(w.connectionsCustomView, 3);
    w.mailboxTableHeading = new QLabel(QObject::tr("Mailboxes..."), left);
    w.mailboxTableHeading->setObjectName(QStringLiteral("mailboxTableHeading"));
    leftLayout->addWidget(w.mailboxTableHeading);
    w.mailboxesCustomView = new QWidget(left);
    w.mailboxesCustomView->setObjectName(QStringLiteral("mailboxesCustomView"));
    new QVBoxLayout(w.mailboxesCustomView);
    w.mailboxesCustomView->layout()->setContentsMargins(0, 0, 0, 0);
    // With stretch 3 above and 2 here, spare height is shared about three to two. The minimum
    // keeps some mailbox rows in view when the window is low.
    w.mailboxesCustomView->setMinimumHeight(140);
    leftLayout->addWidget(w.mailboxesCustomView, 2);

    // Right: the heading and the panel of the selection.
    auto* right = new QWidget(split);
    right->setObjectName(QStringLiteral("detailPane"));
    auto* rightLayout = new QVBoxLayout(right);
    w.splitHeading = new QLabel(right);
    w.splitHeading->setObjectName(QStringLiteral("splitHeading"));
    // Works on a copy of the label's font, which has no effect until it is set back. A 10 point
    // font becomes a bold 12 point one.
    QFont headingFont = w.splitHeading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.2);
    w.splitHeading->setFont(headingFont);
    rightLayout->addWidget(w.splitHeading);
    w.mainTabView = new QStackedWidget(right);
    w.mainTabView->setObjectName(QStringLiteral("mainTabView"));
    rightLayout->addWidget(w.mainTabView, 1);
    // When the window grows, the extra width goes to the detail pane and the navigator keeps its
    // own. The sizes below only set the starting proportion of one to two.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 600});

    auto& tabs = w.mainTabs;
    {
        // The first page added, so it has index 0 and the stack shows it until another is chosen.
        // It is built by hand because it holds a centred image instead of form rows.
        auto* blank = new QWidget(w.mainTabView);
        blank->setObjectName(QStringLiteral("blank"));
        auto* layout = new QVBoxLayout(blank);
        w.splashImage = new QLabel(blank);
        w.splashImage->setObjectName(QStringLiteral("splashImage"));
        w.splashImage->setAlignment(Qt::AlignCenter);
        layout->addWidget(w.splashImage, 1);
        tabs.insert(QStringLiteral("blank"), w.mainTabView->addWidget(blank));
    }
    {
        Form f(w.mainTabView, tabs, QStringLiteral("connection"));
        f.popup("eaTemplatePopup", QObject::tr("Template:"));
        connectionFields(f, "ea", true);
        w.eaStatus = f.note("eaStatus", QObject::tr("Status:"));
        f.check("testOnConfirmButton", QObject::tr("Test the account when it is confirmed"));
        f.button("eaParseGmailJSONButton", QObject::tr("Read Key File..."));
        // Starts with the caption "Disable" although its name says enable; look it up by the name,
        // since the caption describes only one of the two states.
        f.button("eaEnableButton", QObject::tr("Disable"));
        f.button("eaTestButton", QObject::tr("Test"));
        f.button("eaEditButton", QObject::tr("Edit"));
        f.button("eaUndoButton", QObject::tr("Undo"));
        f.button("eaConfirmButton", QObject::tr("Confirm"));
        f.finish();
    }
    {
        Form f(w.mainTabView, tabs, QStringLiteral("template"));
        connectionFields(f, "ct", false);
        f.button("ctRemoveButton", QObject::tr("Remove"));
        f.button("ctEditButton", QObject::tr("Edit"));
        f.button("ctUndoButton", QObject::tr("Undo"));
        f.button("ctConfirmButton", QObject::tr("Confirm"));
        f.finish();
    }
    {
        Form f(w.mainTabView, tabs, QStringLiteral("addtemplate"));
        f.text("actTemplatenKey", QObject::tr("Template name:"));
        connectionFields(f, "act", false);
        // Called before the confirming button, so Cancel stands to its left. The other add panels
        // keep the same order.
        f.cancelAdd(w);
        f.button("actConfirmButton", QObject::tr("Add Template"));
        f.finish();
    }
    {
        Form f(w.mainTabView, tabs, QStringLiteral("addconnection"));
        f.text("aeaAccountName", QObject::tr("Account name:"));
        f.popup("aeaAssignedUserPopup", QObject::tr("Assigned user:"));
        f.popup("aeaTemplatePopup", QObject::tr("Template:"));
        connectionFields(f, "aea", true);
        f.note("aeaStatus");
        f.check("testOnNextButton", QObject::tr("Test the account before going on"));
        f.cancelAdd(w);
        f.button("aeaTestButton", QObject::tr("Test"));
        f.button("aeaNextButton", QObject::tr("Next"));
        f.finish();
    }
    {
        // Built without Form, because its upper part is a stack of its own: the "ruleset" or the
        // "mailbox" fields change there while the rules table and the buttons below stay in place.
        auto* rules = new QWidget(w.mainTabView);
        rules->setObjectName(QStringLiteral("rules"));
        auto* layout = new QVBoxLayout(rules);
        w.ruTopTabView = new QStackedWidget(rules);
        w.ruTopTabView->setObjectName(QStringLiteral("ruTopTabView"));
        {
            Form f(w.ruTopTabView, w.ruTabs, QStringLiteral("ruleset"));
            f.text("ruDescription", QObject::tr("Description:"));
            f.finish(false);
        }
        {
            // The name "mailbox" is used again for a page of leftTabView. The two do not clash
            // because each stack has its own hash, so take the index from ruTabs here and from
            // leftTabs there.
            Form f(w.ruTopTabView, w.ruTabs, QStringLiteral("mailbox"));
            w.mailboxHeaderLabel = f.note("mailboxHeaderLabel");
            f.popup("mailboxDedups", QObject::tr("Deduplicate:"), s_dedupes);
            f.popup("mailboxAttachments", QObject::tr("Attachments:"));
            f.finish(false);
        }
        // Added without stretch, so the fields take only the height they need and the table below
        // gets the rest.
        layout->addWidget(w.ruTopTabView);
        auto* rulesTable = new QTableWidget(0, 4, rules);
        rulesTable->setObjectName(QStringLiteral("rulesTable"));
        rulesTable->setHorizontalHeaderLabels(
            {QObject::tr("Type"), QObject::tr("Condition"), QObject::tr("Folder"), QObject::tr("Label")});
        rulesTable->horizontalHeader()->setStretchLastSection(true);
        rulesTable->setSelectionBehavior(QAbstractItemView::SelectRows);
        rulesTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
        rulesTable->verticalHeader()->hide();
        layout->addWidget(rulesTable, 1);
        auto* buttons = new QHBoxLayout;
        for (const auto& [name, title] : std::vector<std::pair<const char*, QString>>{
                 {"addOrDeleteRule", QObject::tr("Add / Remove Rule")},
                 {"addOrDeleteMailbox", QObject::tr("Add / Remove Mailbox")},
                 {"ruRemoveButton", QObject::tr("Remove Mailbox")},
                 {"editRuleSetOrMailbox", QObject::tr("Edit")}}) {
            auto* button = new QPushButton(title, rules);
            button->setObjectName(QLatin1String(name));
            buttons->addWidget(button);
        }
        // The stretch comes after the buttons, so this row is aligned left, unlike the
        // right-aligned rows that Form makes.
        buttons->addStretch();
        layout->addLayout(buttons);
        tabs.insert(QStringLiteral("rules"), w.mainTabView->addWidget(rules));
    }
    {
        Form f(w.mainTabView, tabs, QStringLiteral("sysdefs"));
        f.popup("defSchedule", QObject::tr("Schedule:"));
        f.popup("defSubfolder", QObject::tr("File by:"));
        f.text("defPath", QObject::tr("Folder:"));
        // Has no "(System Default)" item, since this panel sets that default itself. Its indexes
        // are therefore one lower than in s_dedupes: "Cross Folders" is 0 here and 1 there.
        // Compare by text, or allow for the shift.
        f.popup("defDeduplicate", QObject::tr("Deduplicate:"),
                {QStringLiteral("Cross Folders"), QStringLiteral("Same Folder Only")});
        f.popup("defAttachments", QObject::tr("Attachments:"));
        f.popup("defTag", QObject::tr("Tag:"));
        f.text("defTagValue", QObject::tr("Tag value:"));
        f.button("defEditButton", QObject::tr("Edit"));
        f.button("defUndoButton", QObject::tr("Undo"));
        f.button("defConfirmButton", QObject::tr("Confirm"));
        f.finish();
    }
    {
        Form f(w.mainTabView, tabs, QStringLiteral("mbpatterns"));
        f.table("mailboxDefinitionsTable", {QObject::tr("Mailbox"), QObject::tr("Default File-By")});
        f.finish(false);
    }
    {
        Form f(w.mainTabView, tabs, QStringLiteral("fbdefinitions"));
        f.table("fileByDefinitionsTable", {QObject::tr("File-By"), QObject::tr("Pattern")});
        f.finish(false);
    }
    {
        Form f(w.mainTabView, tabs, QStringLiteral("schedules"));
        // The two tables share the height equally, with the schedules above and the periods below.
        f.table("schedulesTable", {QObject::tr("Schedule"), QObject::tr("Description")});
        f.table("scheduleDetailsTable", {QObject::tr("Days"), QObject::tr("Times"), QObject::tr("Every (s)")});
        f.finish(false);
    }
    {
        Form f(w.mainTabView, tabs, QStringLiteral("addknownmailbox"));
        f.text("mailboxDefinitionKey", QObject::tr("Mailbox:"));
        auto* fileBy = f.popup("mailboxDefinitionDefaultFileBy", QObject::tr("Default file-by:"));
        // Editable, so a value that is not in the list can be typed.
        fileBy->setEditable(true);
        f.cancelAdd(w);
        f.button("addKnownMailboxConfirm", QObject::tr("Add"));
        f.finish();
    }
    {
        Form f(w.mainTabView, tabs, QStringLiteral("addschedule"));
        f.text("scheduleKey", QObject::tr("Schedule:"));
        f.text("scheduleDescription", QObject::tr("Description:"));
        f.cancelAdd(w);
        f.button("addScheduleConfirm", QObject::tr("Add"));
        f.finish();
    }
    {
        Form f(w.mainTabView, tabs, QStringLiteral("addscheduledetails"));
        f.popup("scheduleDetailsStartDay", QObject::tr("From:"), s_days);
        // A copy, so that changing the first item leaves s_days as it is. Only index 0 differs,
        // "Single Day" instead of "Daily"; a weekday has the same index in both popups, for
        // example "Monday" at 2.
        QStringList endDays = s_days;
        endDays[0] = QStringLiteral("Single Day");
        f.popup("scheduleDetailsEndDay", QObject::tr("To:"), endDays);
        f.popup("scheduleDetailsStartTime", QObject::tr("Starting at:"), hours());
        f.popup("scheduleDetailsEndTime", QObject::tr("Ending at:"), hours());
        auto* interval = f.popup("scheduleDetailsInterval", QObject::tr("Every:"),
                                 {QStringLiteral("300 seconds"), QStringLiteral("600 seconds"),
                                  QStringLiteral("3600 seconds")});
        // The three intervals are only suggestions and another can be typed. The unit is part of
        // the item text, so the current text is "300 seconds" and not a bare number.
        interval->setEditable(true);
        f.cancelAdd(w);
        f.button("addScheduleDetailsConfirm", QObject::tr("Add Period"));
        f.finish();
    }
    {
        Form f(w.mainTabView, tabs, QStringLiteral("addfileby"));
        f.text("fileByKey", QObject::tr("File-By:"));
        f.text("fileByMeaning", QObject::tr("Pattern:"));
        f.cancelAdd(w);
        f.button("addFileByConfirm", QObject::tr("Add"));
        f.finish();
    }
    {
        // Despite the page's name, its fields describe a rule set. A single rule is edited on the
        // "rule" page of leftTabView.
        Form f(w.mainTabView, tabs, QStringLiteral("addrule"));
        f.text("arsKey", QObject::tr("Rule set:"));
        f.text("arsDesription", QObject::tr("Description:"));
        f.cancelAdd(w);
        f.button("addRuleSetConfirm", QObject::tr("Add"));
        f.finish();
    }
    {
        // The left side slides over the panel: adding a mailbox, editing a rule; the folder chooser right.
        auto* page = new QWidget(w.mainTabView);
        page->setObjectName(QStringLiteral("splitview"));
        auto* layout = new QHBoxLayout(page);
        auto* inner = new QSplitter(Qt::Horizontal, page);
        inner->setObjectName(QStringLiteral("innerSplitView"));
        w.leftTabView = new QStackedWidget(inner);
        w.leftTabView->setObjectName(QStringLiteral("leftTabView"));
        {
            Form f(w.leftTabView, w.leftTabs, QStringLiteral("mailbox"));
            auto* mailbox = f.popup("amfMailbox", QObject::tr("Mailbox:"));
            mailbox->setEditable(true);
            f.date("amfSinceDate", QObject::tr("Since:"));
            f.check("amfUseSystemDefaults", QObject::tr("Use the system defaults"));
            f.popup("amfDeduplicate", QObject::tr("Deduplicate:"), s_dedupes);
            f.popup("amfAttachments", QObject::tr("Attachments:"));
            f.text("amfPath", QObject::tr("Folder:"));
            f.popup("amfSubfolder", QObject::tr("File by:"));
            f.popup("amfTag", QObject::tr("Tag:"));
            f.cancelAdd(w);
            f.button("amfGetValuesButton", QObject::tr("See Dropdown"));
            f.button("amfConfirmButton", QObject::tr("Add Mailbox"));
            f.finish();
        }
        {
            Form f(w.leftTabView, w.leftTabs, QStringLiteral("rule"));
            f.popup("rlIfPopUp", QObject::tr("If:"),
                    {QObject::tr("Always"), QObject::tr("Any condition matches"),
                     QObject::tr("All conditions match")});
            f.popup("rlDoPopUp", QObject::tr("Do:"),
                    {QObject::tr("File into folder"), QObject::tr("Skip"), QObject::tr("Go to label"),
                     QObject::tr("Apply standard rule set")});
            f.text("rlPath", QObject::tr("Folder:"));
            f.popup("rlSubfolder", QObject::tr("File by:"));
            f.popup("rlTagAction", QObject::tr("Tag:"));
            f.popup("rlTag", QObject::tr("Tag name:"));
            f.popup("rlStdRuleset", QObject::tr("Standard rule set:"));
            f.text("rlLabel", QObject::tr("Label:"));
            // Made with button() and not cancelAdd(), as this panel edits a rule: it stays out of
            // addPanelCancels and has to be handled by its own name.
            f.button("rlCancel", QObject::tr("Cancel"));
            f.button("rlSave", QObject::tr("Save Rule"));
            f.finish();
        }
        // Goes in ahead of the folder pane created next, which keeps the folder chooser on the
        // right.
        inner->addWidget(w.leftTabView);
        w.folderOutlineView = new QWidget(inner);
        w.folderOutlineView->setObjectName(QStringLiteral("folderOutlineView"));
        // Holds only the button row when this function ends. A view that should stand above the
        // buttons has to be inserted at index 0; appended, it would come below them.
        auto* folderLayout = new QVBoxLayout(w.folderOutlineView);
        folderLayout->setContentsMargins(0, 0, 0, 0);
        auto* folderButtons = new QHBoxLayout;
        for (const auto& [name, title] : std::vector<std::pair<const char*, QString>>{
                 {"fovNewButton", QObject::tr("New Folder")},
                 {"fovCancelButton", QObject::tr("Cancel")},
                 {"fovSelectButton", QObject::tr("Select")}}) {
            auto* button = new QPushButton(title, w.folderOutlineView);
            button->setObjectName(QLatin1String(name));
            folderButtons->addWidget(button);
        }
        folderLayout->addLayout(folderButtons);
        inner->addWidget(w.folderOutlineView);
        layout->addWidget(inner);
        tabs.insert(QStringLiteral("splitview"), w.mainTabView->addWidget(page));
    }

    // Bottom: progress, saving and leaving.
    auto* bottom = new QHBoxLayout;
    w.busyIndicator = new QProgressBar(window);
    w.busyIndicator->setObjectName(QStringLiteral("busyIndicator"));
    // Equal limits of zero make Qt show a moving busy bar without a percentage, as the length of
    // the work is not known.
    w.busyIndicator->setRange(0, 0);
    w.busyIndicator->setMaximumWidth(80);
    // Hidden explicitly, because showing the window would otherwise show the bar along with its
    // other children.
    w.busyIndicator->hide();
    bottom->addWidget(w.busyIndicator);
    w.busyLabel = new QLabel(window);
    w.busyLabel->setObjectName(QStringLiteral("busyLabel"));
    w.busyLabel->hide();
    bottom->addWidget(w.busyLabel);
    bottom->addStretch();
    for (const auto& [name, title] : std::vector<std::pair<const char*, QString>>{
             {"addConnection", QObject::tr("Add Account")},
             {"addFolder", QObject::tr("Add Folder")},
             {"removeFolder", QObject::tr("Remove Folder")},
             {"helpButton", QObject::tr("Help")},
             {"cancelButton", QObject::tr("Cancel")},
             {"saveAllChangesButton", QObject::tr("Save")}}) {
        auto* button = new QPushButton(title, window);
        button->setObjectName(QLatin1String(name));
        // In a QDialog, push buttons are auto-default and Enter in a field may press one. Turned
        // off for this row, so that Enter does not save or cancel the whole window.
        button->setAutoDefault(false);
        bottom->addWidget(button);
    }
    outer->addLayout(bottom);
}

} // namespace VelLox::App
