/*
 * Exercises reading, editing and writing of e-mail import documents, partly on a sample file and
 * partly on short inline XML. Text or a file is parsed into a shared document. EmailImportDefaults
 * reads settings and keyed lists from it, and EmailImportConnection turns single elements into
 * account, template or rule set entries. Setters change the document in memory, and nothing
 * reaches the disk until writeAtomically is called. Elements are handed around as plain pointers
 * into their document, so the document has to outlive them.
 */
#include "app/mailimport/EmailImportConnection.h"
#include "app/mailimport/EmailImportDefaults.h"
#include "guilib/bridge/LogCapture.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace VelLox::App {
namespace {

using namespace EmailImportXml;

// Built during static initialisation, before main runs, so sourceDir() has to work without any
// test set-up.
const QString s_sample = QString::fromStdString(VelLox::Test::sourceDir() + "/tests/app/data/mailimport/emailsync.xml");

// Meant for well-formed literals: the helper does not itself look at the outcome of fromBytes.
Document parse(const std::string& text)
{
    auto document = std::make_shared<XML_Document>();
    document->fromBytes(text);
    return document;
}

// Keeps the order of the elements, so comparing the result checks document order as well as
// content.
QStringList keys(const std::vector<Element*>& elements)
{
    QStringList out;
    for (const Element* element : elements)
        out << attribute(element, "key");
    return out;
}

TEST(EmailImportDefaultsTest, ReadsTheSystemDocumentAndWarnsAboutWhatItSkips)
{
    // Declared before the parse, so that messages from parsing, from the constructor and from the
    // getters are all captured.
    VelLox::Test::LogCapture log;
    const Document document = parseFile(s_sample);
    ASSERT_TRUE(document);
    EmailImportDefaults defaults(document);
    EXPECT_EQ(keys(defaults.templates()), (QStringList{"Office365", "Plain IMAP"}));
    EXPECT_EQ(keys(defaults.stdrulesets()), (QStringList{"Invoices"}));
    EXPECT_EQ(keys(defaults.schedules()), (QStringList{"default", "Workdays"}));
    EXPECT_EQ(keys(defaults.subfolders()), (QStringList{"ByYear", "BySender"}));
    EXPECT_EQ(keys(defaults.stdmailboxes()), (QStringList{"INBOX", "Sent"}));
    EXPECT_EQ(defaults.fields(), (QStringList{"date sent", "from"}));
    EXPECT_EQ(defaults.attachments(), (QStringList{"Keep", "Detach", "default"}));
    EXPECT_EQ(defaults.attachmentRule(), "Keep");
    EXPECT_EQ(defaults.deduplicateRule(), "yes");
    EXPECT_EQ(defaults.velloxfolder(), "Mail/");
    EXPECT_EQ(defaults.subfolder(), "ByYear");
    EXPECT_EQ(defaults.schedule(), "default"); // no "defaultschedule"
    EXPECT_EQ(defaults.tagName(), "(none)");
    // Checked after the getters have run, so it does not matter whether the constructor or a
    // getter logs the warning.
    EXPECT_TRUE(log.coreContains("missing element:subfolder"));
    EXPECT_TRUE(log.coreContains("invalid element:archive"));
    EXPECT_TRUE(log.coreContains("Missing prompt for attachments item"));
    EXPECT_TRUE(log.coreContains("Missing name for fields item"));
}

TEST(EmailImportDefaultsTest, SettersWriteTheRootAndTheAttachmentRuleNeedsOneElement)
{
    // The attachment rule is the "default" attribute of the single attachments child, while the
    // other settings are attributes of the root itself.
    EmailImportDefaults defaults(parse(R"(<s defaultschedule="x"><attachments default="a"/></s>)"));
    EXPECT_EQ(defaults.schedule(), "x");
    defaults.setSchedule("Workdays");
    defaults.setTagName("Customer");
    defaults.setDeduplicateRule("no");
    EXPECT_TRUE(defaults.setAttachmentRule("Detach", nullptr));
    const Element* root = defaults.root();
    EXPECT_EQ(attribute(root, "defaultschedule"), "Workdays");
    EXPECT_EQ(attribute(root, "defaulttag"), "Customer");
    EXPECT_EQ(attribute(root, "deduplicate"), "no");
    EXPECT_EQ(attribute(children(root).front(), "default"), "Detach");

    // With no attachments element, or with two, there is no single place for the rule: the setter
    // returns false and the getter gives an empty string instead of picking the first.
    for (const char* text : {"<s/>", "<s><attachments/><attachments/></s>"}) {
        EmailImportDefaults other(parse(text));
        EXPECT_FALSE(other.setAttachmentRule("Detach", nullptr));
        EXPECT_EQ(other.attachmentRule(), "");
    }
}

TEST(EmailImportConnectionTest, AccountReadsFlagsMailboxesAndRows)
{
    // The second mailbox has no key on purpose. It still counts as a mailbox and shows up as
    // "Default" below.
    const Document document = parse(R"(<server server="mail.example.com" template="T" hold="no" delete="yes">
        <mailbox key="b"/><mailbox/><mailbox key="A"/></server>)");
    const auto entry = EmailImportConnection::initWithXMLElement(document, document->documentElement(),
                                                                 "alice/work");
    EXPECT_EQ(entry->connectionType(), "connection");
    EXPECT_EQ(entry->serverName(), "mail.example.com");
    EXPECT_EQ(entry->templateName(), "T");
    // "hold" is the inverse of enabled: hold="no" reads as an enabled account.
    EXPECT_TRUE(entry->isEnabled());
    EXPECT_TRUE(entry->isDeleting());
    EXPECT_EQ(entry->imageName(), "mm_account-deleting");
    ASSERT_EQ(entry->details().size(), 3u);
    EXPECT_EQ(entry->mailboxAt(0)->mailboxName(), "b");
    EXPECT_EQ(entry->mailboxAt(1)->mailboxName(), "Default");
    EXPECT_EQ(entry->mailboxAt(2)->mailboxName(), "A");
    // Mailboxes order by name without regard to case.
    EXPECT_GT(entry->mailboxAt(0)->compareKeys(*entry->mailboxAt(2)), 0);
    // "A" comes before "Default", the name given to the mailbox without a key, so the substitute
    // name takes part in the ordering too.
    EXPECT_LT(entry->mailboxAt(2)->compareKeys(*entry->mailboxAt(1)), 0);
    // A mailbox can be made from a name alone, without an element, and still be compared; "A" and
    // "a" count as equal.
    EXPECT_EQ(entry->mailboxAt(2)->compareKeys(EmailImportMailbox(nullptr, "a")), 0);
    // One heading row plus three mailboxes makes four, so mailbox n stands in row n + 1: row 3 is
    // mailboxAt(2), "A".
    ASSERT_EQ(entry->tableviewData().size(), 4u);
    EXPECT_EQ(entry->tableviewData()[0]->heading, "Mailbox Folders");
    EXPECT_TRUE(entry->tableviewData()[0]->canAdd);
    EXPECT_EQ(entry->tableviewData()[3]->heading, "A");
    EXPECT_EQ(entry->tableviewData()[3]->subheading, " ");
    // Rules out only that both are true together; either one alone would pass.
    EXPECT_FALSE(entry->canRemove() && entry->canAdd());
}

TEST(EmailImportConnectionTest, FlagValuesReadAsTheImportServiceReadsThem)
{
    // The values fit one rule: skip leading blanks, one sign and leading zeros, then look at the
    // next character. " +007" comes down to 7 and is true, "-0" has nothing left and is false, "
    // t" is true by its letter, and "x" is neither a digit nor a yes.
    const std::vector<std::pair<QString, bool>> cases = {
        {"YES", true}, {"yes", true}, {"true", true}, {" +007", true}, {"1", true}, {"no", false},
        {"0", false},  {"", false},   {"-0", false},  {"false", false}, {"  t", true}, {"x", false}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(boolValue(text), expected) << text.toStdString();
}

TEST(EmailImportConnectionTest, TemplatesRuleSetsAndFixedEntries)
{
    const Document document = parseFile(s_sample);
    EmailImportDefaults defaults(document);
    // Index 0 is "Office365" because the list keeps document order. The key is passed separately
    // from the element.
    const auto tmpl = EmailImportConnection::initAsTemplate(document, defaults.templates()[0], "Office365");
    EXPECT_EQ(tmpl->serverName(), "outlook.office365.com");
    EXPECT_FALSE(tmpl->isEnabled());
    EXPECT_EQ(tmpl->imageName(), "mm_template");
    EXPECT_EQ(tmpl->details().size(), 1u);
    const auto rules = EmailImportConnection::initAsStdRule(document, defaults.stdrulesets()[0], "Invoices");
    // For a rule set this is a descriptive text, not the key "Invoices" that was passed in.
    EXPECT_EQ(rules->serverName(), "Invoices by sender");
    EXPECT_EQ(rules->details().size(), 2u);
    // A rule set has details but offers no table rows, unlike the account above, which has both.
    EXPECT_TRUE(rules->tableviewData().empty());
    EXPECT_EQ(rules->imageName(), "mm_ruleset");
    const auto fixed = EmailImportConnection::initAsString("Schedules", "schedules");
    EXPECT_EQ(fixed->imageName(), "mm_setting");
    // Setting both flags does not make a fixed entry removable.
    fixed->setCanAdd(true);
    fixed->setCanRemove(true);
    EXPECT_FALSE(fixed->canRemove());

    // The editing flag is static, so it belongs to no instance and would carry over into later
    // tests; the reset below clears it, and nudging is allowed again.
    EmailImportDefaults::setIsEditing(true);
    EXPECT_FALSE(EmailImportConnection::rowProvider()->canNudge());
    EmailImportDefaults::resetProcessWideState();
    EXPECT_TRUE(EmailImportConnection::canNudge());
    // No name: the built-in picture, without an image cache.
    EXPECT_FALSE(EmailImportConnection::getImage(QString()).isNull());
}

TEST(EmailImportDocumentsTest, SampleSurvivesARoundTripWithCommentsUnknownsAndOrder)
{
    const Document document = parseFile(s_sample);
    EmailImportDefaults defaults(document);
    // One changed attribute makes it visible that the edit is written while everything around it
    // stays.
    defaults.setVelloxfolder("Mail/Imported/");
    QTemporaryDir folder;
    // Sync/Email does not exist in the new folder, so the write also has to create the missing
    // parents.
    const QString path = folder.filePath("Sync/Email/emailsync.xml");
    QString error;
    ASSERT_TRUE(writeAtomically(*document, path, &error)) << error.toStdString();
    // Compared for equality, so a file mode left to the umask, with group or world read, would
    // fail.
    EXPECT_EQ(std::filesystem::status(path.toStdString()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.contains("<!-- connection templates -->"));
    // The element that EmailImportDefaults reports as invalid is still written with its attributes
    // and text: being skipped by the lists must not mean being lost.
    EXPECT_TRUE(text.contains(R"(<archive key="old" keep="me">kept as it is</archive>)"));
    EXPECT_TRUE(text.contains(R"(velloxfolder="Mail/Imported/")"));
    EXPECT_LT(text.indexOf("Office365"), text.indexOf("Plain IMAP"));
    // Attribute order as read.
    EXPECT_TRUE(text.contains(R"(<stdmailbox key="INBOX" subfolder="ByYear"/>)"));
    // Read and written again, nothing changes.
    const Document again = parseFile(path);
    ASSERT_TRUE(again);
    const QString second = folder.filePath("again.xml");
    ASSERT_TRUE(writeAtomically(*again, second));
    QFile rewritten(second);
    ASSERT_TRUE(rewritten.open(QIODevice::ReadOnly));
    // Compared with the first output and not with the sample, whose velloxfolder was changed
    // above. Writing what was just written must give the same bytes.
    EXPECT_EQ(rewritten.readAll(), text);
}

TEST(EmailImportDocumentsTest, AnAccountBecomesTheRootOfItsOwnDocument)
{
    const Document document = parseFile(s_sample);
    EmailImportDefaults defaults(document);
    Element* tmpl = defaults.templates()[0];
    const Document copy = documentWithRoot(*document, tmpl);
    // The two elements belong to different documents, so their serialised text is compared; that
    // covers the whole subtree.
    EXPECT_EQ(xmlString(*copy, copy->documentElement()), xmlString(*document, tmpl));
    EXPECT_EQ(attribute(copy->documentElement(), "key"), "Office365");
}

TEST(EmailImportDocumentsTest, ListEntriesAreFoundByKeyAndRemovedByTheirOwnElement)
{
    // An element without a key comes first: the lists skip it, the document keeps it.
    EmailImportDefaults defaults(parse(R"(<s><subfolder value="no key"/><subfolder key="A"/><subfolder key="b"/></s>)"));
    // The lookup returns the very element in the list, not a copy, and respects case unless told
    // otherwise.
    EXPECT_EQ(elementWithKey(defaults.subfolders(), "b"), defaults.subfolders()[1]);
    EXPECT_EQ(elementWithKey(defaults.subfolders(), "B"), nullptr);
    EXPECT_EQ(elementWithKey(defaults.subfolders(), "B", Qt::CaseInsensitive), defaults.subfolders()[1]);
    // The index counts entries of the list, not children of the root: 0 is "A", although "A" is
    // the second child. Counting children would delete the element without a key.
    ASSERT_TRUE(removeElementAt(defaults.subfolders(), 0));
    // Only "b" is left in the list by now, so index 1 is out of range and nothing is removed.
    EXPECT_FALSE(removeElementAt(defaults.subfolders(), 1));
    EXPECT_EQ(keys(defaults.subfolders()), QStringList{"b"});
    const auto left = children(defaults.root());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(attribute(left[0], "value"), "no key");
    // The new element goes to the end of the root, which is why the last child is examined next.
    appendElement(*defaults.xmlDocument(), defaults.root(), "subfolder", {{"key", "c"}, {"value", "v"}});
    // Attributes in the order given.
    EXPECT_TRUE(xmlString(*defaults.xmlDocument(), children(defaults.root()).back())
                    .contains(R"(<subfolder key="c" value="v"/>)"));
}

TEST(EmailImportDocumentsTest, AFailedWriteReportsAndKeepsWhatIsThere)
{
    QTemporaryDir folder;
    // A folder where the document should go: the replacement cannot take its place.
    const QString path = folder.filePath("a.emailsync.xml");
    // The folder has content, so a rename cannot replace it the way it could replace a file.
    ASSERT_TRUE(QDir().mkpath(path + "/inside"));
    const Document document = parse("<server user=\"x\"/>");
    QString error;
    EXPECT_FALSE(writeAtomically(*document, path, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(path + "/inside").isDir());
    // A parent that is a file.
    QFile blocker(folder.filePath("user"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The parent path names an ordinary file, so the missing folder cannot be created and the
    // write has to fail before any document exists.
    EXPECT_FALSE(writeAtomically(*document, folder.filePath("user/b.emailsync.xml"), &error));
}

} // namespace
} // namespace VelLox::App
