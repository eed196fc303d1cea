// Another program for the real-window tests: takes a drop, or pastes the clipboard, and tells its standard
// output which files it got and what they hold.
//   vellox_drop_receiver drop X Y   a window at X,Y that takes file drops; says "ready CX CY" (its middle on
//                                   the screen) once shown, "over" at each move of an accepted drag, and one
//                                   "file" line per file of the drop, then "dropped N", and quits
//   vellox_drop_receiver paste      one "file" line per file on the clipboard, "gnome" lines for the file
//                                   manager's copy type, then "pasted N", and quits
// A file line is "file<TAB>path<TAB>content" (a folder: "folder<TAB>path", then its files).
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

QString contentOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(unreadable)");
    return QString::fromUtf8(file.readAll()).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

int tellFiles(const QList<QUrl>& urls)
{
    int files = 0;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (QFileInfo(path).isDir()) {
            say(QStringLiteral("folder\t%1").arg(path));
            QDirIterator inside(path, QDir::Files, QDirIterator::Subdirectories);
            while (inside.hasNext()) {
                const QString file = inside.next();
                say(QStringLiteral("file\t%1\t%2").arg(file, contentOf(file)));
            }
        } else {
            say(QStringLiteral("file\t%1\t%2").arg(path, contentOf(path)));
        }
        ++files;
    }
    return files;
}

class DropWindow : public QWidget
{
public:
    DropWindow()
    {
        setAcceptDrops(true);
        setWindowTitle(QStringLiteral("Drop receiver"));
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (!event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
            return event->ignore();
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        event->setDropAction(Qt::CopyAction);
        // An empty answer area: every move asks again, so the source hears each answer.
        event->accept(QRect());
        QTimer::singleShot(0, [] { say(QStringLiteral("over")); });
    }
    void dropEvent(QDropEvent* event) override
    {
        // Asking for the URL list makes the source write its files; Qt gives up after five seconds.
        const QList<QUrl> urls = event->mimeData()->urls();
        event->setDropAction(Qt::CopyAction);
        event->accept();
        say(QStringLiteral("dropped %1").arg(tellFiles(urls)));
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.value(1) == QLatin1String("paste")) {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        const QByteArray copied = data ? data->data(QStringLiteral("x-special/gnome-copied-files")) : QByteArray();
        for (const QByteArray& line : copied.split('\n'))
            if (!line.isEmpty())
                say(QStringLiteral("gnome\t%1").arg(QString::fromUtf8(line)));
        say(QStringLiteral("pasted %1").arg(data ? tellFiles(data->urls()) : 0));
        return 0;
    }
    if (arguments.value(1) != QLatin1String("drop") || arguments.size() < 4) {
        say(QStringLiteral("usage: vellox_drop_receiver drop X Y | paste"));
        return 2;
    }
    DropWindow window;
    window.setGeometry(arguments.at(2).toInt(), arguments.at(3).toInt(), 300, 300);
    window.show();
    QTimer exposed;
    QObject::connect(&exposed, &QTimer::timeout, [&] {
        if (!window.windowHandle() || !window.windowHandle()->isExposed())
            return;
        exposed.stop();
        const QPoint middle = window.mapToGlobal(window.rect().center());
        say(QStringLiteral("ready %1 %2").arg(middle.x()).arg(middle.y()));
    });
    exposed.start(50);
    return application.exec();
}
