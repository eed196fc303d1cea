#pragma once

#include "guilib/widgets/FlippedStackView.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace VelLox::Gui {

class PaletteSection;

// A vertical column of collapsible sections (the detail pane's details tab). Sections are only appended;
// those added before the view is made are laid out, in order, when it is. Main thread.
class PaletteController : public QObject
{
    Q_OBJECT

public:
    explicit PaletteController(QObject* parent = nullptr);
    ~PaletteController() override;

    // Made on first use: 320 × 200.
    FlippedStackView* view();
    bool isViewLoaded() const { return m_stackView != nullptr; }
    // Takes the section.
    void addSection(PaletteSection* section);
    const QList<PaletteSection*>& sections() const { return m_sections; }

private:
    void setupSection(PaletteSection* section);

    QPointer<FlippedStackView> m_stackView;
    QList<PaletteSection*> m_sections;
};

} // namespace VelLox::Gui
