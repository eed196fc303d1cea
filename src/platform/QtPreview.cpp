/*
 * Shows files in a floating panel or in an embedded view, both built on the same stack of pages.
 * The panel asks its data source for the number of items, keeps a current index within that
 * number, and passes the item's title and URL on; the embedded view does the same for a single
 * item without a title. The pages turn the URL into a local name and try the kinds of content in
 * turn, down to an icon card. Sources and items are held as plain pointers, so they must outlive
 * their use here or be replaced first.
 */
#include "platform/QtPreview.h"

#include "common/DocxText.h"
#include "common/FileSize.h"

#include <algorithm>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QPointer>
#include <QtGui/QHideEvent>
#include <QtGui/QImageReader>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QWindow>
#include <QtPdf/QPdfDocument>
#include <QtPdfWidgets/QPdfView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFileIconProvider>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

namespace VelLox::Platform {

namespace {

// Text beyond this is not shown: a preview, not an editor.
constexpr qint64 s_maxTextBytes = 512 * 1024;
constexpr int s_iconSize = 128;
// A package's listing names this many of its files at most.
constexpr qsizetype s_maxListedFiles = 2000;

// A file's name on one line, cut in its middle where the window is narrower than the name: a long name
// never widens the window beyond the screen. text() stays the whole name, which the tool tip shows when cut.
class NameLabel : public QLabel
{
public:
    NameLabel()
    {
        // Plain text, so that a file name that looks like markup is shown as it is written.
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        // Ignored lets the layout make the label narrower than its text, which the cut in the
        // middle depends on.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QFont bold = font();
        bold.setBold(true);
        setFont(bold);
    }
    void setName(const QString& name)
    {
        setText(name);
        updateToolTip();
    }
    QString shownText() const
    {
        // Worked out from the present width at each call; a name that fits comes back unchanged,
        // and the tool tip relies on that.
        return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        updateToolTip();
    }
    // Draws the text itself because QLabel would clip a long name at the edge instead of
    // shortening it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(contentsRect(), Qt::AlignCenter | Qt::TextSingleLine, shownText());
    }

private:
    // Has to run after a change of name and after a change of width, since either can decide
    // whether the name is cut.
    void updateToolTip() { setToolTip(shownText() == text() ? QString() : text()); }
};

// A picture scaled to the space it has, never beyond its own size.
class ImageView : public QLabel
{
public:
    ImageView()
    {
        setAlignment(Qt::AlignCenter);
        // A label otherwise asks for at least the size of its pixmap, and the window could not be
        // made smaller than the picture it shows.
        setMinimumSize(1, 1);
    }
    void setImage(const QImage& image)
    {
        m_image = image;
        rescale();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        rescale();
    }

private:
    // Scales from the kept original, not from the last pixmap, so a view made larger again regains
    // its detail. A 2000x1000 picture in a 500x400 space becomes 500x250; one of 300x200 stays as
    // it is.
    void rescale()
    {
        if (m_image.isNull()) {
            clear();
            return;
        }
        QSize size = m_image.size();
        if (size.width() > width() || size.height() > height())
            size.scale(this->size(), Qt::KeepAspectRatio);
        setPixmap(QPixmap::fromImage(m_image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }

    QImage m_image;
};

// "qrc:/a/b.svg" is the resource ":/a/b.svg"; a file URL its local file.
QString localName(const QUrl& url)
{
    if (url.scheme() == QLatin1String("qrc"))
        return QLatin1Char(':') + url.path();
    // A URL of another scheme gives an empty name, not an error.
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

// The content of one item: a picture, a PDF, text, or the file's icon with its name and size; a line while
// the item is not ready, another when there is none. The panel and the embedded view both show it.
class PreviewPages : public QStackedWidget
{
public:
    PreviewPages()
    {
        setObjectName(QStringLiteral("previewPages"));
        m_empty = message(QObject::tr("Nothing to preview"));
        m_waiting = message(QObject::tr("Preparing preview\u2026"));
        m_image = new ImageView;
        m_image->setObjectName(QStringLiteral("previewImage"));
        m_pdf = new QPdfView(nullptr);
        m_pdf->setObjectName(QStringLiteral("previewPdf"));
        m_pdf->setDocument(&m_document);
        m_pdf->setPageMode(QPdfView::PageMode::MultiPage);
        m_pdf->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        m_text = new QPlainTextEdit;
        m_text->setObjectName(QStringLiteral("previewText"));
        m_text->setReadOnly(true);
        m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);

        m_iconPage = new QWidget;
        m_icon = new QLabel;
        m_icon->setObjectName(QStringLiteral("previewIcon"));
        m_icon->setAlignment(Qt::AlignCenter);
        m_iconName = new NameLabel;
        m_iconName->setObjectName(QStringLiteral("previewIconName"));
        m_iconDetails = new QLabel;
        m_iconDetails->setObjectName(QStringLiteral("previewIconDetails"));
        m_iconDetails->setAlignment(Qt::AlignCenter);
        m_iconDetails->setTextFormat(Qt::PlainText);
        auto* iconLayout = new QVBoxLayout(m_iconPage);
        iconLayout->addStretch(1);
        iconLayout->addWidget(m_icon);
        iconLayout->addWidget(m_iconName);
        iconLayout->addWidget(m_iconDetails);
        iconLayout->addStretch(1);

        for (QWidget* page : {static_cast<QWidget*>(m_empty), static_cast<QWidget*>(m_waiting),
                              static_cast<QWidget*>(m_image), static_cast<QWidget*>(m_pdf),
                              static_cast<QWidget*>(m_text), m_iconPage})
            addWidget(page);
        // The pages never take the keyboard: Space, Escape and the arrows belong to the window around them.
        for (QWidget* page : findChildren<QWidget*>())
            page->setFocusPolicy(Qt::NoFocus);
        setFocusPolicy(Qt::NoFocus);
        showEmpty();
    }

    void showEmpty()
    {
        m_document.close();
        show(m_empty, QStringLiteral("empty"));
    }
    // An empty URL: the item is on its way.
    void showUrl(const QUrl& url)
    {
        // Closed before the new kind is known, so that a PDF does not stay loaded behind a page of
        // another kind.
        m_document.close();
        if (url.isEmpty())
            show(m_waiting, QStringLiteral("waiting"));
        else
            showFile(localName(url));
    }
    // A word for the page on show: "empty", "waiting", "files", "pdf", "image", "text" or "icon".
    // A Word document shown by its text counts as "text".
    QString kind() const { return m_kind; }

private:
    // Tries the kinds from the most specific to the icon card, and returns at the first that
    // works. A kind that fails falls through to the next, so a PDF that cannot be loaded still
    // ends with a page and not with the previous item's content.
    void showFile(const QString& file)
    {
        // A folder kept as one document (a package) shows what it holds, not the folder's own entry.
        if (QFileInfo(file).isDir()) {
            m_text->setPlainText(packageListing(file));
            show(m_text, QStringLiteral("files"));
            return;
        }
        const QMimeDatabase mimes;
        const QMimeType type = mimes.mimeTypeForFile(file);
        if (type.name() == QLatin1String("application/pdf") &&
            m_document.load(file) == QPdfDocument::Error::None) {
            show(m_pdf, QStringLiteral("pdf"));
            return;
        }
        // Pictures come before text because some formats are both: an SVG inherits from plain text
        // through XML, and would show its source if the text test came first.
        QImageReader reader(file);
        if (reader.canRead()) {
            const QImage image = reader.read();
            // canRead does not decode the whole picture, so a damaged file can pass it and still
            // give a null image here.
            if (!image.isNull()) {
                m_image->setImage(image);
                show(m_image, QStringLiteral("image"));
                return;
            }
        }
        // inherits also takes in the subtypes of plain text, such as source code.
        if (type.inherits(QStringLiteral("text/plain"))) {
            QFile text(file);
            if (text.open(QIODevice::ReadOnly)) {
                // The limit is set on the read itself, so a huge log is not loaded whole just to
                // show its beginning.
                m_text->setPlainText(QString::fromUtf8(text.read(s_maxTextBytes)));
                show(m_text, QStringLiteral("text"));
                return;
            }
        }
        // A Word document shows its text through the client's own reader; one it cannot read keeps its card.
        if (type.inherits(QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"))) {
            try {
                const std::string text =
                    Docx::documentText(FileName(QFile::encodeName(file).toStdString()), std::size_t(s_maxTextBytes));
                m_text->setPlainText(QString::fromStdString(text));
                show(m_text, QStringLiteral("text"));
                return;
            } catch (const std::exception&) {
            }
        }
        const QFileInfo info(file);
        // Three sources in turn: the desktop theme by the type's icon name, the icon provider for
        // this file, and last the style's plain file icon.
        QIcon icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull())
            icon = QFileIconProvider().icon(info);
        if (icon.isNull())
            icon = style()->standardIcon(QStyle::SP_FileIcon);
        m_icon->setPixmap(icon.pixmap(s_iconSize, s_iconSize));
        m_iconName->setName(info.fileName());
        // A file that does not exist gets its type alone, as its size would read as zero.
        m_iconDetails->setText(
            info.exists()
                ? QStringLiteral("%1 \u2014 %2")
                      .arg(type.comment(), QString::fromStdString(
                                               FileSize(static_cast<unsigned long>(info.size())).toString()))
                : type.comment());
        show(m_iconPage, QStringLiteral("icon"));
    }

    static QString sizeText(qint64 bytes)
    {
        // Negative sizes become zero first: converted to unsigned long, -1 would turn into an
        // enormous size.
        return QString::fromStdString(FileSize(static_cast<unsigned long>(std::max<qint64>(bytes, 0))).toString());
    }

    // "Report.rtfd holds 2 files (1.5 KB):" and a line for each file, by its path inside; links are named,
    // never followed.
    static QString packageListing(const QString& folder)
    {
        QStringList lines;
        qint64 total = 0;
        // Hidden brings in dot files and System the links whose target is missing. Without the
        // FollowSymlinks flag the walk does not go down into linked folders, so a link back to its
        // own parent cannot make it endless.
        QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        const QDir root(folder);
        QStringList files;
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            const QString inside = root.relativeFilePath(info.filePath());
            if (info.isSymLink()) {
                // A link counts as a file in the heading but adds nothing to the total size.
                files << QObject::tr("%1 \u2014 link").arg(inside);
                continue;
            }
            total += info.size();
            // Both values go into one arg call, which fills the places in a single pass: a file
            // name that contains "%2" is not filled in itself.
            files << QStringLiteral("%1 \u2014 %2").arg(inside, sizeText(info.size()));
        }
        // Sorted before the list is cut, so the lines kept are the first by name and not whichever
        // the disk returned first.
        files.sort(Qt::CaseInsensitive);
        const QString name = QFileInfo(folder).fileName();
        if (files.isEmpty())
            return QObject::tr("%1 holds no files.").arg(name);
        // Built while the list is still whole, so it gives the full count. With 2500 files the
        // heading says 2500, then come 2000 lines and one for the 500 more.
        lines << (files.size() == 1 ? QObject::tr("%1 holds 1 file (%2):").arg(name, sizeText(total))
                                    : QObject::tr("%1 holds %2 files (%3):")
                                          .arg(name, QString::number(files.size()), sizeText(total)));
        lines << QString();
        if (files.size() > s_maxListedFiles) {
            const qsizetype more = files.size() - s_maxListedFiles;
            files = files.mid(0, s_maxListedFiles);
            files << QObject::tr("\u2026 and %1 more").arg(more);
        }
        lines << files;
        return lines.join(QLatin1Char('\n'));
    }

    // Page and word change together here, which keeps kind() true to what is on the screen.
    void show(QWidget* page, const QString& kind)
    {
        setCurrentWidget(page);
        m_kind = kind;
    }

    static QLabel* message(const QString& text)
    {
        auto* label = new QLabel(text);
        label->setAlignment(Qt::AlignCenter);
        // Disabled so that the style draws the line greyed, as a hint and not as content.
        label->setEnabled(false);
        return label;
    }

    QString m_kind;
    QPdfDocument m_document;
    QLabel* m_empty;
    QLabel* m_waiting;
    ImageView* m_image;
    QPdfView* m_pdf;
    QPlainTextEdit* m_text;
    QWidget* m_iconPage;
    QLabel* m_icon;
    NameLabel* m_iconName;
    QLabel* m_iconDetails;
};

// The embedded view: the pages of its one item, nothing else.
class QtPreviewView : public PreviewView
{
public:
    explicit QtPreviewView(QWidget* parent) : PreviewView(parent), m_pages(new PreviewPages)
    {
        setObjectName(QStringLiteral("previewView"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_pages);
    }

    void setPreviewItem(PreviewItem* item) override
    {
        m_item = item;
        refreshPreviewItem();
    }
    PreviewItem* previewItem() const override { return m_item; }
    // Asks the item for its URL again. An item that gave an empty URL shows the waiting line until
    // someone calls this after the URL is there.
    void refreshPreviewItem() override
    {
        if (m_item)
            m_pages->showUrl(m_item->previewItemUrl());
        else
            m_pages->showEmpty();
    }
    QString shownKind() const override { return m_pages->kind(); }

private:
    // Not owned: it must live until another item or null is set, because each refresh reads it.
    PreviewItem* m_item = nullptr;
    PreviewPages* m_pages;
};

} // namespace

// The panel's window. Its index is -1 while there are no items and otherwise lies between 0 and
// the count less one; reload and select keep it so, and showItem relies on it when it asks the
// source.
class QtPreview::Window : public QWidget
{
public:
    Window()
    {
        setObjectName(QStringLiteral("previewWindow"));
        setWindowTitle(QObject::tr("Preview"));
        setWindowFlag(Qt::Tool);
        resize(640, 520);

        m_title = new NameLabel;
        m_title->setObjectName(QStringLiteral("previewTitle"));

        m_pages = new PreviewPages;

        m_previous = arrow(QStringLiteral("previewPrevious"), Qt::LeftArrow, QObject::tr("Previous item"));
        m_next = arrow(QStringLiteral("previewNext"), Qt::RightArrow, QObject::tr("Next item"));
        m_position = new QLabel;
        m_position->setObjectName(QStringLiteral("previewPosition"));
        m_position->setAlignment(Qt::AlignCenter);
        QObject::connect(m_previous, &QToolButton::clicked, this, [this] { step(-1); });
        QObject::connect(m_next, &QToolButton::clicked, this, [this] { step(1); });

        auto* bar = new QHBoxLayout;
        bar->addWidget(m_previous);
        bar->addWidget(m_position, 1);
        bar->addWidget(m_next);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(8);
        layout->addWidget(m_title);
        layout->addWidget(m_pages, 1);
        layout->addLayout(bar);
        // Comes last because it touches the title, the pages, the arrows and the position label,
        // which must all exist by then.
        showItem();
    }

