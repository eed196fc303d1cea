/*
 * Builds the tag list of the details pane for one object and lays it out by hand in a title and a
 * value column. The first call of view() runs loadView, which creates the widget, lets addContent
 * add the rows and then sets positions and height. The add methods create styled labels and pass
 * them through addLine, which puts them in the view and appends them to m_lines, the order in
 * which they appear. m_tagNames collects the properties shown or deliberately hidden. Later width
 * changes come back through the view's resize event and repeat the layout.
 */
#include "app/details/DetailCommonTagViewBase.h"

#include "app/details/DetailColours.h"
#include "common/DateTime.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/bridge/VelLoxStyle.h"
#include "guilib/model/StatusImageCache.h"
#include "guilib/quicklook/QuickLookController.h"
#include "guilib/tags/BuiltInTagNames.h"
#include "guilib/widgets/ColorCategories.h"
#include "guilib/widgets/FlippedView.h"
#include "guilib/widgets/TailElidedLabel.h"

#include <QFileInfo>
#include <QLabel>
#include <QResizeEvent>

#include <algorithm>

namespace VelLox::App {

using namespace Gui;
namespace Names = WebDAV::PropertyNames;

namespace {

// The first layout uses this width; the height is replaced as soon as the rows have been measured.
constexpr int InitialWidth = 320;
constexpr int InitialHeight = 200;
constexpr double TitleShare = 0.4;

// The common view: tells its controller when its size changes.
class CommonTagView : public FlippedView
{
public:
    explicit CommonTagView(std::function<void()> resized) : m_resized(std::move(resized)) {}

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        FlippedView::resizeEvent(event);
        if (m_resized)
            m_resized();
    }

private:
    std::function<void()> m_resized;
};

// Both text roles get the colour, so the field looks the same whichever of them it is drawn with.
// The rest of the field's palette is kept.
void styleField(QLabel* field, const QFont& font, const QColor& color)
{
    field->setFont(font);
    QPalette palette = field->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    field->setPalette(palette);
}

QString qualified(const std::string& property)
{
    return OCUtils::stringToNSString(property);
}

// Recognises dates by name for properties that have no definition to tell their type.
bool isDateProperty(const QString& name)
{
    for (const std::string* property : {&Names::CreationDate, &Names::GetLastModified, &Names::FileCreated,
                                        &Names::FileModified, &Names::CheckedOutDate})
        if (name == qualified(*property))
            return true;
    return false;
}

// Plain text shows markup in a value literally instead of rendering it. Word wrap is what lets a
// label report a height for a given width.
QLabel* setUpTextField(QLabel* field)
{
    field->setTextFormat(Qt::PlainText);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    field->setWordWrap(true);
    field->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    field->setContentsMargins(0, 0, 0, 0);
    return field;
}

} // namespace

DetailCommonTagViewBase::DetailCommonTagViewBase(GuiDavClient* davClient, const GuiDavObjectPtr& davObject,
                                                 QuickLookSource delegate, QObject* parent)
    : QObject(parent), m_davClient(davClient), m_davObject(davObject), m_delegate(std::move(delegate))
{
}

// A view that was put into a parent widget is deleted by that parent; only one without a parent is
// deleted here.
DetailCommonTagViewBase::~DetailCommonTagViewBase()
{
    if (m_view && !m_view->parent())
        delete m_view;
}

QWidget* DetailCommonTagViewBase::view()
{
    if (!m_view)
        loadView();
    return m_view;
}

// Fetched on first use and kept, so all rows are built from the same definitions.
const PropertyDefArray& DetailCommonTagViewBase::tagList()
{
    if (!m_tagList)
        m_tagList = m_davClient ? m_davClient->allMetaTags() : PropertyDefArray();
    return *m_tagList;
}

