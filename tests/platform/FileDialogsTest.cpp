/*
 * Drives real QFileDialog panels opened through QtFileDialogs::runSheet, without a person: the
 * tests find the panel among the window's children, set its list or name field, and accept or
 * reject it. The answer comes back through a callback into an optional, so an unanswered panel (no
 * value) differs from a cancelled one (an empty list). A closed panel is deleted later, so a test
 * that opens several delivers the deferred deletions in between; otherwise the lookup by object
 * name could find the old one.
 */
#include "platform/ModalGate.h"
#include "platform/QtFileDialogs.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFileSystemModel>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeView>

#include <optional>

using namespace VelLox::Platform;

TEST(QtFileDialogs, ASheetLeavesTheModalGateOpenAndCompletesWithTheChosenPaths)
{
    QTemporaryDir folder;
    QFile(folder.filePath("report.pdf")).open(QIODevice::WriteOnly);
    ModalGate gate;
    QtFileDialogs dialogs(gate);
    QWidget window;
    window.show();
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Save;
    request.title = QStringLiteral("Export");
    request.directory = folder.path();
    request.fileName = QStringLiteral("report.pdf");
    request.nameFilters = {QStringLiteral("PDF documents (*.pdf)")};
    request.acceptLabel = QStringLiteral("Export");
    request.objectName = QStringLiteral("exportPanel");
    std::optional<QStringList> chosen;
    dialogs.runSheet(&window, request, [&](const QStringList& paths) { chosen = paths; });

    auto* panel = window.findChild<QFileDialog*>("exportPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), "Export");
    EXPECT_TRUE(gate.isOpen());
    // Saving over the existing report.pdf would otherwise open a question box, and accept would
    // wait there for an answer.
    panel->setOption(QFileDialog::DontConfirmOverwrite);
    // accept is protected in QFileDialog and public in QDialog; being virtual, the call through
    // the base still runs the panel's own version.
    static_cast<QDialog*>(panel)->accept(); // the user presses Export
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, QStringList{QDir(folder.path()).filePath("report.pdf")});

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed panel goes
    EXPECT_EQ(window.findChild<QFileDialog*>(), nullptr);
    dialogs.runSheet(&window, request, [&](const QStringList& paths) { chosen = paths; });
    // chosen still holds the saved path here, so the empty list below proves that cancelling
    // called the callback too.
    window.findChild<QFileDialog*>("exportPanel")->reject();
    EXPECT_EQ(*chosen, QStringList());
}

// The add panel: files and folders chosen together from one folder.
class FilesAndFoldersPanel : public ::testing::Test
{
protected:
    FilesAndFoldersPanel()
    {
        window.show();
        request.kind = FileDialogRequest::Kind::OpenFilesAndFolders;
        request.directory = folder.path();
        request.objectName = QStringLiteral("bothPanel");
    }

    // The callback keeps a reference to chosen, which must therefore outlive the panel's answer.
    // The panel is found by object name, so an earlier one must be gone before this is called
    // again.
    QFileDialog* open(std::optional<QStringList>& chosen)
    {
        dialogs.runSheet(&window, request, [&chosen](const QStringList& paths) { chosen = paths; });
        return window.findChild<QFileDialog*>("bothPanel");
    }

    QTemporaryDir folder;
    ModalGate gate;
    QtFileDialogs dialogs{gate};
    QWidget window;
    FileDialogRequest request;
};

// Files and folders chosen together: whatever is selected in the panel's list is the answer.
TEST_F(FilesAndFoldersPanel, FilesAndFoldersAreChosenTogether)
{
    QFile(folder.filePath("a.txt")).open(QIODevice::WriteOnly);
    QFile(folder.filePath("b.txt")).open(QIODevice::WriteOnly);
    QDir(folder.path()).mkdir(QStringLiteral("c"));
    std::optional<QStringList> chosen;
    auto* panel = open(chosen);
    ASSERT_NE(panel, nullptr);

    // The panel holds several item views: the sidebar has a different model, while the list and
    // the detail tree share the file system model and take turns being shown. The visible one on
    // that model is where a user would select.
    QAbstractItemView* list = nullptr;
    QFileSystemModel* model = nullptr;
    for (QAbstractItemView* view : panel->findChildren<QAbstractItemView*>()) {
        if (auto* files = qobject_cast<QFileSystemModel*>(view->model()); files && view->isVisible()) {
            list = view;
            model = files;
        }
    }
    ASSERT_NE(list, nullptr);
    const QStringList wanted = {folder.filePath("a.txt"), folder.filePath("c")};
    // Select without Clear adds to the selection, so choosing c keeps a.txt. b.txt is left out and
    // must be missing from the answer.
    for (const QString& path : wanted)
        list->selectionModel()->select(model->index(path), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    static_cast<QDialog*>(panel)->accept(); // the user presses Open
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, wanted);
}