    void setSource(PreviewDataSource* source)
    {
        m_source = source;
        reload();
    }

    void reload()
    {
        // The count is read from the source here and nowhere else, so a source whose number of
        // items changes has to be followed by a reload.
        m_count = m_source ? m_source->numberOfPreviewItems() : 0;
        if (m_count <= 0)
            m_index = -1;
        else
            m_index = std::clamp(m_index, 0, m_count - 1);
        showItem();
    }

    // An index out of range goes to the nearest end and is not refused. The arrows lean on this: a
    // step forward from 2 of three items asks for 3 and stays at 2.
    void select(int index)
    {
        if (!m_source || m_count <= 0)
            return;
        m_index = std::clamp(index, 0, m_count - 1);
        showItem();
    }

    void showItem()
    {
        // At index 0 of 3 the position reads "1 of 3", with the previous arrow off and the next
        // one on. With a single item the arrows and the position are hidden altogether.
        m_previous->setEnabled(m_index > 0);
        m_next->setEnabled(m_index >= 0 && m_index + 1 < m_count);
        m_position->setText(m_count > 1 ? QObject::tr("%1 of %2").arg(m_index + 1).arg(m_count) : QString());
        m_position->setVisible(m_count > 1);
        m_previous->setVisible(m_count > 1);
        m_next->setVisible(m_count > 1);
        if (!m_source || m_index < 0) {
            m_title->setName(QString());
            m_pages->showEmpty();
            return;
        }
        // Title and URL are asked for afresh each time, so calling this again is enough to pick up
        // an item that has become ready.
        m_title->setName(m_source->previewItemTitle(m_index));
        m_pages->showUrl(m_source->previewItemUrl(m_index));
    }

