#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QPalette;
class QWidget;

namespace VelLox::Gui {

// The interface's shared look. Colour and font methods return the same object on every call (except
// detailSectionBackgroundColor). Fonts need the QGuiApplication; call on the main thread.
class VelLoxStyle
{
public:
    static const QColor& viewPaneBackgroundColor();
    static const QColor& detailRightBackgroundColor();
    static QColor detailSectionBackgroundColor();
    static const QColor& panelDividerColor();
    static const QColor& detailNavBarColor();
    static const QColor& detailControlBarColor();
    static const QColor& detailSectionHeaderTextColor();
    static const QFont& detailSectionHeaderFont();
    static const QFont& detailTitleFont();
    static const QFont& detailToolbarButtonFont();
    static const QColor& detailTabFontColor();
    static const QColor& detailSectionHeaderColor();
    static const QColor& detailTagGroupColor();
    static const QFont& detailTagGroupFont();
    static const QColor& detailTagTitleColor();
    static const QFont& detailTagTitleFont();
    static const QColor& detailTagInfoColor();
    static const QFont& detailTagInfoFont();
    static qreal detailTagLineSpacing();
    static const QColor& searchPanelBackgroundColor();
    static const QColor& detailItemHoverBackgroundColor();
    static const QColor& detailItemHoverOutlineColor();
    static bool tablesUseAlternatingRows() { return false; }
    // Icon theme names.
    static QString addImageName();
    static QString delImageName();
    static const QColor& navigationButtonColor();
    static const QColor& navigationButtonDisabledColor();

    // The line spacing for tag lines in `font`: half its point size, rounded up. A pixel-sized font
    // (pointSizeF -1) is measured by the size it is shown at.
    static qreal lineSpacingForFont(const QFont& font);

    // The general system font and the smallest readable one.
    static QFont regularSystemFont();
    static QFont smallSystemFont();

    // Text for a bar painted in one of the fixed colours above: `text` (the palette's) while it stands out
    // from `background`, else black or white, whichever does. A dark palette keeps the light bars readable.
    static QColor readableTextOn(const QColor& background, const QColor& text);
    // A fixed bar colour as shown under `palette`: itself under a light palette; under a dark one, which
    // the fixed light greys would turn into pale strips, the palette's window a shade lighter.
    static QColor shownOn(const QColor& fixed, const QPalette& palette);
    // Paints `widget` in the fixed `background` as shown under its palette, and gives its text roles a
    // colour readable on that.
    static void fillBackground(QWidget* widget, const QColor& background);
};

} // namespace VelLox::Gui
