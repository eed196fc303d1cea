#include "guilib/widgets/WidgetImages.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <algorithm>

static void initWidgetImages()
{
    Q_INIT_RESOURCE(widgets);
}

namespace VelLox::Gui {

namespace {

// Under a dark palette a stroke or fill darker than this is drawn in its light counterpart (the same hue,
// the lightness mirrored); gradients (the logo's square) keep their colours.
constexpr float s_darkInk = 0.45f;
constexpr float s_lightestInk = 0.68f;

QColor lightCounterpart(const QColor& ink)
{
    float hue = 0, saturation = 0, lightness = 0, alpha = 0;
    ink.getHslF(&hue, &saturation, &lightness, &alpha);
    return QColor::fromHslF(hue, saturation, std::max(1.0f - lightness, s_lightestInk), alpha);
}

bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5f;
}

// A drawing rendered from its own (recoloured) text at every size asked for, as Qt's own SVG icons are.
class DrawingIconEngine : public QIconEngine
{
public:
    explicit DrawingIconEngine(QByteArray drawing) : m_drawing(std::move(drawing)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        QSvgRenderer renderer(m_drawing);
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        renderer.render(painter, rect);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(&painter, QRect(QPoint(), size), mode, state);
        painter.end();
        QPixmap picture = QPixmap::fromImage(image);
        // Disabled and selected pictures as the style makes them from any other icon's.
        if (mode != QIcon::Normal && qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QStyleOption option;
            option.palette = QApplication::palette();
            picture = QApplication::style()->generatedIconPixmap(mode, picture, &option);
        }
        return picture;
    }
    QIconEngine* clone() const override { return new DrawingIconEngine(m_drawing); }
    QString key() const override { return QStringLiteral("VelLoxDrawing"); }

private:
    QByteArray m_drawing;
};

} // namespace

QString WidgetImages::path(const QString& name)
{
    static const bool registered = (initWidgetImages(), true);
    (void)registered;
    return QStringLiteral(":/vellox/") + name;
}

QIcon WidgetImages::icon(const QString& name)
{
    return icon(name, QGuiApplication::palette());
}

QIcon WidgetImages::icon(const QString& name, const QPalette& palette)
{
    return drawnFor(path(name), palette);
}

QIcon WidgetImages::fromFile(const QString& file)
{
    return drawnFor(file, QGuiApplication::palette());
}

QIcon WidgetImages::drawnFor(const QString& file, const QPalette& palette)
{
    if (!isDark(palette))
        return QIcon(file);
    // Lists ask for their rows' images at every paint: each drawing is read and recoloured once. Main thread.
    static QHash<QString, QIcon> recoloured;
    if (const auto known = recoloured.constFind(file); known != recoloured.cend())
        return *known;
    const QIcon made = recolouredDrawing(file);
    recoloured.insert(file, made);
    return made;
}

QIcon WidgetImages::recolouredDrawing(const QString& file)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return QIcon(file);
    QString drawing = QString::fromUtf8(source.readAll());
    if (!drawing.contains(QLatin1String("<svg")))
        return QIcon(file);
    static const QRegularExpression ink(QStringLiteral("((fill|stroke)=\")(#[0-9a-fA-F]{3,6})\""));
    static const QRegularExpression white(QStringLiteral("(fill|stroke)=\"#f{3}(f{3})?\""),
                                          QRegularExpression::CaseInsensitiveOption);
    // White marks on a dark shape stand out already, and would be lost on the shape made light: such a
    // drawing keeps its fills but for its words.
    const bool marked = drawing.contains(white);
    bool recoloured = false;
    QString shown;
    qsizetype from = 0;
    for (auto it = ink.globalMatch(drawing); it.hasNext();) {
        const QRegularExpressionMatch found = it.next();
        const QColor colour(found.captured(3));
        shown += QStringView(drawing).mid(from, found.capturedStart(3) - from);
        const bool fill = found.captured(2) == QLatin1String("fill");
        const bool word = QStringView(drawing).left(found.capturedStart()).lastIndexOf(u"<text") >
                          QStringView(drawing).left(found.capturedStart()).lastIndexOf(u'>');
        if (colour.isValid() && colour.lightnessF() < s_darkInk && (!fill || !marked || word)) {
            shown += lightCounterpart(colour).name();
            recoloured = true;
        } else {
            shown += found.captured(3);
        }
        from = found.capturedEnd(3);
    }
    shown += QStringView(drawing).mid(from);
    drawing = shown;
    return recoloured ? QIcon(new DrawingIconEngine(drawing.toUtf8())) : QIcon(file);
}

} // namespace VelLox::Gui