    int index() const { return m_index; }
    QString kind() const { return m_pages->kind(); }
    PreviewDataSource* source() const { return m_source; }
    // Called from hideEvent, whether a key, the owner's Escape or the program put the window away.
    std::function<void()> hidden;

    // Escape in the window the panel was opened from puts the panel away too: the list keeps the keyboard
    // while the panel shows its selection.
    void watchOwner(QWidget* owner)
    {
        m_owner = owner;
        // Set on the application because the keys go to whichever widget has the focus in the
        // owner, not to this window. hideEvent takes it off again.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A popup or a modal dialog open over the owner keeps Escape for itself.
        if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) && isVisible() &&
            m_owner && QApplication::activeWindow() == m_owner && !QApplication::activePopupWidget() &&
            !QApplication::activeModalWidget()) {
            auto* key = static_cast<QKeyEvent*>(event);
            // The application's filter sees events for objects that are not widgets too, such as
            // the native window a key reaches first; those give null here and are passed on.
            auto* widget = qobject_cast<QWidget*>(watched);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && widget &&
                widget->window() == m_owner) {
                // Taken before any shortcut of the window, and only once: the press that follows is ours.
                event->accept();
                // Hiding at the override already would remove this filter, and the key press after
                // it would reach the owner.
                if (event->type() == QEvent::KeyPress)
                    hide();
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void hideEvent(QHideEvent* event) override
    {
        qApp->removeEventFilter(this);
        QWidget::hideEvent(event);
        // A spontaneous hide comes from the window system, for example when the window is
        // minimised, and does not count as putting the preview away.
        if (!event->spontaneous() && hidden)
            hidden();
    }
    // Escape, Space (the key that opened it) and Close Window put the preview away; the arrows step
    // through the items.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Cancel) || event->matches(QKeySequence::Close) ||
            (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier)) {
            hide();
            return;
        }
        // Arrows on the number pad arrive with KeypadModifier. With other modifiers an arrow goes
        // on to QWidget.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Up) {
                step(-1);
                return;
            }
            if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Down) {
                step(1);
                return;
            }
        }
        QWidget::keyPressEvent(event);
    }

