/*
 * Checks that placeholder text which would vanish into the field's background gets a readable
 * colour, while one that can already be read is left alone. The first test passes single palettes
 * through fixed() and measures the contrast of the result. The second installs the correction for
 * the whole application and changes the palette as a desktop would. That palette is shared by the
 * process, so the test puts the earlier one back.
 */
#include "guilib/widgets/ReadablePlaceholders.h"

#include "qtsupport/QtTestHelpers.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

// A dark palette as a desktop theme may give it: base and text set, the placeholder left as on light.
QPalette darkWithoutPlaceholder()
{
    QPalette palette = VelLox::Test::darkPalette();
    // Setting a colour without naming a group sets it for active, inactive and disabled alike.
    palette.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    return palette;
}

QPalette withPlaceholder(QPalette palette, const QColor& placeholder)
{
    palette.setColor(QPalette::PlaceholderText, placeholder);
    return palette;
}

TEST(ReadablePlaceholders, APlaceholderLostInTheBaseIsMadeReadableAndAReadableOneIsKept)
{
    QPalette light;
    // Base and text are set outright because a default palette may take its colours from the
    // application.
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    // The colour is judged against its base, not by itself: half-transparent black is replaced on
    // the dark palette and kept on white.
    const struct
    {
        const char* name;
        QPalette palette;
        bool changed;
    } cases[] = {
        {"dark, light palette's placeholder", darkWithoutPlaceholder(), true},
        {"dark, own grey placeholder", withPlaceholder(darkWithoutPlaceholder(), QColor(140, 140, 140)),
         false},
        {"light, half-transparent text", withPlaceholder(light, QColor(0, 0, 0, 128)), false},
        {"light, white placeholder", withPlaceholder(light, QColor(250, 250, 250)), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPalette fixed = ReadablePlaceholders::fixed(c.palette);
        // A palette that needs no correction must come back equal in full, not just with a similar
        // placeholder.
        EXPECT_EQ(fixed != c.palette, c.changed);
        // Each group has its own colours, so a correction of the active group alone would leave
        // disabled fields unreadable.
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const QColor base = fixed.color(group, QPalette::Base);
            const QColor placeholder = fixed.color(group, QPalette::PlaceholderText);
            if (c.changed) {
                EXPECT_GE(ReadablePlaceholders::contrast(placeholder, base), 3.0);
                // Still dimmer than the text itself.
                EXPECT_LT(ReadablePlaceholders::contrast(placeholder, base),
                          ReadablePlaceholders::contrast(fixed.color(group, QPalette::Text), base));
            }
        }
    }
}

// The application's palette stays readable when the desktop changes it; the picture shows the field.
TEST(ReadablePlaceholders, TheApplicationsPaletteStaysReadableAcrossChanges)
{
    const QPalette before = QApplication::palette();
    // Installed before the palette changes, since the reaction to a change is what is tested.
    ReadablePlaceholders::install();
    QApplication::setPalette(darkWithoutPlaceholder());
    // No events are processed in between, so the correction must already be in place when
    // setPalette() returns.
    const QPalette now = QApplication::palette();
    EXPECT_GE(ReadablePlaceholders::contrast(now.color(QPalette::PlaceholderText), now.color(QPalette::Base)),
              3.0);
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    auto* field = new QLineEdit(&panel);
    field->setPlaceholderText(QStringLiteral("Quick Search"));
    layout->addWidget(field);
    panel.resize(260, 60);
    EXPECT_FALSE(VelLox::Test::grabToPng(&panel, QStringLiteral("placeholder-on-dark-palette")).isEmpty());
    // The checks above are EXPECTs, which do not leave the test on failure, so the palette is
    // restored even then.
    QApplication::setPalette(before);
}

} // namespace
} // namespace VelLox::Gui