// The order matters: m_view must be set before addContent, because addLine gives the labels this
// parent, and addConstraints can only measure rows that exist. The lists are cleared first so that
// rows of an earlier view don't remain.
void DetailCommonTagViewBase::loadView()
{
    // The view may outlive this object when a parent widget owns it; the guarded pointer turns
    // late resize events into nothing.
    QPointer<DetailCommonTagViewBase> self(this);
    auto* view = new CommonTagView([self] {
        if (self)
            self->onFrameSizeChanged();
    });
    view->setObjectName(QStringLiteral("DetailCommonTagView"));
    view->resize(InitialWidth, InitialHeight);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_view = view;
    m_lines.clear();
    m_tagNames.clear();
    addContent();
    addConstraints();
    // Remembers the width just laid out, so a resize event with the same width does no work.
    m_lastWidth = view->width();
    view->update();
}

QLabel* DetailCommonTagViewBase::createTextField() const
{
    return setUpTextField(new QLabel);
}

QLabel* DetailCommonTagViewBase::createSingleLineTextField() const
{
    // Ends in "..." where the view is narrower than the text.
    QLabel* field = setUpTextField(new TailElidedLabel);
    // Reverses two settings of setUpTextField: the name must stay on one line, and it offers no
    // text selection because a click on it opens the attachment.
    field->setWordWrap(false);
    field->setTextInteractionFlags(Qt::NoTextInteraction);
    return field;
}

void DetailCommonTagViewBase::addLine(std::unique_ptr<CommonTagViewLine> line)
{
    // Every field belongs to the view; those without text stay hidden.
    if (QWidget* title = line->titleView()) {
        // Setting a parent hides a widget, so the visibility has to be set afterwards.
        title->setParent(m_view);
        title->setVisible(line->hasTitle());
    }
    if (QWidget* value = line->valueView()) {
        value->setParent(m_view);
        value->setVisible(line->hasValue());
    }
    m_lines.push_back(std::move(line));
}

// Without a value the row becomes a heading, which layoutForWidth spreads over both columns. Font,
// indent and text are set before the line is made, since its constructor measures the labels.
void DetailCommonTagViewBase::addTitle(const QString& title, const std::optional<QString>& value, bool isIndented)
{
    QLabel* titleField = createTextField();
    titleField->setObjectName(QStringLiteral("tagTitle"));
    styleField(titleField, VelLoxStyle::detailTagTitleFont(), DetailColours::title(titleField->palette()));
    if (isIndented)
        titleField->setContentsMargins(int(Indent), 0, 0, 0);
    titleField->setText(title);
    QLabel* valueField = createTextField();
    valueField->setObjectName(QStringLiteral("tagValue"));
    styleField(valueField, VelLoxStyle::detailTagInfoFont(), DetailColours::value(valueField->palette()));
    valueField->setText(value.value_or(QString()));
    addLine(std::make_unique<CommonTagPropertyLine>(titleField, valueField));
}

void DetailCommonTagViewBase::addStatus(const QString& title, const QString& value, const QColor& color)
{
    QLabel* titleField = createTextField();
    titleField->setObjectName(QStringLiteral("tagTitle"));
    styleField(titleField, VelLoxStyle::detailTagTitleFont(), DetailColours::title(titleField->palette()));
    titleField->setText(title);
    QLabel* valueField = createTextField();
    valueField->setObjectName(QStringLiteral("tagValue"));
    // Kept on one line so that the dot follows directly after the text.
    valueField->setWordWrap(false);
    styleField(valueField, VelLoxStyle::detailTagInfoFont(), DetailColours::value(valueField->palette()));
    valueField->setText(value);
    auto line = std::make_unique<CommonTagStatusLine>(titleField, valueField);
    line->setColor(color);
    addLine(std::move(line));
}

void DetailCommonTagViewBase::addAttachment(const QString& filename)
{
    QLabel* name = createSingleLineTextField();
    name->setObjectName(QStringLiteral("attachmentName"));
    styleField(name, VelLoxStyle::detailTagInfoFont(), DetailColours::value(name->palette()));
    name->setText(filename);
    name->setToolTip(filename);
    const QIcon icon = m_davClient ? m_davClient->imageCache().imageForFileName(filename) : QIcon();
    auto line = std::make_unique<CommonTagAttachmentLine>(name, icon);
    QPointer<DetailCommonTagViewBase> self(this);
    // Made after the line, whose constructor puts the icon and the name into the view: the
    // recognizer looks for those children only once. The view owns it.
    new AttachmentGestureRecognizer(
        line->valueView(),
        [self](AttachmentGestureRecognizer* recognizer) {
            if (self)
                self->onClickAttachment(recognizer);
        },
        filename);
    addLine(std::move(line));
}

