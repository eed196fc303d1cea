// Files handed to another program through the desktop: a drag out of a real window dropped on a second
// process, and a clipboard copy pasted by one. Runs under Xvfb with openbox, the pointer driven by xdotool.
#include "../commands/CommandSession.h"

#include "app/dragdrop/DavObjectPasteboardWriter.h"
#include "app/dragdrop/GuiAction_copy.h"
#include "app/dragdrop/PasteboardCopy.h"
#include "guilib/browser/DragTaskRunner.h"
#include "platform/QtDrag.h"
#include "platform/QtPasteboard.h"
#include "qtsupport/MemoryPasteboard.h"

#include <QDir>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <map>

namespace VelLox::App {
namespace {

using namespace VelLox::Gui;
namespace fs = std::filesystem;

// Where a drag starts: counts the presses the pointer makes on it.
class DragSource : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// The receiver program, its output read line by line as it comes.
class Receiver
{
public:
    explicit Receiver(const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(VELLOX_DROP_RECEIVER), arguments);
    }
    ~Receiver()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    // The next line, waited for serving events; empty when none came.
    QString nextLine()
    {
        VelLox::Test::waitUntil([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; },
                                std::chrono::seconds(60));
        return m_process.canReadLine() ? QString::fromUtf8(m_process.readLine()).trimmed() : QString();
    }
    // Lines up to the first that begins with `last`, "over" lines left out; `last`'s line is the last one.
    QStringList linesUntil(const QString& last)
    {
        QStringList lines;
        for (QString line = nextLine(); !line.isEmpty(); line = nextLine()) {
            if (line == QLatin1String("over"))
                continue;
            lines << line;
            if (line.startsWith(last))
                break;
        }
        return lines;
    }
    bool finished()
    {
        return VelLox::Test::waitUntil([this] { return m_process.state() == QProcess::NotRunning; },
                                       std::chrono::seconds(30));
    }

private:
    QProcess m_process;
};

// The files a receiver told of: path below `folder` (or the whole path) to content.
std::map<std::string, std::string> filesOf(const QStringList& lines, const QString& folder)
{
    std::map<std::string, std::string> files;
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        if (parts.value(0) != QLatin1String("file"))
            continue;
        const QString path = parts.value(1);
        const QString shown = !folder.isEmpty() && path.startsWith(folder + '/') ? path.mid(folder.size() + 1) : path;
        files[shown.toStdString()] = parts.value(2).toStdString();
    }
    return files;
}

// Runs xdotool, serving events meanwhile; true when it succeeded.
bool xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForStarted(10000))
        return false;
    VelLox::Test::waitUntil([&tool] { return tool.state() == QProcess::NotRunning; }, std::chrono::seconds(30));
    return tool.state() == QProcess::NotRunning && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QStringList at(const QPoint& point)
{
    return {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(point.x()),
            QString::number(point.y())};
}

class OtherProgramRealWindowTest : public Gui::Test::CommandSession
{
protected:
    void SetUp() override
    {
        CommandSession::SetUp();
        if (!VelLox::Test::hasRealWindows())
            return;
        mkcol(base + "Sub/");
        upload(base + "a.txt", "a");
        upload(base + "Sub/report.PDF", "r2");
        // Out of the way of the drag's windows.
        window.hide();
    }
    void TearDown() override
    {
        PasteboardCopy::clearPasteboard(nullptr);
        CommandSession::TearDown();
    }

