#include "app/mailimport/FieldValueController.h"

#include "app/mailimport/FieldValueProtocol.h"
#include "qtsupport/QtTestHelpers.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace VelLox::App {
namespace {

// The rule editor's part: a list of rows, one removable while there are two or more.
class RuleEditor : public FieldValueProtocol
{
public:
    // Counts the questions, so that a test can tell whether a row asked at all.
    bool canRemoveFVC(FieldValueController*) override
    {
        ++asked;
        return rows.size() > 1;
    }
    // Only records the request. The row stays in the list, so its pointer stays valid and the row
    // count does not drop.
    void removeFVC(FieldValueController* row) override { removed.push_back(row); }
    void addFVC() override { ++added; }

    // Puts the row in the list before refresh, so that canRemoveFVC already counts it: the first
    // row sees 1 and may not be removed, the second sees 2. Owner, values and enabled state are
    // set before the view is asked for.
    FieldValueController* make(std::optional<QString> field, std::optional<QString> comparator,
                               std::optional<QString> value, bool enabled = true)
    {
        rows.push_back(std::make_unique<FieldValueController>());
        auto* row = rows.back().get();
        row->setCalledFrom(this);
        row->setField(field, comparator, value);
        row->setEnabled(enabled);
        views.push_back(std::unique_ptr<QWidget>(row->view()));
        row->refresh();
        return row;
    }

