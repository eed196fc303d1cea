#pragma once

#include "guilib/commands/DavGuiAction.h"

#include <QPoint>
#include <QStringList>

#include <memory>

class QMimeData;
class QWidget;

namespace VelLox::App {

// Paste: the clipboard goes into the controller's single folder the way a drop would. `invokerType` is the
// move-or-copy method: 0 asks at the pointer (or at the middle of the view when the pointer is outside it),
// 1 copies all versions, 2 the latest version, 3 moves. Main thread.
class GuiAction_paste : public Gui::DavGuiAction
{
public:
    static std::shared_ptr<GuiAction_paste> createWithController(Gui::GuiActionController* controller);
    static std::shared_ptr<GuiAction_paste> createWithController(Gui::GuiActionController* controller,
                                                                 unsigned invokerType);
    static QString titleForType(unsigned invokerType);
    static QStringList acceptedPasteboardTypes();
    // Where the question about a paste opens in `view` for a pointer at `global`: beside the pointer when it
    // is inside the view, else the view's middle.
    static QPoint pastePoint(const QWidget* view, const QPoint& global);

    unsigned invokerType() const { return m_invokerType; }
    void setInvokerType(unsigned type) { m_invokerType = type; }

    bool can() override;
    void invoke() override;

private:
    GuiAction_paste(Gui::GuiActionController* controller, unsigned invokerType);
    // The clipboard as one drag's data; null without a clipboard.
    std::unique_ptr<QMimeData> clipboard() const;

    unsigned m_invokerType;
};

} // namespace VelLox::App
