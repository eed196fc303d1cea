/*
 * Drives the admin forms, the bulk CSV import and the permissions dialog without a server, then
 * reads back their texts, enabled states and records. Tests that need users and groups share one
 * small model, and stub delegates stand in for the owning window and record what the controllers
 * tell them. The create-user and change-password tables reuse a single form for their rows, so the
 * form is set up again before each row's values go in. The permissions tests load fixed records,
 * edit them through the menus and compare what would be sent with what was loaded.
 */
#include "app/admin/AdminChecks.h"
#include "app/admin/BulkUserImport.h"
#include "app/admin/ChangePasswordController.h"
#include "app/admin/CreateUserController.h"
#include "app/admin/EditGroupNameController.h"
#include "app/admin/PermissionsDialog.h"
#include "app/admin/TOTPActionHandler.h"
#include "davlib/adminInterface/UserMessages.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/TestServices.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <array>

namespace VelLox::App {
namespace {

// Gives each caller a fresh model, so one test cannot disturb another. The default rule asks for
// at least eight characters; a test passes its own rule and explanation to see how the form words
// a refusal.
GroupModelPtr sampleModel(const QString& passwordRule = QStringLiteral("^.{8,}$"), const QString& warning = {})
{
    auto model = std::make_shared<GroupModel>();
    model->setLevelsOfUsers(QStringLiteral("Full|Limited"));
    model->setPasswordRegex(passwordRule, warning);
    // The mixture of cases matters: "users" is stored in lower case, "Staff" and "Finance" are
    // not, which lets the group name test tell an exact duplicate from a name differing only in
    // case.
    for (const char* name : {"users", "Staff", "Finance"})
        model->addGroup(GuiGroup::initWithName(QString::fromLatin1(name)));
    auto bob = GuiUser::create();
    // bob carries sharing, a named restriction profile, two-factor login and method 2, so that the
    // import tests can see which of these an amendment resets and which it keeps. His address has
    // capitals for the tests on letter case.
    bob->setUsername(QStringLiteral("bob"));
    bob->setEmailAddress(QStringLiteral("Bob@Example.com"));
    bob->setSharingEnabled(true);
    bob->setRestrictions(QStringLiteral("Standard"));
    bob->setTotpEnabled(true);
    bob->setAuthentication(2);
    model->addUser(bob);
    model->addToGroup(QStringLiteral("Staff"), bob);
    auto admin = GuiUser::create();
    // This login is also passed to the importer as the acting user, which is how a line deleting
    // oneself can be refused.
    admin->setUsername(QStringLiteral("admin"));
    model->addUser(admin);
    return model;
}

// Stands in for the window that owns the form: it keeps the last verdict it was told, and answers
// the form's question about an address from the same model the form was set up with.
class FormDelegate : public CreateUserControllerDelegate
{
public:
    explicit FormDelegate(GroupModelPtr model) : m_model(std::move(model)) {}
    void createUserController(CreateUserController*, bool isValid) override { lastValid = isValid; }
    GuiUserPtr userWithEmail(const QString& address) override { return m_model->userFromEmail(address); }
    void sendTOTPemail() override { ++emails; }
    bool lastValid = false;
    int emails = 0;

private:
    GroupModelPtr m_model;
};

struct FormCase
{
    const char* name;
    QString username, email;
    // The data value of the entry in the authentication menu, not its position. Method 1 is
    // Kerberos and takes no password; method 2 needs one.
    int method;
    QString password, verify;
    bool totp;
    QString secret; // empty: the generated one
    QString warning;
    bool valid;
};

// A row is wrong in the point it names, and where two checks could apply the expected warning
// shows which comes first. With "short" in both password fields the strength is refused; with
// "secret99" against "secret98" the strength passes and the comparison fails.
TEST(CreateUserController, ChecksTheValuesInOrder)
{
    // Exactly eight characters, the shortest password that sampleModel()'s default rule accepts.
    const QString good = QStringLiteral("secret99");
    // Limits are tested just past the edge: 31 letters against a maximum of 30, and a one-letter
    // final domain part beside a valid six-letter one. Of the secrets, "JBRUF4RFHVWA9RB8" fails
    // for its digit 1, which is outside A-Z and 2-7, while forty times "A" uses only legal letters
    // and so fails for its length.
    const FormCase cases[] = {
        {"empty name", "", "", 2, good, good, false, {}, "Missing value(s)", false},
        {"capital", "Eve", "", 2, good, good, false, {}, "Username must be lowercase", false},
        {"dot", "e.ve", "", 2, good, good, false, {}, "Username must be 1-30 letters or digits", false},
        {"31 letters", QString(31, 'e'), "", 2, good, good, false, {}, "Username must be 1-30 letters or digits", false},
        {"duplicate", "bob", "", 2, good, good, false, {}, "Duplicate user", false},
        {"one-letter domain", "eve", "eve@example.c", 2, good, good, false, {}, "Invalid email", false},
        {"six-letter domain", "eve", "eve@example.museum", 2, good, good, false, {}, "", true},
        {"address in use, other case", "eve", "bob@example.COM", 2, good, good, false, {},
         "Email address is already in use by bob", false},
        {"kerberos, no password", "eve", "", 1, "", "", false, {}, "", true},
        {"empty verify", "eve", "", 2, good, "", false, {}, "Missing value(s)", false},
        {"too weak", "eve", "", 2, "short", "short", false, {}, "Password too weak", false},
        {"mismatch", "eve", "", 2, good, "secret98", false, {}, "Passwords do not match", false},
        {"two-factor without address", "eve", "", 1, "", "", true, {},
         "An email address is needed for Two Factor Authentication", false},
        {"two-factor with the digit 1", "eve", "eve@example.com", 1, "", "", true, "JBRUF4RFHVWA9RB8",
         "Invalid two factor secret", false},
        {"two-factor, lower case secret", "eve", "eve@example.com", 1, "", "", true, "jbakq3syrdoz7pza", "", true},
        {"two-factor, 40 letters", "eve", "eve@example.com", 1, "", "", true, QString(40, 'A'),
         "Invalid two factor secret", false},
    };
    const auto model = sampleModel();
    FormDelegate delegate(model);
    CreateUserController form;
    form.setDelegate(&delegate);
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous row left in the shared form. The last argument says that the
        // server offers two-factor login; without it the tick below could not take effect.
        form.setup(model, false, true);
        // Looks the entry up by its data, so the rows stay right if the menu is put in another
        // order.
        form.userAuthentication()->setCurrentIndex(form.userAuthentication()->findData(c.method));
        form.userNameEdit()->setText(c.username);
        form.userEmailEdit()->setText(c.email);
        form.userPasswordEdit()->setText(c.password);
        form.userPasswordVerifyEdit()->setText(c.verify);
        // Ticking the box fills in a generated secret, so a row's own secret has to be set after
        // this line or it would be replaced.
        form.enable2faTickbox()->setChecked(c.totp);
        if (!c.secret.isEmpty())
            form.setTotpSecret(c.secret);
        EXPECT_EQ(form.isValid(), c.valid);
        // The form reports its verdict twice, as the return value and through the delegate, and
        // the two must agree.
        EXPECT_EQ(delegate.lastValid, c.valid);
        EXPECT_EQ(form.warningMessage()->text(), c.warning);
        // Choosing Kerberos locks the password field, which is why its rows are valid with both
        // passwords empty.
        EXPECT_EQ(form.userPasswordEdit()->isEnabled(), c.method != 1);
    }
}

// Covers the life of a generated secret, then a password rule that is not a valid expression, then
// a server without two-factor login. The form is set up again between the last stages, since they
// differ in what setup() is told.
TEST(CreateUserController, TwoFactorSwitchGeneratesAndTheServerRuleNeverFails)
{
    auto model = sampleModel(QStringLiteral("(unclosed"), QStringLiteral("Eight or more"));
    FormDelegate delegate(model);
    CreateUserController form;
    form.setDelegate(&delegate);
    form.setup(model, true, true);
    // With true as the second argument of setup() the level cannot be chosen.
    EXPECT_FALSE(form.userLevelEdit()->isEnabled());
    // The secret field stays locked while the two-factor box is unticked.
    EXPECT_FALSE(form.totpSecretEdit()->isEnabled());
    form.enable2faTickbox()->setChecked(true);
    const QString first = form.totpSecretEdit()->text();
    EXPECT_EQ(first.size(), 32);
    // The alphabet is that of Base32, the same one the validity check demands, so a generated
    // secret passes the form's own test.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z2-7]{32}$")).match(first).hasMatch());
    EXPECT_TRUE(form.email2faTickbox()->isEnabled());
    form.enable2faTickbox()->setChecked(false);
    // Both the visible field and the stored secret must be emptied; a secret left behind could be
    // saved for a user whose box is unticked.
    EXPECT_TRUE(form.totpSecretEdit()->text().isEmpty());
    EXPECT_TRUE(form.totpSecret().isEmpty());
    form.enable2faTickbox()->setChecked(true);
    // Ticking again makes a new secret instead of bringing back the old one. With 32 places of 32
    // possible letters an accidental match is out of the question.
    EXPECT_NE(form.totpSecretEdit()->text(), first);

    // A rule that does not compile counts as not matched, with the server's explanation.
    form.enable2faTickbox()->setChecked(false);
    form.userNameEdit()->setText("eve");
    // Nine characters would meet "Eight or more", so the refusal below can come only from the rule
    // failing to compile. Two-factor login is off here because no address is entered, which it
    // would demand.
    form.userPasswordEdit()->setText("whatever1");
    form.userPasswordVerifyEdit()->setText("whatever1");
    EXPECT_FALSE(form.isValid());
    EXPECT_EQ(form.warningMessage()->text(), "Password too weak: Eight or more");
    EXPECT_TRUE(form.hasText());

    // No two-factor on this server.
    form.setup(model, false, false);
    EXPECT_FALSE(form.enable2faTickbox()->isEnabled());
    // The box was unticked before this setup; it must remain so and be locked, with the reason
    // added to its label.
    EXPECT_FALSE(form.enable2faTickbox()->isChecked());
    EXPECT_TRUE(form.enable2faTickbox()->text().endsWith(" (Not available on this server)"));
    EXPECT_FALSE(form.hasText());

    form.setup(model, false, true);
    form.userFullNameEdit()->setText("Eve Example");
    // The capital letter is deliberate: it brings up the warning that the picture is meant to
    // show.
    form.userNameEdit()->setText("Eve");
    // The height is asked for after the warning is set, so that the hint can allow for its text.
    form.resize(460, form.sizeHint().height());
    EXPECT_FALSE(VelLox::Test::grabToPng(&form, "create-user-form-warning").isEmpty());
}

// Plays either owner of the two-factor menu, the create-user form or the pane for an existing
// user, depending on the flag given to the constructor.
class SecretField : public TOTPActionDelegate
{
public:
    explicit SecretField(bool creating) : creating(creating) {}
    bool isCreatingUser() const override { return creating; }
    // The interface method is const but has to hand out a field the handler can change, hence the
    // cast.
    QLineEdit* totpTextField() const override { return const_cast<QLineEdit*>(&field); }
    void setTotpSecret(const QString& secret) override { field.setText(secret); }
    void sendTOTPemail() override { ++emails; }
    bool creating;
    QLineEdit field;
    int emails = 0;
};

// Checks the secret rules on their own, then the menu in its two modes, and follows the field and
// the email item through generating, entering and sending.
TEST(TOTPActionHandler, SecretsAndTheMenuPerMode)
{
    // Lower case is accepted. The digit 8 and the space are outside the alphabet, while the empty,
    // single-letter and very long entries contain no illegal letter and are refused for their
    // length.
    const std::pair<const char*, bool> secrets[] = {
        {"JBSWY3DPEHPK3PXP", true}, {"jbakq3syrdoz7pza", true}, {"", false}, {"JBSWY3DPEHPK3PX8", false},
        {"AB CD", false},           {"A", false},              {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", false},
    };
    for (const auto& [secret, valid] : secrets)
        EXPECT_EQ(TOTPActionHandler::isValidSecret(QString::fromLatin1(secret)), valid) << secret;

    SecretField form(true);
    TOTPActionHandler formMenu(&form);
    // Stops the test here if the menu is empty, since front() on an empty list is undefined.
    ASSERT_EQ(formMenu.menu()->actions().size(), 1);
    EXPECT_EQ(formMenu.menu()->actions().front()->text(), "Enter Existing Secret");

    SecretField pane(false);
    TOTPActionHandler paneMenu(&pane);
    QStringList titles;
    for (QAction* item : paneMenu.menu()->actions())
        titles << item->text();
    EXPECT_EQ(titles, (QStringList{"Generate New Secret", "Enter Existing Secret", "Resend Email with QR Code"}));
    EXPECT_TRUE(paneMenu.emailItem()->isEnabled());
    paneMenu.onGenerate();
    EXPECT_EQ(pane.field.text().size(), 32);
    // A generated secret is shown but cannot be typed over, and the email item is switched off
    // with it. Choosing to enter an existing secret unlocks the field and empties it.
    EXPECT_FALSE(pane.field.isEnabled());
    EXPECT_FALSE(paneMenu.emailItem()->isEnabled());
    paneMenu.onUseExisting();
    EXPECT_TRUE(pane.field.isEnabled());
    EXPECT_TRUE(pane.field.text().isEmpty());
    // The email item is looked at again only after this call, which brings the menu up to date
    // with the field's state.
    paneMenu.validateMenu();
    EXPECT_TRUE(paneMenu.emailItem()->isEnabled());
    paneMenu.onEmailQR();
    EXPECT_EQ(pane.emails, 1);
    QWidget host;
    host.resize(300, 120);
    // As a plain child widget instead of a popup window the menu is painted as part of its host,
    // so one picture of the host contains it.
    paneMenu.menu()->setParent(&host, Qt::Widget);
    paneMenu.menu()->move(10, 10);
    paneMenu.menu()->show();
    EXPECT_FALSE(VelLox::Test::grabToPng(&host, "two-factor-menu").isEmpty());
    // The host was declared last and is destroyed first, and a Qt parent deletes its children.
    // Taking the menu out again keeps it alive for the handler that still refers to it.
    paneMenu.menu()->setParent(nullptr);
}

// The OK button's tool tip carries the reason for a refusal, and an empty tip goes with an enabled
// button, so one column of the table settles both.
TEST(PasswordSheets, ChangePasswordTellsWhyInTheToolTip)
{
    struct Case
    {
        QString current, password, verify, rule, warning, tip;
    };
    // The order of the checks shows in the rows: with the current password empty and the repeat
    // missing, the mismatch is told first, and the missing current password only once the two
    // agree. "seven77" is one character short of eight; "eightabc" is long enough but lacks the
    // digit asked for by the look-ahead. A rule that does not compile refuses the password, and
    // the colon appears only when there is an explanation to follow it.
    const Case cases[] = {
        {"", "", "", "", "", "Please enter a password"},
        {"", "newpass1", "", "", "", "Passwords do not match"},
        {"", "newpass1", "newpass1", "", "", "Current-Password is missing"},
        {"newpass1", "newpass1", "newpass1", "", "", "New-Password cannot be the same as Current-Password"},
        {"old", "seven77", "seven77", "^.{8,}$", "", "Password is not strong enough"},
        {"old", "seven77", "seven77", "^.{8,}$", "Eight or more",
         "Password is not strong enough:\rEight or more"},
        {"old", "seven77", "seven77", "(broken", "", "Password is not strong enough"},
        {"old", "eight888", "eight888", "^.{8,}$", "", ""},
        // The server's rules are Perl's: anchors and look-ahead of that grammar.
        {"old", "eightabc", "eightabc", "\\A(?=.*\\d).{8,}\\z", "", "Password is not strong enough"},
        {"old", "eight888", "eight888", "\\A(?=.*\\d).{8,}\\z", "", ""},
    };
    ChangePasswordController sheet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip.toStdString());
        // The rule goes in before the texts, because it is the edits below that bring the tool tip
        // up to date; no separate check is called.
        sheet.setPasswordRegex(c.rule, c.warning);
        sheet.setupControls();
        sheet.userCurrentPasswordEdit()->setText(c.current);
        sheet.userPasswordEdit()->setText(c.password);
        sheet.userPasswordVerifyEdit()->setText(c.verify);
        EXPECT_EQ(sheet.okButton()->toolTip(), c.tip);
        EXPECT_EQ(sheet.okButton()->isEnabled(), c.tip.isEmpty());
    }
    // These are still the values of the last row. The setupControls() call that follows must empty
    // them, which is also what keeps the rows apart.
    EXPECT_EQ(sheet.password(), "eight888");
    EXPECT_EQ(sheet.currentPassword(), "old");
    sheet.setupControls();
    EXPECT_TRUE(sheet.password().isEmpty());
    EXPECT_FALSE(VelLox::Test::grabToPng(&sheet, "change-password-sheet").isEmpty());
}