    std::vector<std::unique_ptr<FieldValueController>> rows;
    // Declared after rows, so the widgets are destroyed before their controllers.
    std::vector<std::unique_ptr<QWidget>> views;
    std::vector<FieldValueController*> removed;
    int added = 0;
    int asked = 0;
};

// Sets TZ for the test's life.
class TimeZone
{
public:
    // Copies the old value before qputenv can overwrite it. A missing TZ is kept as an empty text,
    // which the destructor takes as a sign to unset the variable.
    explicit TimeZone(const char* zone) : m_old(std::getenv("TZ") ? std::getenv("TZ") : "")
    {
        qputenv("TZ", zone);
        // Makes the C library read TZ again; the destructor needs the same call after putting the
        // old value back.
        tzset();
    }
    ~TimeZone()
    {
        if (m_old.empty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_old.c_str());
        tzset();
    }

private:
    std::string m_old;
};

class FieldValueControllerTest : public ::testing::Test
{
protected:
    // The order matters: a row made without a field shows the first entry, "from".
    void SetUp() override { FieldValueController::fvcSetFields({"from", "to", "subject", "date sent"}); }
    static QStringList items(QComboBox* box)
    {
        QStringList titles;
        for (int i = 0; i < box->count(); ++i)
            titles << box->itemText(i);
        return titles;
    }
    RuleEditor editor;
};

TEST_F(FieldValueControllerTest, FieldDecidesComparatorsAndValueMode)
{
    auto* date = editor.make(QString("date sent"), std::nullopt, std::nullopt);
    EXPECT_TRUE(date->isDateMode());
    // isHidden tells the row's own choice. isVisible would be false for both controls, since no
    // window is shown.
    EXPECT_FALSE(date->fvcMatchesDate()->isHidden());
    EXPECT_TRUE(date->fvcMatchesValue()->isHidden());
    EXPECT_EQ(items(date->fvcComparator()), FieldValueController::dateComparators());

    auto* text = editor.make(QString("subject"), QString("ends with"), QString("Invoice "));
    EXPECT_FALSE(text->isDateMode());
    EXPECT_EQ(items(text->fvcComparator()), FieldValueController::textComparators());
    EXPECT_EQ(text->comparator(), "ends with");
    EXPECT_EQ(text->value(), "Invoice ");
    EXPECT_EQ(items(text->fvcField()), (QStringList{"from", "to", "subject", "date sent"}));

    // Text field to text field keeps the comparator; through "date sent" and back gives "contains".
    text->fvcField()->setCurrentText("from");
    text->onChangeField();
    EXPECT_EQ(text->comparator(), "ends with");
    text->fvcField()->setCurrentText("date sent");
    text->onChangeField();
    // "ends with" is not a date comparator, so the first date one takes over. On the way back
    // "before" is no text comparator, and "contains" replaces it.
    EXPECT_EQ(text->comparator(), "before");
    text->fvcField()->setCurrentText("to");
    text->onChangeField();
    EXPECT_EQ(text->comparator(), "contains");
    // The text value outlives the detour through the date field, trailing space included.
    EXPECT_EQ(text->value(), "Invoice ");

    // What is not offered is added and stays selected, so saving writes it back.
    auto* odd = editor.make(QString("x-priority"), QString("contains"), QString("1"));
    EXPECT_EQ(odd->field(), "x-priority");
    auto* mixed = editor.make(QString("date sent"), QString("regex"), QString("2024-02-29"));
    EXPECT_EQ(mixed->comparator(), "regex");
    EXPECT_EQ(items(mixed->fvcComparator()), (QStringList{"before", "since", "regex"}));

    // A new row with no values: the first field and comparator.
    auto* fresh = editor.make(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(fresh->field(), "from");
    EXPECT_EQ(fresh->comparator(), "contains");
    EXPECT_EQ(fresh->value(), "");
}

TEST_F(FieldValueControllerTest, EnabledStateAndOwnerRequests)
{
    auto* only = editor.make(QString("from"), std::nullopt, QString("a@example.com"));
    EXPECT_FALSE(only->removeButton()->isEnabled());
    EXPECT_TRUE(only->addButton()->isEnabled());
    auto* second = editor.make(QString("to"), std::nullopt, std::nullopt);
    // The first row was last refreshed while it was alone, so it has to ask its owner again.
    only->refresh();
    EXPECT_TRUE(only->removeButton()->isEnabled());
    EXPECT_TRUE(second->removeButton()->isEnabled());

    const int asked = editor.asked;
    auto* off = editor.make(QString("to"), std::nullopt, std::nullopt, false);
    // A disabled row does not even ask, although with three rows the answer would be yes.
    EXPECT_EQ(editor.asked, asked);
    for (QWidget* control :
         std::initializer_list<QWidget*>{off->fvcField(), off->fvcComparator(), off->fvcMatchesValue(),
                                         off->fvcMatchesDate(), off->addButton(), off->removeButton()})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();

    only->addButton()->click();
    second->removeButton()->click();
    EXPECT_EQ(editor.added, 1);
    EXPECT_EQ(editor.removed, std::vector<FieldValueController*>{second});
}

TEST_F(FieldValueControllerTest, StoredDayComesBackUnchangedInEveryTimeZone)
{
    // The zones lie at UTC+14, UTC-12 (the sign in "Etc/GMT+12" is reversed) and UTC. A day
    // converted through a point in time could slip to its neighbour at either end; leap day and
    // the turn of the year would show it.
    for (const char* zone : {"Pacific/Kiritimati", "Etc/GMT+12", "UTC"}) {
        TimeZone tz(zone);
        for (const QString day : {"2024-02-29", "2023-12-31", "2024-01-01", "1999-07-15"}) {
            SCOPED_TRACE(std::string(zone) + " " + day.toStdString());
            auto* row = editor.make(QString("date sent"), QString("since"), day);
            EXPECT_EQ(row->fvcMatchesDate()->date(), QDate::fromString(day, Qt::ISODate));
            EXPECT_EQ(row->value(), day);
            EXPECT_EQ(row->fvcMatchesValue()->text(), day);
        }
    }
}

TEST_F(FieldValueControllerTest, LooksAsAUserSeesIt)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* text = editor.make(QString("subject"), QString("starts with"), QString("Invoice"));
    auto* date = editor.make(QString("date sent"), QString("before"), QString("2024-02-29"));
    layout->addWidget(text->view());
    layout->addWidget(date->view());
    // The layout has made the window parent of both views, and it deletes them. Without the
    // release the editor would delete them a second time. Front and back cover exactly the two
    // rows made here.
    editor.views.front().release();
    editor.views.back().release();
    window.resize(560, 80);
    EXPECT_FALSE(VelLox::Test::grabToPng(&window, "condition-rows").isEmpty());
}

} // namespace
} // namespace VelLox::App