bool DetailCommonTagViewBase::hasProperty(const std::string& property) const
{
    return m_davObject && m_davObject->hasProperty(qualified(property));
}

QString DetailCommonTagViewBase::rawText(const std::string& property) const
{
    return m_davObject ? m_davObject->propertyString(qualified(property)) : QString();
}

// Marks a property as dealt with without giving it a row. It neither removes a row already added
// nor stops addLineForProperty from adding one later.
void DetailCommonTagViewBase::hide(const std::string& property)
{
    m_tagNames.insert(qualified(property));
}

// Adds a row only if the object has the property and its text isn't empty; only then is the name
// recorded. A property with a non-date definition is formatted by the object, while dates and
// properties without a definition start from the raw text. A null title is replaced by the
// definition's display name or, without a definition, by the built-in title or name.
void DetailCommonTagViewBase::addLineForProperty(const std::string& property, const QString& title, bool isIndented)
{
    if (!hasProperty(property))
        return;
    const QString name = qualified(property);
    const OCPropertyDefPtr definition = tagList().tagFromName(name);
    QString lineTitle = title;
    QString value;
    if (definition && !definition->isDate()) {
        if (lineTitle.isNull())
            lineTitle = definition->displayName();
        const std::shared_ptr<const Properties::IPropertyContext> context =
            m_davClient ? m_davClient->client() : nullptr;
        value = m_davObject->formattedPropertyValue(*definition, context);
    } else {
        if (!definition)
            NorvikLog(7, "No Property Definition for {}", name);
        if (lineTitle.isNull())
            lineTitle = definition ? definition->displayName() : Gui::BuiltInTagNames::titleOrName(name);
        // A definition that gets here is a date, so its raw text is reformatted below. Without
        // one, only the names in isDateProperty count as dates, and other text is shown as
        // received.
        value = rawText(property);
        // Every date of the pane in the one form the lists show, whichever form the server sent it in.
        if ((definition || isDateProperty(name)) && !value.isEmpty())
            value = QString::fromStdString(datetimeForDisplayFromString(value.toStdString()));
    }
    if (value.isEmpty())
        return;
    addTitle(lineTitle, value, isIndented);
    m_tagNames.insert(name);
}

// Collects the object's properties that pass the filter and lists them, indented, under a heading.
// If none pass, the heading is left out as well. An object must be set.
void DetailCommonTagViewBase::addSection(const QString& title,
                                         const std::function<bool(const OCPropertyDef&)>& filter)
{
    QList<OCPropertyDefPtr> collected;
    for (const OCPropertyDefPtr& definition : tagList().items()) {
        if (m_davObject->hasProperty(definition->tagName()) && filter(*definition))
            collected.append(definition);
    }
    if (collected.isEmpty())
        return;
    // Plain code-unit order, as the list has always been sorted.
    std::stable_sort(collected.begin(), collected.end(), [](const OCPropertyDefPtr& a, const OCPropertyDefPtr& b) {
        // Capitals sort before small letters, so "Zeta" precedes "alpha"; equal names keep the
        // order of the tag list.
        return a->displayName().compare(b->displayName(), Qt::CaseSensitive) < 0;
    });
    addTitle(title, std::nullopt, false);
    // The null title makes each row use its definition's display name.
    for (const OCPropertyDefPtr& definition : collected)
        addLineForProperty(OCUtils::stringFromNSString(definition->tagName()), QString(), true);
}

