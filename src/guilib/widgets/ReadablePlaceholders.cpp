/*
 * Replaces placeholder colours that stand out too little from the field's base, in a given palette
 * or in the application's own. Installing puts an event filter on the application object and
 * corrects the current palette; each later palette change passes through the same correction.
 */
#include "guilib/widgets/ReadablePlaceholders.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>
#include <cmath>

namespace VelLox::Gui::ReadablePlaceholders {

namespace {

constexpr double minimumContrast = 3.0;
// How far the placeholder goes from the base towards the text.
constexpr double textShare = 0.6;

// Relative luminance as WCAG defines it: each channel is made linear, then weighted. The weights
// add up to 1, so black gives 0 and white 1. Alpha is ignored, so translucent colours must go
// through shownOn first.
double luminance(const QColor& colour)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// `over` as it shows on `under`: its transparency mixed in.
QColor shownOn(const QColor& over, const QColor& under)
{
    const double alpha = over.alphaF();
    return QColor::fromRgbF(float(over.redF() * alpha + under.redF() * (1 - alpha)),
                            float(over.greenF() * alpha + under.greenF() * (1 - alpha)),
                            float(over.blueF() * alpha + under.blueF() * (1 - alpha)));
}

// A share of 0 gives the base and 1 the text. White text on black at 0.6 gives a grey of 0.6, with
// a contrast of about 7.4.
QColor mixed(const QColor& base, const QColor& text, double share)
{
    return QColor::fromRgbF(float(base.redF() + (text.redF() - base.redF()) * share),
                            float(base.greenF() + (text.greenF() - base.greenF()) * share),
                            float(base.blueF() + (text.blueF() - base.blueF()) * share));
}

class PaletteWatch : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A filter on the application object sees the events of other objects too, hence the check
        // on the receiver.
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
            apply();
        // Returning false lets the event go on to its receiver.
        return false;
    }

public:
    static void apply()
    {
        const QPalette now = QApplication::palette();
        // The setPalette below triggers this filter again. That ends after one round because the
        // replacement is mixed from base and text alone, so correcting a corrected palette gives
        // the same palette.
        const QPalette readable = fixed(now);
        // Setting the same palette again changes nothing and sends no new change.
        if (readable != now)
            QApplication::setPalette(readable);
    }
};

PaletteWatch* s_watch = nullptr;

} // namespace

double contrast(const QColor& a, const QColor& b)
{
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QPalette fixed(QPalette palette)
{
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor base = palette.color(group, QPalette::Base);
        // Compared as it appears on the field: half-transparent black on white counts as mid grey,
        // not black.
        const QColor placeholder = shownOn(palette.color(group, QPalette::PlaceholderText), base);
        if (contrast(placeholder, base) >= minimumContrast)
            continue;
        palette.setColor(group, QPalette::PlaceholderText,
                         mixed(base, shownOn(palette.color(group, QPalette::Text), base), textShare));
    }
    return palette;
}

// Does nothing before the application object exists. Further calls add no second filter and only
// apply the correction again.
void install()
{
    if (!qApp)
        return;
    if (!s_watch) {
        s_watch = new PaletteWatch;
        s_watch->setParent(qApp);
        qApp->installEventFilter(s_watch);
    }
    PaletteWatch::apply();
}

} // namespace VelLox::Gui::ReadablePlaceholders
