#pragma once

#include "guilib/browser/ContentViewDelegate.h"
#include "guilib/model/GuiDavObject.h"

#include <QColor>
#include <QPointer>

#include <optional>

namespace VelLox::Gui {
class GuiDavClient;
} // namespace VelLox::Gui

namespace VelLox::App {

// Paints the content outline's rows: a row whose object names a background colour keeps that tint
// whether selected or not (selection never repaints it with the highlight), and, while checked-out items
// are highlighted, the names of documents checked out to the user are bold and those checked out to
// others grey, with the object's own text colour over both. Main thread.
class NoEmphasisTableRowView : public Gui::ContentViewDelegate
{
    Q_OBJECT

public:
    NoEmphasisTableRowView(Gui::TreeViewItemModel* model, QObject* parent = nullptr);

    void setDavClient(Gui::GuiDavClient* client);

    // The tint of a row: the colour its "RAZEZE:/BackgroundColour" names, at alpha 0.33.
    static std::optional<QColor> backgroundColorForDavObject(const Gui::GuiDavObjectPtr& object);
    // The desired colour of the row at `index`, none for an untinted row.
    std::optional<QColor> desiredColor(const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    Gui::TreeViewItemModel* m_rows;
    Gui::GuiDavClient* m_client = nullptr;
    QPointer<QObject> m_clientGuard;
};

} // namespace VelLox::App