    // Presses on `source`, drags `data` onto the receiver's middle and lets go once the receiver has accepted
    // it; returns what the drag answered.
    Qt::DropAction dragTo(DragSource& source, QMimeData* data, const QPoint& target)
    {
        source.setGeometry(60, 60, 240, 240);
        source.show();
        source.raise();
        source.activateWindow();
        EXPECT_TRUE(VelLox::Test::waitUntil([&] { return source.windowHandle() && source.windowHandle()->isExposed(); }));
        const QPoint start = source.mapToGlobal(source.rect().center());
        EXPECT_TRUE(xdotool(at(start)));
        EXPECT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
        if (!VelLox::Test::waitUntil([&] { return source.presses > 0; })) {
            ADD_FAILURE() << "the press did not reach the drag's window";
            xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
            delete data;
            return Qt::IgnoreAction;
        }

        // Inside the drag's own loop: the pointer goes over in steps, and is moved a little until the receiver's
        // acceptance has come back; then the button is let go.
        bool accepted = false;
        bool released = false;
        int nudges = 0;
        QProcess pointer;
        QTimer nudge;
        nudge.setInterval(300);
        QObject::connect(&nudge, &QTimer::timeout, [&] {
            if (pointer.state() != QProcess::NotRunning)
                return;
            if (accepted && !released) {
                released = true;
                nudge.stop();
                pointer.start(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
                return;
            }
            const QPoint wiggle = target + QPoint(++nudges % 2 ? 4 : -4, 0);
            pointer.start(QStringLiteral("xdotool"), at(wiggle));
        });
        QTimer::singleShot(0, [&] {
            if (auto* drag = source.findChild<QDrag*>())
                QObject::connect(drag, &QDrag::actionChanged, [&](Qt::DropAction action) {
                    accepted = action == Qt::CopyAction;
                });
            const QPoint middle = (start + target) / 2;
            pointer.start(QStringLiteral("xdotool"), at(start + QPoint(20, 0)) + at(middle) + at(target));
            nudge.start();
        });
        const Qt::DropAction action = Platform::QtDrag().exec(&source, data, Qt::CopyAction | Qt::MoveAction,
                                                              Qt::CopyAction);
        nudge.stop();
        VelLox::Test::waitUntil([&] { return pointer.state() == QProcess::NotRunning; });
        if (!released)
            xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        return action;
    }

    // A receiver takes the drag of `objects`; returns its lines up to "dropped N". The drag returns as soon
    // as the drop is sent, and the receiver asks for the data after that: the window the drag left from,
    // whose child the drag and its data are, stays until the receiver is done, as a browser's pane does.
    QStringList dropOnReceiver(DragTaskRunner& runner, const QList<GuiDavObjectPtr>& objects)
    {
        Receiver receiver({QStringLiteral("drop"), QStringLiteral("800"), QStringLiteral("400")});
        const QPoint target = readyPoint(receiver);
        if (target.isNull())
            return {};
        QList<DavObjectPasteboardWriter> writers;
        for (const auto& object : objects) {
            runner.noteExpectedTask(object);
            writers << DavObjectPasteboardWriter(object, &runner);
        }
        DragSource source;
        EXPECT_EQ(dragTo(source, DavObjectPasteboardWriter::mimeData(writers, true), target), Qt::CopyAction);
        runner.setSessionEnded(true);
        const QStringList lines = receiver.linesUntil(QStringLiteral("dropped"));
        EXPECT_TRUE(receiver.finished());
        return lines;
    }

    // Sub/, read, with a second level whose listing waits until released: a drag of it is still reading its
    // tree when the test acts.
    GuiDavObjectPtr subWithAHeldSecondLevel()
    {
        mkcol(base + "Sub/Deep/");
        upload(base + "Sub/Deep/deep.txt", "d");
        const GuiDavObjectPtr folder = read(base + "Sub/");
        VelLox::Test::Emulator::Fault hold = fault("hold", "", base + "Sub/Deep/", 200, 60);
        hold.times = 0;
        s_emulator->addFault(hold);
        return folder;
    }

    static QPoint readyPoint(Receiver& receiver)
    {
        const QStringList ready = receiver.nextLine().split(QLatin1Char(' '));
        EXPECT_EQ(ready.value(0), "ready");
        return {ready.value(1).toInt(), ready.value(2).toInt()};
    }
};

TEST_F(OtherProgramRealWindowTest, ADragOutGivesAnotherProgramTheWrittenFiles)
{
    VELLOX_REQUIRE_REAL_WINDOWS();
    DragTaskRunner runner(&sheet);
    runner.setDavClient(gui.get());
    const QStringList lines = dropOnReceiver(runner, {read(base + "a.txt"), read(base + "Sub/")});
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.back(), "dropped 2") << lines.join('\n').toStdString();
    QString folder;
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("file\t")) && line.contains(QLatin1String("/a.txt\t")))
            folder = QFileInfo(line.split('\t').value(1)).absolutePath();
    EXPECT_EQ(filesOf(lines, folder),
              (std::map<std::string, std::string>{{"a.txt", "a"}, {"Sub/report.PDF", "r2"}}))
        << lines.join('\n').toStdString();
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
}

TEST_F(OtherProgramRealWindowTest, AStalledDragOutGivesAnotherProgramNoFile)
{
    VELLOX_REQUIRE_REAL_WINDOWS();
    // Longer than the five seconds a receiver waits for the files.
    s_emulator->addFault(fault("stall", "GET", base + "a.txt", 200, 9.0));
    DragTaskRunner runner(&sheet);
    runner.setDavClient(gui.get());
    const QStringList lines = dropOnReceiver(runner, {read(base + "a.txt")});
    EXPECT_EQ(lines, QStringList{"dropped 0"}) << "neither the file nor a part of it";
    ASSERT_FALSE(sheet.titles.isEmpty()) << "the receiver asked for the file";
    // The write ends after the stall, for nobody.
    EXPECT_TRUE(VelLox::Test::waitUntil([this] { return sheet.finished > 0; }, std::chrono::seconds(60)));
    settle();
}

// A sheet that keeps its Cancel, as the drag's window-modal sheet offers it.
class CancellableSheet : public Gui::Test::CountingSheet
{
public:
    void startWithTitle(const QString& title, CancelFunction cancelFunction) override
    {
        CountingSheet::startWithTitle(title, cancelFunction);
        cancel = std::move(cancelFunction);
    }
    CancelFunction cancel;
};

