#include "platform/AlertBuilder.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <vector>

namespace VelLox::Platform {

namespace {

const char* const buttonIndexProperty = "velloxButtonIndex";
// Narrower alerts wrap a one-line title.
const int minimumAlertWidth = 420;

QMessageBox::Icon iconOf(AlertStyle style)
{
    switch (style) {
    case AlertStyle::Informational:
        return QMessageBox::Information;
    case AlertStyle::Warning:
        return QMessageBox::Warning;
    case AlertStyle::Critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// QMessageBox has no text field: it goes into the box's grid right below the informative text, and
// whatever sat below moves down a row. Done last, as QMessageBox rebuilds its grid when its parts change.
void insertBelowText(QMessageBox& box, QWidget* field)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* above = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (!above)
        above = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(above), &row, &column, &rowSpan, &columnSpan);
    struct Placed
    {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    std::vector<Placed> below;
    for (int i = grid->count() - 1; i >= 0; --i) {
        Placed placed{};
        grid->getItemPosition(i, &placed.row, &placed.column, &placed.rowSpan, &placed.columnSpan);
        if (placed.row > row) {
            placed.item = grid->takeAt(i);
            below.push_back(placed);
        }
    }
    for (const Placed& placed : below)
        grid->addItem(placed.item, placed.row + 1, placed.column, placed.rowSpan, placed.columnSpan,
                      placed.item->alignment());
    grid->addWidget(field, row + 1, column, 1, columnSpan);
}

} // namespace

std::unique_ptr<QMessageBox> AlertBuilder::build(const AlertRequest& request, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    // QMessageBox makes itself modal; whoever runs the alert chooses how.
    box->setWindowModality(Qt::NonModal);
    box->setObjectName(request.objectName);
    box->setIcon(iconOf(request.style));
    box->setText(request.title);
    box->setInformativeText(request.message);
    // Titles and messages carry names and errors from the server: never read as markup.
    box->setTextFormat(Qt::PlainText);
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        if (auto* label = box->findChild<QLabel*>(QLatin1String(name))) {
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
        }
    }
    const QStringList titles =
        request.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : request.buttons;
    for (int i = 0; i < titles.size(); ++i) {
        // The first button is the default; one titled "Cancel" answers the Escape key.
        const bool cancels = titles[i] == QLatin1String("Cancel");
        const auto role =
            i == 0 ? QMessageBox::AcceptRole : (cancels ? QMessageBox::RejectRole : QMessageBox::ActionRole);
        QPushButton* button = box->addButton(titles[i], role);
        button->setProperty(buttonIndexProperty, i);
        if (i == 0)
            box->setDefaultButton(button);
        if (cancels || titles.size() == 1)
            box->setEscapeButton(button);
    }
    if (!request.checkBoxText.isEmpty()) {
        auto* checkBox = new QCheckBox(request.checkBoxText, box.get());
        checkBox->setObjectName(QStringLiteral("alertCheckBox"));
        checkBox->setChecked(request.checkBoxChecked);
        box->setCheckBox(checkBox);
    }
    if (!request.details.isEmpty())
        box->setDetailedText(request.details);
    // The title stands out from the message, as on the desktop the alerts come from.
    if (auto* title = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
    }
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(minimumAlertWidth, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    if (request.hasTextField) {
        auto* field = new QLineEdit(request.textFieldText, box.get());
        field->setObjectName(QStringLiteral("alertTextField"));
        field->setPlaceholderText(request.textFieldPlaceholder);
        field->setEchoMode(request.secureTextField ? QLineEdit::Password : QLineEdit::Normal);
        field->setMinimumWidth(field->fontMetrics().averageCharWidth() * 40);
        insertBelowText(*box, field);
    }
    return box;
}

AlertAnswer AlertBuilder::answer(const QMessageBox& box)
{
    AlertAnswer answer;
    if (const QAbstractButton* clicked = box.clickedButton())
        answer.button = clicked->property(buttonIndexProperty).toInt();
    if (const QCheckBox* checkBox = box.checkBox())
        answer.checked = checkBox->isChecked();
    if (const auto* field = box.findChild<QLineEdit*>(QStringLiteral("alertTextField")))
        answer.text = field->text();
    return answer;
}

} // namespace VelLox::Platform