// In the detail list every column is as wide as what it shows: the date of a file whole, not
// "25 Dec...:56:50", also beside a long name.
TEST_F(FilesAndFoldersPanel, TheDetailListsColumnsFitWhatTheyShow)
{
    QFile(folder.filePath("a-rather-long-name-of-a-quarterly-report-draft.txt")).open(QIODevice::WriteOnly);
    QDir(folder.path()).mkdir(QStringLiteral("c"));
    std::optional<QStringList> chosen;
    auto* panel = open(chosen);
    ASSERT_NE(panel, nullptr);
    panel->setViewMode(QFileDialog::Detail);
    auto* list = panel->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    auto* model = qobject_cast<QFileSystemModel*>(list->model());
    ASSERT_NE(model, nullptr);
    const QModelIndex root = model->index(folder.path());
    // QFileSystemModel reads folders in the background, so the rows are polled for: at most 300
    // waits of 10 ms, about 3 seconds. Two rows are expected, the long-named file and c.
    for (int wait = 0; wait < 300 && model->rowCount(root) < 2; ++wait)
        QTest::qWait(10);
    ASSERT_EQ(model->rowCount(root), 2);
    // Lets work queued by the new rows, such as layout, finish before the widths are measured.
    QCoreApplication::processEvents();
    QHeaderView* header = list->header();
    for (int column = 1; column < header->count(); ++column) {
        // A hidden section has size 0 and would fail the comparison.
        if (header->isSectionHidden(column))
            continue;
        // sizeHintForColumn is protected in QTreeView, hence the call through the base class.
        EXPECT_GE(header->sectionSize(column),
                  static_cast<QAbstractItemView*>(list)->sizeHintForColumn(column))
            << model->headerData(column, Qt::Horizontal).toString().toStdString() << " is cut";
    }
    panel->reject();
}

// A path typed in full is the answer, whatever the list kept selected while it was typed: the list follows
// the typing only while the name field has the focus, so a folder passed on the way stays selected (here
// the panel never has the focus, and the folder is selected first).
TEST_F(FilesAndFoldersPanel, APathTypedInFullIsChosenOverWhatTheListKeptSelected)
{
    const QDir root(folder.path());
    root.mkdir(QStringLiteral("upload"));
    QFile(root.filePath("upload/big.bin")).open(QIODevice::WriteOnly);
    QFile(root.filePath("other.txt")).open(QIODevice::WriteOnly);

    struct Case {
        const char* typed;
        QStringList chosen;
    };
    const QString big = root.filePath("upload/big.bin");
    const QString other = root.filePath("other.txt");
    // The folder's path is known only at run time, so the texts carry placeholders. With the
    // folder at /tmp/x the second case becomes "/tmp/x/upload/big.bin" "/tmp/x/other.txt", quotes
    // included, and must give two paths; the third is relative to the panel's folder.
    const Case cases[] = {
        {"{big}", {big}},
        {"\"{big}\" \"{other}\"", {big, other}},
        {"upload/big.bin", {big}},
    };
    for (const Case& each : cases) {
        QString typed = QString::fromUtf8(each.typed);
        typed.replace(QStringLiteral("{big}"), big).replace(QStringLiteral("{other}"), other);
        typed.replace(QStringLiteral("{root}"), folder.path());
        SCOPED_TRACE(typed.toStdString());
        std::optional<QStringList> chosen;
        auto* panel = open(chosen);
        ASSERT_NE(panel, nullptr);
        // Puts upload in the selection before anything is typed. If the selection won, the answer
        // would be the folder upload and each case would fail.
        for (QAbstractItemView* view : panel->findChildren<QAbstractItemView*>())
            if (auto* model = qobject_cast<QFileSystemModel*>(view->model()); model && view->isVisible())
                view->selectionModel()->select(model->index(root.filePath("upload")),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
        auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(field, nullptr);
        field->setText(typed);
        static_cast<QDialog*>(panel)->accept(); // Return in the name field
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->join(u'|').toStdString(), each.chosen.join(u'|').toStdString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A folder's path typed into the name field and Return opens the folder, in full or from where the panel
// is; nothing is chosen until the user picks from it.
TEST_F(FilesAndFoldersPanel, ATypedFolderPathAndReturnOpensTheFolder)
{
    const QDir root(folder.path());
    root.mkpath(QStringLiteral("upload/inner"));
    QFile(root.filePath("upload/big.bin")).open(QIODevice::WriteOnly);
    for (const QString& typed : {root.filePath("upload"), QStringLiteral("upload"), root.filePath("upload/")}) {
        SCOPED_TRACE(typed.toStdString());
        std::optional<QStringList> chosen;
        auto* panel = open(chosen);
        ASSERT_NE(panel, nullptr);
        auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(field, nullptr);
        // Real key presses with the focus in the field, unlike the direct setText and accept of
        // the test above, so Return itself goes through the panel's handling.
        field->setFocus();
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_FALSE(chosen.has_value()) << "chose " << chosen.value_or(QStringList()).join(u'|').toStdString();
        ASSERT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->directory().absolutePath(), root.filePath("upload"));
        // The next name is typed into the same field: left-over text would turn big.bin into
        // uploadbig.bin in the relative case.
        EXPECT_TRUE(field->text().isEmpty());

        // Inside it, a file is chosen as ever.
        QTest::keyClicks(field, QStringLiteral("big.bin"));
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(*chosen, QStringList{root.filePath("upload/big.bin")});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
