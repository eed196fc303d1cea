#pragma once

#include "guilib/widgets/PaletteHeaderView.h"

#include <QObject>
#include <QPointer>

namespace VelLox::Gui {

class PaletteBodyController;

// One collapsible section of a palette: a header and a body that follows the header's state. Main thread.
class PaletteSection : public QObject
{
    Q_OBJECT

public:
    // Takes the body; state 1 open, 0 closed, applied without animation.
    PaletteSection(PaletteBodyController* body, const QString& title, int state, QObject* parent = nullptr);
    ~PaletteSection() override;

    int state() const;
    // Without animation.
    void setState(int state);
    PaletteHeaderView* header() const { return m_header; }
    PaletteBodyController* body() const { return m_body; }

private:
    QPointer<PaletteHeaderView> m_header;
    PaletteBodyController* m_body;
};

} // namespace VelLox::Gui
