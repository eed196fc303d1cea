/*
 * Provides the editors for criteria that hold text: an operator with an editable field, and a
 * read-only line for a quick search. A stored criterion fills the editor when it is built, and
 * criteriaData() makes a new criterion from what the editor then holds. In the editable kind,
 * typing sends a change notification, while Return asks for the search to run.
 */
#include "app/search/StringCriteriaView.h"

#include "app/search/ControlBuilder.h"
#include "app/search/CriteriaLineEdit.h"
#include "app/search/SearchChangeNotification.h"
#include "davclient/search/SearchCondition.h"
#include "davclient/search/SearchCriteria.h"
#include "guilib/bridge/OCUtils.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

namespace VelLox::App {

namespace {

// Null when no operator is selected; criteriaData() passes that null on to create().
std::shared_ptr<DavClient::SearchCondition> selected(const CriteriaCompareControl& control)
{
    const auto condition = control.condition();
    return condition ? condition->condition() : nullptr;
}

QString fromCore(const std::string& text)
{
    return Gui::OCUtils::stringToNSString(text);
}

} // namespace

// Strips spaces and tabs only, so line breaks at the ends stay, unlike with QString::trimmed().
// For a space, a tab, "a b" and a space, start stops at 2 and end at 5, which leaves "a b". In an
// all-blank text start meets end and the result is empty.
QString StringCriteriaView::trimmed(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

StringCriteriaView::StringCriteriaView(QWidget* view,
                                       const std::shared_ptr<DavClient::SearchCriteriaData>& criteria,
                                       Platform::NotificationCenter* center)
    : StringCriteriaView(view, criteria, center, Kind::Text)
{
}

StringCriteriaView::StringCriteriaView(QWidget* view,
                                       const std::shared_ptr<DavClient::SearchCriteriaData>& criteria,
                                       Platform::NotificationCenter* center, Kind kind)
    : m_center(center), m_compareControl(view, center), m_kind(kind)
{
    // The operators go in before selectCompareCondition() below, which needs them there to pick
    // from.
    if (kind == Kind::Content)
        m_compareControl.addContentItems();
    else
        m_compareControl.addStringItems();
    // The cast is unchecked: makeTextField() has to return a CriteriaLineEdit, whose returnKey
    // signal is connected below.
    auto* field = static_cast<CriteriaLineEdit*>(ControlBuilder::makeTextField());
    field->setObjectName(QStringLiteral("valueEdit"));
    m_valueEdit = field;
    if (kind == Kind::Content) {
        field->setFixedWidth(ContentCriteriaView::FieldWidth);
        place(view, field);
    } else {
        field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        place(view, field, 1);
    }
    // Filled before textChanged is connected, so loading a stored value doesn't call onValueEdit()
    // as if the user had typed.
    if (criteria) {
        field->setText(fromCore(criteria->getValue()));
        m_compareControl.selectCompareCondition(criteria->getCondition());
    }
    connect(field, &QLineEdit::textChanged, this, [this] { onValueEdit(); });
    connect(field, &CriteriaLineEdit::returnKey, this,
            [this] { SearchChangeNotification::run(m_center, m_valueEdit); });
    if (kind == Kind::Text)
        field->setFocus();
}

StringCriteriaView::~StringCriteriaView()
{
    removeFromSuperview();
}

void StringCriteriaView::onValueEdit()
{
    SearchChangeNotification::send(m_center, m_valueEdit);
}

// The destructor calls this too, so a row removed earlier passes through twice. That relies on
// m_valueEdit reading null once its widget is gone, which makes the second delete do nothing.
void StringCriteriaView::removeFromSuperview()
{
    delete m_valueEdit.data();
    m_compareControl.removeFromSuperview();
}

std::shared_ptr<DavClient::SearchCriteriaData> StringCriteriaView::criteriaData() const
{
    // A field that is already gone counts as empty text. Blanks inside the value are kept.
    const std::string value = trimmed(m_valueEdit ? m_valueEdit->text() : QString()).toStdString();
    if (m_kind == Kind::Content)
        return DavClient::ContentSearchCriteriaData::create(selected(m_compareControl), value);
    return DavClient::StringSearchCriteriaData::create(selected(m_compareControl), value);
}

std::optional<QString> StringCriteriaView::stringValue() const
{
    return trimmed(m_valueEdit ? m_valueEdit->text() : QString());
}

bool StringCriteriaView::isValid() const
{
    // The optional can be read unchecked because stringValue() above always returns one. A field
    // with only spaces or tabs is invalid.
    return !stringValue()->isEmpty();
}

QuickSearchCriteriaView::QuickSearchCriteriaView(
    QWidget* view, const std::shared_ptr<DavClient::SearchCriteriaData>& criteria,
    std::shared_ptr<const DavClient::QuickSearchConfig> config)
    : m_config(std::move(config))
{
    // Kept apart from the label, so criteriaData() returns the text exactly as it came, neither
    // trimmed nor cut out of the translated sentence. Without a criterion it stays empty.
    if (criteria)
        m_searchText = criteria->getValue();
    m_textView = new QLabel;
    m_textView->setObjectName(QStringLiteral("quickSearchText"));
    // Search text such as <b> then shows as typed and isn't taken as markup.
    m_textView->setTextFormat(Qt::PlainText);
    m_textView->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_textView->setForegroundRole(QPalette::PlaceholderText);
    m_textView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // In from the area's edge by the gap the other editors keep after their operator; the margin goes with
    // the text view when the row changes kind.
    m_textView->setContentsMargins(QuickSearchIndent, 0, 0, 0);
    m_textView->setText(
        QCoreApplication::translate("QuickSearchCriteriaView", "Search: Name or contents contains \"%1\"")
            .arg(fromCore(m_searchText)));
    place(view, m_textView, 1);
}

QuickSearchCriteriaView::~QuickSearchCriteriaView()
{
    removeFromSuperview();
}

void QuickSearchCriteriaView::removeFromSuperview()
{
    delete m_textView.data();
}

std::shared_ptr<DavClient::SearchCriteriaData> QuickSearchCriteriaView::criteriaData() const
{
    return DavClient::QuickSearchCriteriaData::create(m_searchText, m_config);
}

} // namespace VelLox::App
