#include "app/browser/DetailTabStyle.h"

#include <QTabBar>

#include <cmath>

namespace VelLox::App {

namespace {

QString colourOrNone(const QColor& colour)
{
    return colour.isValid() ? colour.name(QColor::HexArgb) : QStringLiteral("transparent");
}

} // namespace

DetailTabStyle::DetailTabStyle() : textColor(Qt::black) {}

int DetailTabStyle::tabHeight() const
{
    return int(std::lround(font.pointSizeF() + 2 * verticalPadding));
}

void DetailTabStyle::applyTo(QTabBar* bar) const
{
    bar->setFont(font);
    bar->setDrawBase(false);
    bar->setExpanding(false);
    bar->setTabsClosable(false);
    bar->setContentsMargins(int(horizontalMargin), int(topMargin), int(horizontalMargin), 0);
    const QString border =
        borderColor.isValid()
            ? QStringLiteral("1px solid %1; border-bottom: none").arg(colourOrNone(borderColor))
            : QStringLiteral("none");
    // The tab's height holds the font and the vertical padding; the text is centred in it.
    bar->setStyleSheet(QStringLiteral("QTabBar { margin-left: %1px; }"
                                      "QTabBar::tab { background: %2; color: %3; border: %4;"
                                      " padding: %5px %6px; margin: 0; height: %7px; }"
                                      "QTabBar::tab:selected { font-weight: bold; }"
                                      "QTabBar::tab:disabled { color: palette(mid); }")
                           .arg(int(horizontalMargin))
                           .arg(colourOrNone(tabBackgroundColor), colourOrNone(textColor), border)
                           .arg(0)
                           .arg(horizontalPadding)
                           .arg(tabHeight()));
}

} // namespace VelLox::App