TEST_F(OtherProgramRealWindowTest, CancelWhileADraggedFolderIsReadFetchesNothingMoreAndEndsTheSheet)
{
    VELLOX_REQUIRE_REAL_WINDOWS();
    const GuiDavObjectPtr document = read(base + "a.txt");
    // The Cancel lands while the tree is read.
    const GuiDavObjectPtr folder = subWithAHeldSecondLevel();
    s_emulator->clearRequests();
    CancellableSheet cancellable;
    DragTaskRunner runner(&cancellable);
    runner.setDavClient(gui.get());
    bool cancelled = false;
    QTimer press;
    press.setInterval(20);
    QObject::connect(&press, &QTimer::timeout, [&] {
        // Once the document before the folder has arrived: the folder's tree is read next, and its second
        // level waits.
        const std::vector<std::string> fetched = requestTargets("GET");
        if (cancelled || !cancellable.cancel ||
            std::find(fetched.begin(), fetched.end(), target(base + "a.txt")) == fetched.end())
            return;
        cancelled = true;
        cancellable.cancel();
        s_emulator->releaseHeld();
    });
    press.start();
    dropOnReceiver(runner, {document, folder});
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return cancelled; }, std::chrono::seconds(60)));
    press.stop();
    s_emulator->releaseHeld();
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return cancellable.finished > 0; }, std::chrono::seconds(60)))
        << "the sheet stays over the window";
    settle();
    const std::vector<std::string> fetched = requestTargets("GET");
    for (const char* name : {"Sub/report.PDF", "Sub/Deep/deep.txt"})
        EXPECT_EQ(std::count(fetched.begin(), fetched.end(), target(base + name)), 0) << name;
}

TEST_F(OtherProgramRealWindowTest, AFolderDraggedAloneCanBeCancelledWhileItsTreeIsRead)
{
    VELLOX_REQUIRE_REAL_WINDOWS();
    const GuiDavObjectPtr folder = subWithAHeldSecondLevel();
    s_emulator->clearRequests();
    CancellableSheet cancellable;
    DragTaskRunner runner(&cancellable);
    runner.setDavClient(gui.get());
    bool cancelled = false;
    bool released = false;
    bool cancelledWhileRead = false;
    QTimer press;
    press.setInterval(20);
    QObject::connect(&press, &QTimer::timeout, [&] {
        // Nothing has been fetched yet and the tree's second level waits: the sheet must already offer
        // Cancel.
        if (cancelled || !cancellable.cancel)
            return;
        cancelled = true;
        cancelledWhileRead = !released;
        cancellable.cancel();
        s_emulator->releaseHeld();
    });
    press.start();
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
        released = true;
        s_emulator->releaseHeld();
    });
    giveUp.start(30000);
    dropOnReceiver(runner, {folder});
    press.stop();
    giveUp.stop();
    s_emulator->releaseHeld();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return cancelled; }, std::chrono::seconds(60)));
    EXPECT_TRUE(cancelledWhileRead) << "no Cancel until the whole tree had been read";
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return cancellable.finished > 0; }, std::chrono::seconds(60)));
    settle();
    const std::vector<std::string> fetched = requestTargets("GET");
    for (const char* name : {"Sub/report.PDF", "Sub/Deep/deep.txt"})
        EXPECT_EQ(std::count(fetched.begin(), fetched.end(), target(base + name)), 0) << name;
}

TEST_F(OtherProgramRealWindowTest, AnotherProgramPastesTheCopiedDocumentsAsFiles)
{
    VELLOX_REQUIRE_REAL_WINDOWS();
    select({base + "a.txt", base + "Sub/"});
    auto command = GuiAction_copyDownload::createWithController(&controller);
    ASSERT_TRUE(command->can());
    command->invoke();
    ASSERT_TRUE(VelLox::Test::waitUntil([this] { return sheet.finished > 0; }, std::chrono::seconds(60)));
    settle();
    const QString copies = command->destFolder().toLocalFile();
    ASSERT_FALSE(copies.isEmpty());
    // What the command put on the clipboard, put on the desktop's clipboard.
    Platform::QtPasteboard clipboard;
    clipboard.setItems(services.pasteboard().items());

    Receiver receiver({QStringLiteral("paste")});
    const QStringList lines = receiver.linesUntil(QStringLiteral("pasted"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.back(), "pasted 2") << lines.join('\n').toStdString();
    EXPECT_EQ(filesOf(lines, copies),
              (std::map<std::string, std::string>{{"a.txt", "a"}, {"Sub/report.PDF", "r2"}}))
        << lines.join('\n').toStdString();
    // A file manager of the GNOME family pastes them as copies.
    QStringList gnome;
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("gnome\t")))
            gnome << line.mid(6);
    EXPECT_EQ(gnome.value(0), "copy");
    EXPECT_EQ(gnome.size(), 3) << gnome.join('\n').toStdString();
    EXPECT_TRUE(receiver.finished());
    clipboard.clear();
}

} // namespace
} // namespace VelLox::App