// Places the rows from top to bottom for the given width and returns the total height needed. A
// first pass finds the widest title and value, from which the two columns follow; a second sets
// the geometry. It leaves the view's own size alone, which is up to the callers.
double DetailCommonTagViewBase::layoutForWidth(double width)
{
    double maxTitle = 0;
    double maxValue = 0;
    for (const auto& line : m_lines) {
        // Headings count here too, although they are not confined to the title column later.
        if (line->hasTitle())
            maxTitle = std::max(maxTitle, line->titleWidth());
        if (line->hasValue())
            maxValue = std::max(maxValue, line->valueWidth());
    }
    if (m_lines.empty())
        return EmptyHeight;
    const double available = width - LeftMargin - ColumnGap - RightMargin;
    // Titles get the width they need, limited to what the values leave over or 40 % of the space,
    // whichever is more. With 300 available and values 250 wide, the limit is max(50, 120) = 120:
    // titles 100 wide get 100, titles 180 wide get 120 and wrap. With values 150 wide the limit
    // rises to 150.
    const double titleColumn = std::min(maxTitle, std::max(available - maxValue, TitleShare * available));
    const double valueColumn = available - titleColumn;
    const double valueX = LeftMargin + titleColumn + ColumnGap;
    const double spanned = width - LeftMargin - RightMargin;
    double y = TopMargin;
    bool first = true;
    for (const auto& line : m_lines) {
        if (!first)
            y += RowGap;
        first = false;
        double rowHeight = 0;
        // A value without a title, such as an attachment, still starts in the value column, so it
        // lines up with the others.
        if (line->hasValue()) {
            if (line->hasTitle()) {
                const double height = line->titleHeightForWidth(titleColumn);
                line->titleView()->setGeometry(QRectF(LeftMargin, y, titleColumn, height).toRect());
                rowHeight = height;
            }
            const double height = line->valueHeightForWidth(valueColumn);
            line->valueView()->setGeometry(QRectF(valueX, y, valueColumn, height).toRect());
            // The taller of the two cells sets the row height, so a wrapped title doesn't run into
            // the next row.
            rowHeight = std::max(rowHeight, height);
        } else if (line->hasTitle()) {
            rowHeight = line->titleHeightForWidth(spanned);
            line->titleView()->setGeometry(QRectF(LeftMargin, y, spanned, rowHeight).toRect());
        }
        y += rowHeight;
    }
    // The top margin is used again below the last row.
    return y + TopMargin;
}

void DetailCommonTagViewBase::addConstraints()
{
    m_expandedHeight = layoutForWidth(m_view->width());
    // Rounded up so that a fraction doesn't cut the last row: 143.2 becomes 144.
    m_view->setFixedHeight(int(std::ceil(m_expandedHeight)));
}

int DetailCommonTagViewBase::heightConstraint() const
{
    return m_view ? m_view->height() : 0;
}

void DetailCommonTagViewBase::updateViewConstraints()
{
    m_expandedHeight = layoutForWidth(m_view->width());
    m_view->setFixedHeight(int(std::ceil(m_expandedHeight)));
}

// Only a new width calls for a new layout. Setting the fixed height in updateViewConstraints can
// itself cause a resize event; as m_lastWidth is stored beforehand, that event ends at the test
// and doesn't loop.
void DetailCommonTagViewBase::onFrameSizeChanged()
{
    if (!m_view || m_view->width() == m_lastWidth)
        return;
    m_lastWidth = m_view->width();
    updateViewConstraints();
}

// Decided by the file name's ending alone, in either case: "Offer.MSG" counts as an e-mail.
bool DetailCommonTagViewBase::isEmail() const
{
    if (!m_davObject)
        return false;
    const QString extension = QFileInfo(m_davObject->baseName()).suffix().toLower();
    return extension == QLatin1String("eml") || extension == QLatin1String("msg") ||
           extension == QLatin1String("emlx");
}

void DetailCommonTagViewBase::onClickAttachment(AttachmentGestureRecognizer* recognizer)
{
    // The panel is asked for at the time of the click; if there is none, the click has no effect.
    QuickLookController* quickLook = m_delegate ? m_delegate() : nullptr;
    if (!quickLook)
        return;
    quickLook->setAttachment(recognizer->filename(), m_davObject, m_davClient);
    // toggle is called only for a hidden panel, so clicking another attachment changes the content
    // of an open one without closing it.
    if (!quickLook->isVisible())
        quickLook->toggle();
}