private:
    QToolButton* arrow(const QString& name, Qt::ArrowType type, const QString& tip)
    {
        auto* button = new QToolButton;
        button->setObjectName(name);
        // A clicked arrow must not take the focus, or the window's own keys would go to the button
        // first.
        button->setFocusPolicy(Qt::NoFocus);
        button->setArrowType(type);
        button->setToolTip(tip);
        button->setAutoRaise(true);
        return button;
    }
    void step(int by) { select(m_index + by); }

    // Not owned. Null is allowed and shows the empty page.
    PreviewDataSource* m_source = nullptr;
    int m_count = 0;
    int m_index = -1;
    QPointer<QWidget> m_owner;
    NameLabel* m_title;
    PreviewPages* m_pages;
    QToolButton* m_previous;
    QToolButton* m_next;
    QLabel* m_position;
};

// The window is made once, hidden, and used again at each show, so source and index survive a
// hide.
QtPreview::QtPreview() : m_window(std::make_unique<Window>()) {}

QtPreview::~QtPreview() = default;

void QtPreview::setDataSource(PreviewDataSource* source)
{
    m_window->setSource(source);
}

PreviewDataSource* QtPreview::dataSource() const
{
    return m_window->source();
}

int QtPreview::currentIndex() const
{
    return m_window->index();
}

