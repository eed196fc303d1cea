/*
 * Works out the colours and font weight of a listing row just before it is painted. The base
 * delegate fills the style option first; the row's object then supplies a background tint and,
 * while the preference for checked-out items is on, a bold font or a text colour. Later steps
 * overwrite earlier ones, so their order is their precedence.
 */
#include "app/browser/NoEmphasisTableRowView.h"

#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/browser/TreeViewItemModel.h"
#include "guilib/model/NamedColours.h"
#include "guilib/prefs/PreferenceController.h"

namespace VelLox::App {

namespace {

std::optional<QColor> namedProperty(const Gui::GuiDavObjectPtr& object, const std::string& property)
{
    const QString name = QString::fromStdString(property);
    if (!object || !object->hasProperty(name))
        return std::nullopt;
    return Gui::NamedColours::colourWithName(object->propertyString(name));
}

} // namespace

NoEmphasisTableRowView::NoEmphasisTableRowView(Gui::TreeViewItemModel* model, QObject* parent)
    : ContentViewDelegate(model, parent), m_rows(model)
{
}

void NoEmphasisTableRowView::setDavClient(Gui::GuiDavClient* client)
{
    m_client = client;
    // The guard turns null when the client is destroyed while the raw pointer does not, so the
    // guard has to be tested before m_client is used.
    m_clientGuard = client;
}

std::optional<QColor> NoEmphasisTableRowView::backgroundColorForDavObject(const Gui::GuiDavObjectPtr& object)
{
    auto colour = namedProperty(object, WebDAV::PropertyNames::BackgroundColour);
    if (colour)
        colour->setAlphaF(0.33f);
    return colour;
}

std::optional<QColor> NoEmphasisTableRowView::desiredColor(const QModelIndex& index) const
{
    return backgroundColorForDavObject(m_rows->davObjectForIndex(index));
}

void NoEmphasisTableRowView::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    ContentViewDelegate::initStyleOption(option, index);
    const auto object = m_rows->davObjectForIndex(index);
    if (!object)
        return;
    if (const auto tint = desiredColor(index)) {
        option->backgroundBrush = *tint;
        // The highlight becomes the tint itself, so a selected tinted row looks as it did unselected.
        option->palette.setColor(QPalette::Highlight, *tint);
        option->palette.setColor(QPalette::HighlightedText, option->palette.color(QPalette::Text));
    }
    if (!Gui::PreferenceController::hiliteCheckedoutItems())
        return;
    std::optional<QColor> textColour;
    const bool ours = object->isCheckedOut() && m_clientGuard && m_client->canCheckinObject(object);
    // Assigns the weight both ways: a bold font set by the base class is dropped for a row that is
    // not checked out to the user.
    option->font.setBold(ours);
    if (object->isCheckedOut() && !ours)
        textColour = QColor(Qt::lightGray);
    if (auto own = namedProperty(object, WebDAV::PropertyNames::ForegroundColour))
        textColour = own;
    if (textColour) {
        option->palette.setColor(QPalette::Text, *textColour);
        // Replaces the value set along with the tint, so the name keeps this colour while the row
        // is selected.
        option->palette.setColor(QPalette::HighlightedText, *textColour);
    }
}

} // namespace VelLox::App