// The order of the calls is the order of the rows, and properties the object lacks leave no gap.
// Where a property is replaced by another row or left out on purpose, hide records it as dealt
// with. An object must be set, as it is used without a check.
void DocumentDetailCommonTagView::addContent()
{
    const bool email = isEmail();
    const GuiDavObjectPtr& object = davObject();
    if (email) {
        for (const char* header : {"email:/Subject", "email:/Date", "email:/To", "email:/From", "email:/Cc",
                                   "email:/Bcc", "email:/Attachment-Count"})
            addLineForProperty(header);
        if (const OCPropertyDefPtr names = tagList().tagFromName(QStringLiteral("email:/Attachment-Name"))) {
            // Copied under the object's lock, formatted after it.
            const PropertySnapshot snapshot(object);
            // Gives one row per attachment name; without a formatted value there are none.
            for (const QString& name : snapshot.formatted(*names, davClient()).value_or(QStringList()))
                addAttachment(name);
        }
        hide(Names::VersionName);
    } else {
        addLineForProperty(Names::DisplayName);
        addLineForProperty(Names::VersionName, tr("Version"), false);
    }
    addLineForProperty(Names::CreationDate, tr("Initial Check In"), false);
    // The initial creator takes precedence; the general creator name fills the same row only when
    // that one is absent.
    if (hasProperty(Names::InitialCreatorUserDisplayName)) {
        addLineForProperty(Names::InitialCreatorUserDisplayName, tr("Initial Check In By"), false);
        hide(Names::CreatorDisplayName);
    } else {
        addLineForProperty(Names::CreatorDisplayName, tr("Initial Check In By"), false);
    }
    // Compares the raw text, so a missing version does not count as the first.
    const bool firstVersion = rawText(Names::VersionName) == QLatin1String("1");
    if (firstVersion) {
        // This row is fixed text and not a property's value, so addTitle records no name and the
        // modification date has to be hidden explicitly.
        addTitle(tr("Last Updated"), tr("Never"), false);
        hide(Names::GetLastModified);
        hide(Names::CheckedIn);
    } else {
        addLineForProperty(Names::GetLastModified, tr("Last Updated"), false);
    }
    if (object->isDocument()) {
        const bool checkedOut = object->isCheckedOut();
        addStatus(tr("Current Status"), checkedOut ? tr("Checked Out") : tr("Checked In"),
                  checkedOut ? vl_checkedOutStatusColor() : vl_checkedInStatusColor());
        if (checkedOut) {
            addLineForProperty(Names::CheckedOutUserDisplayName, tr("Checked Out By"), true);
            addLineForProperty(Names::CheckedOutDate, tr("Checked Out Date"), true);
            hide(Names::CheckedOutUser);
            hide(Names::CheckedInUserDisplayName);
            hide(Names::CheckedInUser);
        } else {
            // For a first version the row is left out; the initial check-in rows above already
            // cover that check-in.
            if (!firstVersion)
                addLineForProperty(Names::CheckedInUserDisplayName, tr("Checked In By"), true);
            else
                hide(Names::CheckedInUserDisplayName);
            // The checkout details have no row while the document is checked in, but they are
            // still recorded as dealt with.
            for (const std::string* name : {&Names::CheckedInUser, &Names::CheckedOutDate, &Names::CheckedOutUser,
                                            &Names::CheckedOutUserDisplayName})
                hide(*name);
        }
    }
    if (object->isDocumentVersion())
        addLineForProperty(Names::CheckedInUserDisplayName, tr("Checked In By"), false);
    addLineForProperty(Names::DocumentID);
    addLineForProperty(Names::FileCreated);
    addLineForProperty(Names::FileModified);
    addLineForProperty(Names::GetContentLength, tr("Size"), false);
    addLineForProperty(Names::Comment);
    // The two closing sections choose properties by namespace, so new tags in them appear without
    // a change here.
    addSection(tr("Custom Tags"),
               [](const OCPropertyDef& definition) { return definition.tagNamespace() == QLatin1String("RAZEZE:"); });
    addSection(tr("Merge Info"),
               [](const OCPropertyDef& definition) { return definition.tagNamespace() == QLatin1String("MERGE:"); });
}

} // namespace VelLox::App