void QtPreview::setCurrentIndex(int index)
{
    m_window->select(index);
}

void QtPreview::reloadData()
{
    m_window->reload();
}

void QtPreview::refreshCurrentItem()
{
    // Reads the current item again without asking for the count; reloadData is the one for a
    // changed list.
    m_window->showItem();
}

bool QtPreview::isVisible() const
{
    return m_window->isVisible();
}

void QtPreview::show()
{
    // Kept above the window it was opened from, so that a click in that window's list never hides it
    // behind, where the next Space would put it away unseen.
    QWidget* owner = QApplication::activeWindow();
    // The owner is chosen only as the panel opens. When it is already visible, or is itself the
    // active window, the earlier owner stays.
    if (owner && owner != m_window.get() && !m_window->isVisible()) {
        // winId makes the native window. Without it windowHandle can be null on either side, and
        // there would be nothing to tie together.
        m_window->winId();
        owner->winId();
        m_window->windowHandle()->setTransientParent(owner->windowHandle());
        m_window->watchOwner(owner);
    }
    m_window->show();
    // Needed for a panel that is already open, where show alone would not bring it to the front.
    m_window->raise();
    m_window->activateWindow();
}

void QtPreview::hide()
{
    // Ends in hideEvent like the keys do, so the hidden handler runs for this call as well if the
    // window was visible.
    m_window->hide();
}

void QtPreview::setHiddenHandler(std::function<void()> handler)
{
    // There is one handler: a new one replaces the last, and an empty function turns the call off.
    m_window->hidden = std::move(handler);
}

PreviewView* QtPreview::createPreviewView(QWidget* parent)
{
    // A view with pages of its own, independent of the panel's source and index.
    return new QtPreviewView(parent);
}

QWidget* QtPreview::window() const
{
    // The window stays owned by this object; callers must not delete it.
    return m_window.get();
}

QString QtPreview::shownKind() const
{
    return m_window->kind();
}

} // namespace VelLox::Platform
