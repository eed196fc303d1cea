#include "guilib/widgets/VisibleFocusMarks.h"

#include "guilib/widgets/ReadablePlaceholders.h"
#include "qtsupport/QtTestHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace VelLox::Gui {
namespace {

// A dark theme's palette whose highlight is a deep blue, as such themes give it.
QPalette darkPalette()
{
    QPalette palette = VelLox::Test::darkPalette();
    palette.setColor(QPalette::Highlight, QColor(42, 70, 110));
    return palette;
}

// One focusable control of each kind in a window of its own, under `style` and `palette`.
struct Window
{
    Window(QStyle* style, const QPalette& palette)
    {
        window.setStyle(style);
        window.setPalette(palette);
        auto* layout = new QVBoxLayout(&window);
        edit = new QLineEdit(QStringLiteral("text"));
        button = new QPushButton(QStringLiteral("Button"));
        box = new QCheckBox(QStringLiteral("Check box"));
        list = new QListWidget;
        list->addItems({QStringLiteral("First row"), QStringLiteral("Second row")});
        list->setCurrentRow(0);
        list->clearSelection();
        for (QWidget* control : {static_cast<QWidget*>(edit), static_cast<QWidget*>(button),
                                 static_cast<QWidget*>(box), static_cast<QWidget*>(list)}) {
            control->setStyle(style);
            control->setFocusPolicy(Qt::StrongFocus);
            layout->addWidget(control);
        }
        list->viewport()->setStyle(style);
        window.resize(240, 260);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // A real Tab: the focus has moved by the keyboard, as the marks of buttons and rows need.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Tab);
        EXPECT_TRUE(window.testAttribute(Qt::WA_KeyboardFocusChange));
    }
    QImage picture(QWidget* control, bool focused)
    {
        if (focused)
            control->setFocus(Qt::TabFocusReason);
        else
            control->clearFocus();
        QApplication::processEvents();
        QImage image(control->size(), QImage::Format_ARGB32);
        image.fill(window.palette().color(QPalette::Window));
        control->render(&image);
        return image;
    }

    QWidget window;
    QLineEdit* edit = nullptr;
    QPushButton* button = nullptr;
    QCheckBox* box = nullptr;
    QListWidget* list = nullptr;
};

// The strongest contrast against `ground` among the pixels that focus changed.
double focusContrast(const QImage& focused, const QImage& unfocused, const QColor& ground)
{
    double best = 1;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x)
            if (focused.pixel(x, y) != unfocused.pixel(x, y))
                best = std::max(best, ReadablePlaceholders::contrast(focused.pixelColor(x, y), ground));
    return best;
}

// With the style over the platform's, every kind of focus mark stands out from a dark window (a contrast
// of 3 at least), where the platform's own hardly did; under the light palette nothing is drawn otherwise.
TEST(VisibleFocusMarks, FocusShowsOnADarkPaletteAndTheLightOneIsUnchanged)
{
    const std::unique_ptr<QStyle> platform(QStyleFactory::create(QApplication::style()->name()));
    VisibleFocusMarks::Style marked(QApplication::style()->name());
    const QPalette dark = darkPalette();
    {
        Window shown(&marked, dark);
        const QColor ground = dark.color(QPalette::Window);
        const struct
        {
            const char* kind;
            QWidget* control;
            QColor ground;
        } controls[] = {{"line edit", shown.edit, dark.color(QPalette::Base)},
                        {"button", shown.button, ground},
                        {"check box", shown.box, ground},
                        {"list row", shown.list, dark.color(QPalette::Base)}};
        for (const auto& c : controls) {
            const QImage off = shown.picture(c.control, false);
            const QImage on = shown.picture(c.control, true);
            EXPECT_GE(focusContrast(on, off, c.ground), 3.0) << c.kind;
        }
        VelLox::Test::grabToPng(&shown.window, QStringLiteral("focus-marks-dark"));
    }
    EXPECT_TRUE(VisibleFocusMarks::isDark(dark));
    EXPECT_GE(ReadablePlaceholders::contrast(VisibleFocusMarks::ink(dark), dark.color(QPalette::Window)), 3.0);

    const QPalette light = QApplication::palette();
    ASSERT_FALSE(VisibleFocusMarks::isDark(light));
    Window plain(platform.get(), light);
    Window same(&marked, light);
    const auto pairs = {std::pair<QWidget*, QWidget*>{plain.edit, same.edit}, {plain.button, same.button},
                        {plain.box, same.box}, {plain.list, same.list}};
    for (const auto& [a, b] : pairs) {
        same.window.activateWindow();
        const QImage markedPicture = same.picture(b, true);
        plain.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&plain.window));
        EXPECT_EQ(plain.picture(a, true), markedPicture) << a->metaObject()->className();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&plain.window));
    }
}

} // namespace
} // namespace VelLox::Gui