// The sheet accepts capitals and folds them itself, so a name is judged by its shape and by
// whether it is already taken, not by its case.
TEST(PasswordSheets, GroupNameIsLowerCaseAndNew)
{
    const auto model = sampleModel();
    EditGroupNameController sheet;
    sheet.setup(model, model->groupFromName("Staff"));
    sheet.setupControls();
    EXPECT_EQ(sheet.nameEdit()->text(), "Staff");
    // "users" is refused as an exact duplicate, while "finance" and "staff" pass although the
    // model holds "Finance" and "Staff". The hyphen and the overlong name break the rules on
    // shape.
    const std::pair<const char*, bool> names[] = {
        {"Auditors", true}, {"", false}, {"audit-ors", false}, {"users", false},
        {"finance", true},  {"staff", true}, {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const auto& [name, valid] : names) {
        sheet.nameEdit()->setText(QString::fromLatin1(name));
        EXPECT_EQ(sheet.okButton()->isEnabled(), valid) << name;
    }
    sheet.nameEdit()->setText("Auditors");
    // The field keeps what was typed; only name() gives the folded form, so callers should read
    // that and not the field.
    EXPECT_EQ(sheet.name(), "auditors");
    EXPECT_EQ(sheet.caseNote()->text(),
              "Group names are kept in lower case: this one is saved as \"auditors\".");
    sheet.nameEdit()->setText("auditors");
    // When the typed name is already in lower case nothing will change on saving, and the note
    // drops its second half.
    EXPECT_EQ(sheet.caseNote()->text(), "Group names are kept in lower case.");
    sheet.nameEdit()->setText("Auditors");
    EXPECT_FALSE(VelLox::Test::grabToPng(&sheet, "group-name-sheet").isEmpty());
}

struct CsvCase
{
    const char* name;
    // Raw bytes, not text, since some rows carry a byte-order mark or Latin-1 letters. A
    // hexadecimal escape swallows all hex digits that follow it, so the character after one must
    // not be a digit or a letter from a to f.
    QByteArray text;
    // The first message of the list; the full list may be longer.
    QString error;   // empty: valid
    int errorCount;  // lines reported
    int adds, amends, deletes, disables;
};

// A file is taken whole or not at all: one bad line leaves no records, even if the others are
// good.
TEST(BulkUserImport, ReadsAndChecksTheWholeFile)
{
    const QByteArray header = "userid,record type,groups,name,level,connection type,password,email\n";
    const CsvCase cases[] = {
        {"empty", "", "The file is empty", 1, 0, 0, 0, 0},
        {"header only", header.trimmed(), "The file is empty", 1, 0, 0, 0, 0},
        {"too few columns", "userid,groups\neve,Staff\n", "The file has too few columns", 1, 0, 0, 0, 0},
        {"unexpected column",
         "userid,record type,groups,name,level,connection type,password,email,extra\nx\n",
         "Unexpected Column:extra", 1, 0, 0, 0, 0},
        {"ignored column, capitals, any order",
         "(comment),EMAIL,UserID,Record Type,Groups,Name,Level,Connection Type,Password\n"
         "x,eve@example.com,eve,add,Staff+Finance,Eve,1,password,pw1234\n",
         {},
         0,
         1,
         0,
         0,
         0},
        {"duplicate", "userid,userid,record type,groups,name,level,connection type,password,email\nx\n",
         "Duplicate Column", 1, 0, 0, 0, 0},
        {"missing", "userid,(a),groups,name,level,connection type,password,email\nx\n", "Missing Column", 1,
         0, 0, 0, 0},
        {"CR LF and a byte-order mark",
         "\xEF\xBB\xBFuserid,record type,groups,name,level,connection type,password,email\r\n"
         "eve,add,Staff,,2,kerberos,,\r\n\r\nbob,disable,,,,,,\r\n",
         {},
         0,
         1,
         0,
         0,
         1},
        {"every bad line listed",
         header +
             "eve,add,Nobody,,1,kerberos,,\n,add,Staff,,1,kerberos,,\nfay,add,Staff,,3,kerberos,,\n"
             "gus,add,Staff,,1,password,,\nhal,add,Staff,,1,ldap,,\nbob,rename,Staff,,1,kerberos,,\nshort\n",
         "group:Nobody in line 2 not found", 7, 0, 0, 0, 0},
        {"delete and disable need only the login",
         header + "bob,DELETE,,,,,,\nbob,disable,,,,,,\n",
         {},
         0,
         0,
         0,
         1,
         1},
        {"unknown user for disable and amend, deleting oneself",
         header + "zed,disable,,,,,,\nzed,amend,Staff,,1,kerberos,,\nadmin,delete,,,,,,\n",
         "user:zed in line 2 not found", 3, 0, 0, 0, 0},
        {"a Latin-1 export is refused, naming its first line that is not UTF-8",
         header + "bob,disable,,,,,,\njose,add,Staff,Jos\xE9,1,password,ni\xF1o,jose@example.com\n",
         "The file is not UTF-8 text: line 3 cannot be read", 1, 0, 0, 0, 0},
        {"a login holding a marker is named as written", header + "z%1,disable,,,,,,\n",
         "user:z%1 in line 2 not found", 1, 0, 0, 0, 0},
    };
    const auto model = sampleModel();
    for (const CsvCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BulkImportFile file = BulkImportFile::parse(c.text, *model, QStringLiteral("admin"));
        EXPECT_EQ(file.error, c.error);
        EXPECT_EQ(file.errors.size(), c.errorCount) << file.errors.join(" | ").toStdString();
        EXPECT_EQ(file.adds, c.adds);
        EXPECT_EQ(file.disables, c.disables);
        EXPECT_EQ(file.deletes, c.deletes);
        if (!c.error.isEmpty()) {
            // The Latin-1 row is the telling one: bob's line is good by itself and still yields no
            // record.
            EXPECT_TRUE(file.records.empty());
        }
    }
    // Each line is named as an editor numbers it, the header being line 1.
    const BulkImportFile bad = BulkImportFile::parse(
        header + "eve,add,Nobody,,1,kerberos,,\n,add,Staff,,1,kerberos,,\nfay,add,Staff,,3,kerberos,,\n"
                 "gus,add,Staff,,1,password,,\nhal,add,Staff,,1,ldap,,\nbob,rename,Staff,,1,kerberos,,\nshort\n",
        *model, QStringLiteral("admin"));
    // One message per bad line, in file order. gus is refused for an empty password because his
    // connection type is password, while the Kerberos lines around him may leave it out.
    EXPECT_EQ(bad.errors, (QStringList{"group:Nobody in line 2 not found", "'userid' in line 3 undefined",
                                       "'level' in line 4 not 1 or 2", "'password' in line 5 undefined",
                                       "'connection type' in line 6 must be kerberos, either or password",
                                       "Invalid 'record type' in line 7", "Too few columns in line 8"}));
}

// Turns three accepted lines into users and shows where each value comes from: the file, a
// default, or the user already in the model.
TEST(BulkUserImport, RecordsComeFromTheModelForDisableAndAmend)
{
    const auto model = sampleModel();
    const QByteArray text = "userid,record type,groups,name,level,connection type,password,email\n"
                            "eve,add,Staff,,2,either,pw1234,eve@example.com\n"
                            "bob,amend,Staff,Bob B.,1,kerberos,,bob@example.com\n"
                            "bob,disable,,,,,,\n";
    const BulkImportFile file = BulkImportFile::parse(text, *model, QStringLiteral("admin"));
    // Must stop the test on failure, because the records are picked by index below.
    ASSERT_EQ(file.records.size(), 3u);
    const auto add = BulkImportFile::userFor(file.records[0], *model);
    // The name column was left empty, so the login takes its place.
    EXPECT_EQ(add->fullName(), "eve");
    // The file counts levels from 1 and the user object from 0: the 2 in eve's line becomes 1.
    EXPECT_EQ(add->level(), 1);
    // "either" is stored as 3, beside 1 for Kerberos and 2 for a password.
    EXPECT_EQ(add->authentication(), 3);
    EXPECT_EQ(add->restrictions(), "default");
    EXPECT_FALSE(add->sharingEnabled());
    const auto amend = BulkImportFile::userFor(file.records[1], *model);
    EXPECT_EQ(amend->fullName(), "Bob B.");
    EXPECT_EQ(amend->authentication(), 1);
    // Sharing and the restriction profile are reset; two-factor login is kept.
    EXPECT_FALSE(amend->sharingEnabled());
    EXPECT_EQ(amend->restrictions(), "default");
    EXPECT_TRUE(amend->totpEnabled());
    const auto disable = BulkImportFile::userFor(file.records[2], *model);
    EXPECT_TRUE(disable->inactive());
    // bob's stored address and method come back unchanged although the amendment above gave other
    // ones, so building a user from a record leaves the model as it was.
    EXPECT_EQ(disable->emailAddress(), "Bob@Example.com");
    EXPECT_EQ(disable->authentication(), 2);
    EXPECT_TRUE(disable->password().isEmpty());
}

// Builds one record as the server would list it. Remove and admin rights are not set here, so
// "Read & Write" is the most a loaded row can show.
std::shared_ptr<AdminHttpInterface::GroupPermissionInfo> permission(const char* group, bool admin, bool inherited,
                                                                    bool read, bool write = false)
{
    auto record = std::make_shared<AdminHttpInterface::GroupPermissionInfo>();
    record->getGroupPtr()->setName(group);
    record->getGroupPtr()->setIsAdmin(admin);
    record->getPermissionsPtr()->setInherited(inherited);
    record->getPermissionsPtr()->setRead(read);
    record->getPermissionsPtr()->setWrite(write);
    return record;
}

class PermissionsDialogTest : public ::testing::Test
{
protected:
    // Four records give only two rows: the administrators' group is left out of the table, and "*"
    // holds the default permission and feeds the default menu instead.
    void load()
    {
        dialog.setPermissions({permission("A", false, false, true), permission("B", false, true, false),
                               permission("Administrators", true, false, true, true),
                               permission("*", false, false, false)});
        dialog.refresh();
    }
    QStringList column(int c) const
    {
        QStringList texts;
        for (int row = 0; row < dialog.groupTableView()->rowCount(); ++row)
            texts << dialog.groupTableView()->item(row, c)->text();
        return texts;
    }
    void selectRows(std::initializer_list<int> rows)
    {
        // The calls below add to the selection, so the old one has to go first.
        dialog.groupTableView()->clearSelection();
        for (int row : rows)
            dialog.groupTableView()->selectionModel()->select(dialog.groupTableView()->model()->index(row, 0),
                                                               QItemSelectionModel::Select |
                                                                   QItemSelectionModel::Rows);
    }
    // Acts as a user picking an entry: the index is set from the text and the matching handler is
    // then called by hand. A text the menu lacks gives index -1, which leaves the menu without a
    // choice.
    void choose(QComboBox* popup, const QString& text)
    {
        popup->setCurrentIndex(popup->findText(text));
        if (popup == dialog.editPermissions())
            dialog.onChangeEdit();
        else
            dialog.onChangeDefault();
    }

    // Declared before the dialog because the dialog is built from it, and so also destroyed after
    // it.
    VelLox::Test::TestServices services;
    PermissionsDialog dialog{services.services()};
};

// Each text is turned into flags and back again, which proves that the two conversions are inverse
// for the six choices.
TEST_F(PermissionsDialogTest, TextsBothWays)
{
    using AdminHttpInterface::PermissionInfo;
    // The flags stand in the order inherited, read, write, remove, admin. From "No Access" to
    // "Administer" each choice adds one right to those before it.
    const std::pair<const char*, std::array<bool, 5>> forms[] = {
        {"No Access", {false, false, false, false, false}},
        {"Read Only", {false, true, false, false, false}},
        {"Read & Write", {false, true, true, false, false}},
        {"Read, Write & Delete", {false, true, true, true, false}},
        {"Administer", {false, true, true, true, true}},
        {"(Default)", {true, false, false, false, false}},
    };
    // The inherited record reads "(Default)" unless the default menu shows the inherit text.
    PermissionInfo inherited;
    inherited.setInherited(true);
    EXPECT_EQ(dialog.getPermissionForPermissionInfo(inherited), "(Inherit from Parent)");
    // Moves the default menu off the inherit text; otherwise the last row would read "(Inherit
    // from Parent)" instead of "(Default)".
    dialog.defaultPermissions()->setCurrentIndex(dialog.defaultPermissions()->findText("No Access"));
    for (const auto& [text, flags] : forms) {
        PermissionInfo info;
        PermissionsDialog::setPermissionInfo(info, QString::fromLatin1(text));
        EXPECT_EQ((std::array<bool, 5>{info.getInherited(), info.getRead(), info.getWrite(), info.getRemove(),
                                       info.getAdmin()}),
                  flags)
            << text;
        EXPECT_EQ(dialog.getPermissionForPermissionInfo(info), text);
    }
    PermissionInfo readAdmin;
    readAdmin.setRead(true);
    readAdmin.setAdmin(true);
    // The admin flag decides by itself: write and remove are missing here and the text is still
    // "Administer".
    EXPECT_EQ(dialog.getPermissionForPermissionInfo(readAdmin), "Administer");
    PermissionInfo unchanged = readAdmin;
    // "Mixed" describes a selection and not a permission, so applying it must leave the record
    // alone.
    PermissionsDialog::setPermissionInfo(unchanged, "Mixed");
    EXPECT_TRUE(unchanged == readAdmin);
}

// Follows one loaded list through edits, reverts and mixed selections. What would be sent is
// judged against the loaded state, not by whether a menu was touched.
TEST_F(PermissionsDialogTest, RowsMixedRevertAndWhatCloseSends)
{
    // Never read: Close sends nothing.
    EXPECT_TRUE(dialog.changes().empty());
    load();
    EXPECT_EQ(column(0), (QStringList{"A", "B"}));
    EXPECT_EQ(column(1), (QStringList{"Read Only", "(Default)"}));
    EXPECT_EQ(dialog.defaultPermissions()->currentText(), "No Access");
    EXPECT_TRUE(dialog.changes().empty());

    // The inherit text follows the default menu.
    choose(dialog.defaultPermissions(), "(Inherit from Parent)");
    // B's text changes without its record changing, which is why only the default record is listed
    // as a change below.
    EXPECT_EQ(column(1), (QStringList{"Read Only", "(Inherit from Parent)"}));
    selectRows({0});
    // The edit menu offers one of the two inherit texts at a time, in step with the default menu.
    EXPECT_GE(dialog.editPermissions()->findText("(Inherit from Parent)"), 0);
    EXPECT_LT(dialog.editPermissions()->findText("(Default)"), 0);
    {
        const auto list = dialog.changes();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.front()->getGroup().getName(), "*");
        EXPECT_TRUE(list.front()->getPermissions().getInherited());
    }
    dialog.onRevert();
    EXPECT_EQ(dialog.defaultPermissions()->currentText(), "No Access");

    // Two different rows: Mixed; choosing Mixed restores both.
    selectRows({0, 1});
    EXPECT_EQ(dialog.editPermissions()->currentText(), "Mixed");
    choose(dialog.editPermissions(), "Administer");
    EXPECT_EQ(column(1), (QStringList{"Administer", "Administer"}));
    EXPECT_EQ(dialog.changes().size(), 2u);
    choose(dialog.editPermissions(), "Mixed");
    // Each row returns to its own loaded value, A to reading and B to inheriting, so nothing is
    // left to send.
    EXPECT_EQ(column(1), (QStringList{"Read Only", "(Default)"}));
    EXPECT_TRUE(dialog.changes().empty());
    selectRows({0, 1});
    EXPECT_EQ(dialog.editPermissions()->currentText(), "Mixed");
    dialog.show();
    EXPECT_FALSE(VelLox::Test::grabToPng(&dialog, "permissions-mixed").isEmpty());

    // Changed and changed back sends nothing for the row; a change sends the group record.
    selectRows({0});
    choose(dialog.editPermissions(), "Read & Write");
    choose(dialog.editPermissions(), "Read Only");
    EXPECT_TRUE(dialog.changes().empty());
    choose(dialog.editPermissions(), "No Access");
    const auto list = dialog.changes();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front()->getGroup().getName(), "A");
    // The record sent holds the new state: "No Access" has taken away the read right A was loaded
    // with.
    EXPECT_FALSE(list.front()->getPermissions().getRead());
    dialog.onRevert();
    EXPECT_TRUE(dialog.changes().empty());
}

} // namespace
} // namespace VelLox::App
