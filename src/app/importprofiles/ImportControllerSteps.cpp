// The destination questions and the import of the import window.
#include "app/importprofiles/ImportBrowserModel.h"
#include "app/importprofiles/ImportController.h"
#include "app/importprofiles/ImportProfileData.h"
#include "app/importprofiles/ImportXml.h"
#include "app/tags/SetTagsController.h"
#include "common/XML.h"
#include "common/XML_Document.h"
#include "davclient/client/DavCollection.h"
#include "davlib/PropPatchProperties.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tags/TemplateMaintenancePopupController.h"
#include "guilib/transfer/BasicPutInvoker.h"
#include "guilib/widgets/TableData.h"
#include "guilib/widgets/TableDataCell.h"
#include "guilib/widgets/TableDataRow.h"
#include "guilib/widgets/TableViewWithPopup.h"
#include "platform/Alerts.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLString.hpp>

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace VelLox::App {

using Gui::GuiDavFolderPtr;
using Gui::GuiDavObject;
using Gui::GuiDavObjectPtr;
using Gui::TableDataCell;
using Gui::TableDataRow;
using Gui::TableViewWithPopup;

using namespace ImportXml;

namespace {

// The row keeps the element as an untyped, non-owning pointer, so it is usable only while the
// parsed document lives. Rows for folder questions and the fixed destination never get one;
// updatePath relies on null here to tell them from rows made from the profile's rules.
xercesc::DOMElement* elementOf(const TableDataRow& row)
{
    return static_cast<xercesc::DOMElement*>(row.xmlElement().value<void*>());
}

// The element as it stands in the document, so the administrator sees which part of the rules is wrong.
QString elementXml(const xercesc::DOMElement* element)
{
    static const char16_t features[] = u"LS";
    auto* ls = dynamic_cast<xercesc::DOMImplementationLS*>(
        xercesc::DOMImplementationRegistry::getDOMImplementation(features));
    // Without load-and-save support in the parser library there is no serializer, so the alert
    // shows only the element's name in angle brackets, without its attributes or children.
    if (!ls)
        return QString::fromStdString("<" + XML_Document::qualifiedName(element) + ">");
    xercesc::DOMLSSerializer* serializer = ls->createLSSerializer();
    XMLCh* text = serializer->writeToString(element);
    const QString xml = QString::fromStdString(XML::xmlChToUtf8(text));
    // The serializer's text buffer and the serializer itself belong to the caller in Xerces; both
    // are released by hand, and only after the text has been converted into the QString.
    xercesc::XMLString::release(&text);
    serializer->release();
    return xml;
}

// The text a folder is offered under: its answer property, or its own name when that is missing or
// empty. The choice list is built with it and validateFolderSelection finds the chosen folder by
// comparing it again, so both must keep using the same function.
QString answerText(const GuiDavObject& folder)
{
    const QString answer = folder.propertyString(kImportAnswer);
    return answer.isEmpty() ? folder.baseName() : answer;
}

} // namespace

// ---- Destination questions --------------------------------------------------------------------------------

bool ImportController::refreshAndWait(const GuiDavObjectPtr& object, bool children)
{
    // Cleared before the early return too, so a caller that finds the flag set knows that this
    // very read was given up. Without a connection or an object there is nothing to wait for, and
    // the result counts as read.
    m_readStopped = false;
    if (!m_connection || !object)
        return true;
    // With children the folder's listing is fetched, which a walk or a clash check needs; without
    // them the object itself is updated, which is enough to look at its own import properties.
    if (children)
        m_connection->forceChildUpdate(object);
    else
        m_connection->forceFullUpdate(object);
    if (m_connection->nonBlockingWaitAllWithWarnAfter(0))
        return true;
    // What the cache held of the folder would lead the files elsewhere than its questions say.
    m_readStopped = true;
    m_connection->tellStoppedWaiting(
        QStringLiteral("Importing..."),
        QStringLiteral("the folder \"%1\" was not read, so the import does not go on from it.").arg(object->baseName()));
    return false;
}

// Walks down from the root one name at a time, ignoring case. Null comes back for no connection,
// an empty path, a name not found and a read that was given up; callers test m_readStopped to
// avoid a "not found" alert after the user has already been told of the last.
GuiDavFolderPtr ImportController::getFolder(const QString& path, bool refresh)
{
    if (!m_connection || !m_connection->root())
        return {};
    // Even a cache-only walk clears the flag, and destinationTabIsOK makes such walks. Code that
    // needs to know whether a read was given up must therefore test the flag before anything that
    // evaluates the destination tab.
    m_readStopped = false;
    GuiDavFolderPtr folder = m_connection->root();
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // The root's own children are taken as cached. For "/A/B/C", A is looked up in the root
        // without a read, then A and B are each read before the next name is sought; C itself is
        // not read, so callers refresh it when they need its properties or content.
        if (i > 0 && refresh && !refreshAndWait(folder, true))
            return {};
        GuiDavFolderPtr found;
        for (const GuiDavFolderPtr& child : folder->folders())
            if (child->baseName().compare(parts.at(i), Qt::CaseInsensitive) == 0) {
                found = child;
                break;
            }
        if (!found)
            return {};
        folder = found;
    }
    return folder;
}

// An empty result means the folder itself takes no files: the property is missing, empty or "no".
// "yes" gives the standard text, and any other value is itself the text of the choice.
QString ImportController::getImportHerePromptForFolder(const GuiDavObject& folder)
{
    if (!folder.hasProperty(kImportHere))
        return {};
    const QString value = folder.propertyString(kImportHere);
    if (value == QLatin1String("no"))
        return {};
    return value == QLatin1String("yes") ? importHere() : value;
}

void ImportController::reSetQuestion()
{
    // The table and m_rowFolders are emptied together, because the map is keyed by row addresses
    // that mean nothing once the rows are gone.
    mQuestionsAndAnswers->clearEverything();
    m_rowFolders.clear();
    mQuestionsAndAnswers->reloadData();
    if (!m_firstElement)
        return;
    const std::string first = name(m_firstElement);
    // The rules may start with a question, which is shown as it is, or directly with a
    // destination, whose folder may then ask questions of its own. Any other element is shown to
    // the user as invalid and leaves the table empty.
    if (first == "question") {
        m_currentQuestionElement = m_firstElement;
        showCurrentQuestionForXML(m_firstElement);
        return;
    }
    if (first != "destination") {
        alert(QStringLiteral("Invalid XML..."), elementXml(m_firstElement));
        return;
    }
    m_currentQuestionElement = static_cast<xercesc::DOMElement*>(m_firstElement->getParentNode());
    const QString path = attr(m_firstElement, "value");
    const GuiDavFolderPtr folder = getFolder(path);
    if (!folder) {
        if (!m_readStopped)
            alert(QStringLiteral("Importing..."), QStringLiteral("Destination folder: %1 not found").arg(path));
        return;
    }
    m_folderGuiObject = folder;
    // The folder's own properties are read first, since the next test decides from them whether it
    // asks a question at all.
    if (!refreshAndWait(folder, false))
        return;
    if (!folder->hasProperty(kImportQuestion)) {
        // A profile that names its folder asks nothing: the files go there, as after an answer that leads to
        // a folder without a question.
        showFixedDestination(path);
        updatePath(path);
        return;
    }
    mQuestionsAndAnswers->setEnabled(true);
    if (!showCurrentQuestionForFolder(folder)) {
        if (m_readStopped)
            return;
        alert(QStringLiteral("Importing..."),
              QStringLiteral("Destination folder: %1 has no sub-folders").arg(path));
        return;
    }
    updatePath(getImportHerePromptForFolder(*folder).isEmpty() ? QString() : path);
}

// The prompt comes from m_currentQuestionElement but the answers from the argument, so callers set
// the member to the same element before calling.
void ImportController::showCurrentQuestionForXML(xercesc::DOMElement* question)
{
    auto row = std::make_shared<TableDataRow>(mQuestionsAndAnswers);
    row->setXmlElement(QVariant::fromValue(static_cast<void*>(question)));
    auto prompt = std::make_shared<TableDataCell>();
    prompt->setValue(attr(m_currentQuestionElement, "prompt"));
    row->setCell(prompt, 0);
    QStringList choices{pleaseChoose()};
    // An answer without a value attribute has no text to offer and is left out;
    // validateQuestionAnswer skips the same ones when it looks for the chosen answer.
    for (const xercesc::DOMElement* answer : XML_Document::childElements(question))
        if (XML_Document::hasAttribute(answer, "value"))
            choices.append(attr(answer, "value"));
    auto cell = std::make_shared<TableDataCell>();
    cell->setChoices(choices);
    cell->setValue(pleaseChoose());
    cell->setValidator([this](TableViewWithPopup* table,
                              TableDataCell* answered) { return validateQuestionAnswer(table, answered); },
                       this);
    row->setCell(cell, 1);
    // The row starts on the "please choose" entry and so starts invalid; the validator decides
    // again once the user picks something.
    row->setIsValid(false);
    mQuestionsAndAnswers->addRow(row);
    mQuestionsAndAnswers->reloadData();
}

// The row exists although nothing is asked, because destinationTabIsOK refuses an empty table and
// wants a value in the last row. Its only choice is the path, and its validator accepts it
// unconditionally.
void ImportController::showFixedDestination(const QString& path)
{
    auto row = std::make_shared<TableDataRow>(mQuestionsAndAnswers);
    auto prompt = std::make_shared<TableDataCell>();
    prompt->setValue(QStringLiteral("Destination folder"));
    row->setCell(prompt, 0);
    auto cell = std::make_shared<TableDataCell>();
    cell->setChoices(QStringList{path});
    cell->setValue(path);
    cell->setValidator([](TableViewWithPopup*, TableDataCell*) { return true; }, this);
    row->setCell(cell, 1);
    row->setIsValid(true);
    mQuestionsAndAnswers->setEnabled(true);
    mQuestionsAndAnswers->addRow(row);
    mQuestionsAndAnswers->reloadData();
}

// Turns the sub-folders into the answers of a new row. False has two meanings: the read was given
// up, with m_readStopped set, or no sub-folder can be offered; callers have to tell them apart.
bool ImportController::showCurrentQuestionForFolder(const GuiDavFolderPtr& folder)
{
    const QString prompt = folder->propertyString(kImportQuestion);
    mProgressIndicator->show();
    const bool read = refreshAndWait(folder, true);
    // The indicator is shared with the import, so it goes back to what the import needs instead of
    // simply being hidden.
    mProgressIndicator->setVisible(m_importing);
    if (!read)
        return false;
    QStringList answers;
    for (const GuiDavFolderPtr& child : folder->folders()) {
        // Sub-folders marked as no answer are not offered, nor are those whose import-here value
        // is "hide".
        if (child->hasProperty(kImportNoAnswer) ||
            getImportHerePromptForFolder(*child) == QLatin1String("hide"))
            continue;
        const QString answer = answerText(*child);
        if (!answer.isEmpty())
            answers.append(answer);
    }
    if (answers.isEmpty())
        return false;
    // Sorted without regard to case; answers that differ only in case keep the order in which the
    // folder listed them.
    std::stable_sort(answers.begin(), answers.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    showCurrentQuestion(folder, prompt, answers);
    return true;
}

void ImportController::showCurrentQuestion(const GuiDavFolderPtr& folder, const QString& prompt,
                                           const QStringList& answers)
{
    auto row = std::make_shared<TableDataRow>(mQuestionsAndAnswers);
    row->setObject(folder->decodedPath());
    // validateFolderSelection gets from the row back to its folder through this map. The key is a
    // bare address, so the entry has to be removed along with the row.
    m_rowFolders.insert(row.get(), folder);
    auto promptCell = std::make_shared<TableDataCell>();
    promptCell->setValue(prompt);
    row->setCell(promptCell, 0);
    const QString here = getImportHerePromptForFolder(*folder);
    QStringList choices;
    // The "please choose" entry appears only if there is something to decide. Answers A and B give
    // "please choose", A, B; A alone in a folder that takes files itself gives "please choose",
    // the import-here text, A; A alone otherwise gives just A, with the cell left empty at first.
    if (answers.size() > 1 || !here.isEmpty())
        choices.append(pleaseChoose());
    if (!here.isEmpty())
        choices.append(here);
    choices.append(answers);
    auto cell = std::make_shared<TableDataCell>();
    cell->setChoices(choices);
    cell->setValue(choices.front() == pleaseChoose() ? pleaseChoose() : QString());
    cell->setValidator([this](TableViewWithPopup* table,
                              TableDataCell* answered) { return validateFolderSelection(table, answered); },
                       this);
    row->setCell(cell, 1);
    mQuestionsAndAnswers->addRow(row);
    mQuestionsAndAnswers->reloadData();
    enableButtons();
    // This has to follow addRow, because the validator looks its cell up in the table and gives up
    // on one that is not there. Accepting the answer may show the sub-folder's own question, so a
    // chain of single sub-folders is walked down through nested calls.
    if (answers.size() == 1 && choices.size() == 1) {
        // A single way on: the walk takes it by itself.
        cell->setValue(answers.front());
        mQuestionsAndAnswers->selectRow(mQuestionsAndAnswers->tableData()->count() - 1);
        row->determineValidity(mQuestionsAndAnswers);
    }
}

// Compares cell addresses, not values, since two questions can hold the same answer. The result is
// -1 for a cell whose row has already left the table.
int ImportController::rowOfCell(const TableDataCell* cell) const
{
    const auto& rows = mQuestionsAndAnswers->tableData()->rows();
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows.at(i)->getCell(1).get() == cell)
            return int(i);
    return -1;
}

// Questions below an answer depend on it, so a changed answer drops them all. With three rows and
// row 0 changed, row 2 goes first and then row 1, each map entry before its row so that no entry
// outlives the address it is keyed by.
void ImportController::removeRowsBelow(int row)
{
    while (mQuestionsAndAnswers->tableData()->count() > row + 1) {
        const int last = mQuestionsAndAnswers->tableData()->count() - 1;
        m_rowFolders.remove(mQuestionsAndAnswers->tableData()->getRow(last).get());
        mQuestionsAndAnswers->removeRowAtIndex(last);
    }
}

bool ImportController::validateQuestionAnswer(TableViewWithPopup*, TableDataCell* cell)
{
    const int rowIndex = rowOfCell(cell);
    if (rowIndex < 0)
        return false;
    const auto row = mQuestionsAndAnswers->tableData()->getRow(rowIndex);
    removeRowsBelow(rowIndex);
    const QString chosen = cell->value();
    if (chosen == pleaseChoose()) {
        mQuestionsAndAnswers->reloadData();
        return false;
    }
    // The old destination is cleared before the folder reads below, which serve events while they
    // wait: with an empty field destinationTabIsOK is false, so the former path cannot be taken
    // for the new answer's.
    mDestinationField->clear();
    // Stays empty when the answer leads to another question of the rules, so the updatePath call
    // at the end then leaves no destination. A destination element puts its path here.
    QString pending;
    for (xercesc::DOMElement* answer : XML_Document::childElements(elementOf(*row))) {
        if (!XML_Document::hasAttribute(answer, "value") || attr(answer, "value") != chosen)
            continue;
        xercesc::DOMElement* next = firstChildElement(answer);
        if (name(next) == "question") {
            m_currentQuestionElement = next;
            showCurrentQuestionForXML(next);
        } else if (name(next) == "destination") {
            pending = attr(next, "value");
            const GuiDavFolderPtr folder = getFolder(pending);
            if (!folder) {
                if (!m_readStopped)
                    alert(QStringLiteral("Importing..."),
                          QStringLiteral("Destination folder: %1 not found").arg(pending));
                enableButtons();
                return false;
            }
            // Set before updatePath, which hands this folder, and not the path's text, to the tags
            // controller.
            m_folderGuiObject = folder;
            if (!refreshAndWait(folder, false)) {
                enableButtons();
                return false;
            }
            if (folder->hasProperty(kImportQuestion) && showCurrentQuestionForFolder(folder) &&
                getImportHerePromptForFolder(*folder).isEmpty())
                pending.clear();
            if (m_readStopped) {
                enableButtons();
                return false;
            }
        }
    }
    updatePath(pending);
    return true;
}

bool ImportController::validateFolderSelection(TableViewWithPopup*, TableDataCell* cell)
{
    const int rowIndex = rowOfCell(cell);
    if (rowIndex < 0)
        return false;
    const auto row = mQuestionsAndAnswers->tableData()->getRow(rowIndex);
    const GuiDavFolderPtr folder = m_rowFolders.value(row.get());
    removeRowsBelow(rowIndex);
    mQuestionsAndAnswers->reloadData();
    const QString chosen = cell->value();
    if (chosen == pleaseChoose() || !folder) {
        mNextButton->setEnabled(false);
        return false;
    }
    // The import-here text is tested before the sub-folders, so it wins over a sub-folder offered
    // under the same text and makes the asking folder itself the destination.
    if (chosen == getImportHerePromptForFolder(*folder)) {
        m_folderGuiObject = folder;
        updatePath(folder->decodedPath());
        return true;
    }
    for (const GuiDavFolderPtr& child : folder->folders()) {
        const QString answer = answerText(*child);
        if (answer.isEmpty() || answer != chosen)
            continue;
        m_folderGuiObject = child;
        // An unread folder is no destination: its own question may not have been seen.
        if (!refreshAndWait(child, false)) {
            updatePath(QString());
            enableButtons();
            return false;
        }
        // Shown before the child's own question is opened: a single answer there is accepted at
        // once and sets a deeper path, which this call would overwrite if it came later.
        updatePath(child->decodedPath());
        // A child without a question, or with one but no sub-folder to offer, is the final
        // destination. If its question is shown, the path already stands in the field, but the new
        // last row is unanswered and keeps destinationTabIsOK false. Only a read given up takes
        // the path away again.
        if (child->hasProperty(kImportQuestion) && !showCurrentQuestionForFolder(child) && m_readStopped) {
            updatePath(QString());
            enableButtons();
            return false;
        }
        break;
    }
    return true;
}

bool ImportController::chooseAnswer(int row, const QString& title)
{
    const auto tableRow = mQuestionsAndAnswers->tableData()->getRow(row);
    const auto cell = tableRow ? tableRow->getCell(1) : nullptr;
    if (!cell || !cell->choices())
        return false;
    const int item = int(cell->choices()->indexOf(title));
    if (item < 0)
        return false;
    // The answer column is found by its tag, not taken to be at position 1, because setObjectValue
    // is given a position in the table's column list.
    int column = 0;
    while (column < mQuestionsAndAnswers->columns().size() &&
           mQuestionsAndAnswers->columns().at(column).tag != 1)
        ++column;
    return mQuestionsAndAnswers->setObjectValue(item, column, row);
}

// Null is accepted because an answer in the rules need not have a child element. Tags the
// controller does not support are passed over.
void ImportController::addTagsOf(const xercesc::DOMElement* destination)
{
    if (!destination)
        return;
    for (const xercesc::DOMElement* tag : XML_Document::childElements(destination)) {
        const QString key = attr(tag, "key");
        if (!m_tagsController->isSupportedTag(key))
            continue;
        // The profile's own value: kept though the list no longer offers it, until the user changes it.
        m_tagsController->addCarriedValue(key, attr(tag, "value"));
        m_tagsController->mergeTag(key, attr(tag, "value"), false);
    }
}

// m_folderGuiObject must already be the folder at the path, since the tags are loaded for that
// object. An empty path only clears the field and leaves the tags as they were.
void ImportController::updatePath(const QString& path)
{
    mDestinationField->setText(path);
    mDestinationField->setToolTip(path);
    if (!path.isEmpty()) {
        m_tagsController->setNotifier([this](bool) { enableButtons(); }, this);
        m_tagsController->setCollection(m_folderGuiObject);
        // The carried values of the former destination go first, then the tags are refreshed for
        // the new folder, and only then are the profile's values merged; merged earlier, they
        // would be exposed to both steps.
        m_tagsController->clearCarriedValues();
        m_tagsController->refresh();
        if (name(m_firstElement) == "destination")
            addTagsOf(m_firstElement);
        const auto& rows = mQuestionsAndAnswers->tableData()->rows();
        // Looks upwards for the lowest row that came from the rules. With a rules question in row
        // 0 and folder questions in rows 1 and 2, those two have no element and are skipped, and
        // the answer in row 0 supplies the tags of its destination.
        for (qsizetype i = rows.size() - 1; i >= 0; --i) {
            xercesc::DOMElement* question = elementOf(*rows.at(i));
            if (!question)
                continue;
            const QString chosen = rows.at(i)->getCell(1)->value();
            for (const xercesc::DOMElement* answer : XML_Document::childElements(question))
                if (XML_Document::hasAttribute(answer, "value") && attr(answer, "value") == chosen)
                    addTagsOf(firstChildElement(answer));
            // Rows further up were answered on the way to this one; their answers lead to a
            // question, not to the destination whose tags are wanted.
            break;
        }
    }
    enableButtons();
}

bool ImportController::destinationTabIsOK() const
{
    const auto& data = mQuestionsAndAnswers->tableData();
    if (!data || data->count() == 0)
        return false;
    // Looking at the last row is enough: a further question is added below the answer that led to
    // it, and changing an answer removes the rows under it.
    const QString chosen = data->getRow(data->count() - 1)->getCell(1)->value();
    if (chosen.isEmpty() || chosen == pleaseChoose() || mDestinationField->text().isEmpty())
        return false;
    // Evaluated at every keystroke: the cache only, never a wait.
    return const_cast<ImportController*>(this)->getFolder(mDestinationField->text(), false) != nullptr;
}

void ImportController::onSearchForFolder()
{
    if (!m_folderChooser)
        m_folderChooser = Gui::TemplateMaintenancePopupController::create(m_services);
    Gui::TemplateMaintenancePopupController* chooser = m_folderChooser;
    chooser->setConnection(m_connection);
    chooser->setTitle(QStringLiteral("Pick Folder..."));
    chooser->setStringValue(QString());
    chooser->showChooseFolderView();
    QPointer<ImportController> self(this);
    QPointer<Gui::TemplateMaintenancePopupController> sheet(chooser);
    // Window and chooser are held by guarded pointers, as either may be gone when the response
    // arrives. A response other than 1 changes nothing.
    chooser->beginSheetModalForWindow(this, [self, sheet](int response) {
        if (!self || !sheet || response != 1)
            return;
        const QString path = sheet->stringValue();
        if (const GuiDavFolderPtr folder = self->getFolder(path)) {
            self->m_folderGuiObject = folder;
            self->updatePath(path);
        } else if (!self->m_readStopped) {
            self->alert(
                QStringLiteral("Restriction"),
                QStringLiteral("Destination folder cannot be found... does it have special characters"));
        }
    });
}

// ---- Import -----------------------------------------------------------------------------------------------

int ImportController::getAfterImportAction() const
{
    // The waits of a run serve events, so the menu could change between two files; during a run
    // the value saved by startImport counts.
    return m_importing ? m_runAction : mAfterImportMenu->currentData().toInt();
}

QString ImportController::getAfterImportMoveToFolder() const
{
    // The date is taken in UTC at each call, so a run that passes midnight UTC hands over the new
    // date for its remaining files.
    return ImportFiles::backupFolder(m_importing ? m_runMoveFolder : mBackupFolderField->text(),
                                     QDateTime::currentDateTimeUtc().date());
}

void ImportController::getProperties(Properties::PropPatchProperties& properties) const
{
    m_tagsController->getProperties(properties);
}

// The name the file will have on the server. A new name applies only to a single selected file;
// processIndex uses the same condition, and the two must agree or the clash check would test a
// name that is not sent.
QString ImportController::uploadName(int index) const
{
    if (mSelectedObjects.size() == 1 && !mRenameFileField->text().isEmpty())
        return mRenameFileField->text() + mRenameFileExtension->text();
    return m_model->objects().at(index)->imageTitle();
}

void ImportController::startImport()
{
    if (m_importing || !m_tagsController->areAllTagsValid())
        return;
    mRenameFileField->setText(mNewFileField->text());
    if (mSelectedObjects.isEmpty()) {
        alert(QStringLiteral("Importing..."), QStringLiteral("Nothing selected!"));
        return;
    }
    const GuiDavFolderPtr folder = getFolder(mDestinationField->text());
    if (!folder) {
        if (!m_readStopped)
            alert(QStringLiteral("Importing..."), QStringLiteral("Destination folder not found"));
        return;
    }
    m_folderGuiObject = folder;
    // Its names are needed to see clashes: nothing is sent into a folder left unread.
    if (!refreshAndWait(folder, true))
        return;
    const QString extension = mRenameFileExtension->text();
    // An extension typed into the name is taken off so that it is not doubled: "scan.pdf" with
    // ".pdf" becomes "scan" and is sent as "scan.pdf". The comparison respects case, so "scan.PDF"
    // is left as typed.
    if (!extension.isEmpty() && mRenameFileField->text().endsWith(extension))
        mRenameFileField->setText(mRenameFileField->text().chopped(extension.size()));
    // The new name becomes one file in a private folder: a path in it would lead elsewhere.
    if (mSelectedObjects.size() == 1 && !mRenameFileField->text().isEmpty() &&
        !isSingleFileName(mRenameFileField->text() + extension)) {
        alert(QStringLiteral("Importing..."),
              QStringLiteral("%1 is not a file name").arg(mRenameFileField->text() + extension));
        return;
    }
    // The set has no defined order; sorting makes the first clash reported the one highest in the
    // list.
    QList<int> selected(mSelectedObjects.begin(), mSelectedObjects.end());
    std::sort(selected.begin(), selected.end());
    for (int index : selected) {
        if (index < 0 || index >= m_model->objects().size())
            continue;
        const QString target = uploadName(index);
        const auto children = folder->davFolder()->getChildren();
        // Compared without regard to case, against folders as well as files. One clash refuses the
        // whole import, before any file has been sent.
        const bool clash = std::any_of(children.begin(), children.end(), [&](const auto& child) {
            return QString::fromStdString(child->getBaseFilename()).compare(target, Qt::CaseInsensitive) == 0;
        });
        if (clash) {
            alert(QStringLiteral("Unable to Import"),
                  QStringLiteral(
                      "A file or folder with the name %1 already exists in the destination folder of VelLox")
                      .arg(target));
            return;
        }
    }
    // Read while m_importing is still false: afterwards the getter would return m_runAction
    // itself, still holding the previous run's action.
    m_runAction = getAfterImportAction();
    m_runMoveFolder = mBackupFolderField->text();
    m_importing = true;
    m_notImported.clear();
    m_imported = 0;
    mImportingLabel->setText(tr("Importing..."));
    m_temporary = std::make_unique<QTemporaryDir>();
    enableButtons();
    putNextIndex(int(m_model->objects().size()) - 1);
}

// Goes from the highest row down, because cleanup may remove the row just imported and thereby
// shift those after it. With rows 1 and 4 selected, 4 is sent first; afterPut then continues from
// 3 and reaches 1, whose position has not moved. The start is capped in case the list has become
// shorter.
void ImportController::putNextIndex(int index)
{
    for (int i = std::min(index, int(m_model->objects().size()) - 1); i >= 0; --i)
        if (mSelectedObjects.contains(i)) {
            processIndex(i);
            return;
        }
    onPutComplete();
}

void ImportController::processIndex(int index)
{
    const QString original = m_model->objects().at(index)->path();
    QString path = original;
    const QString newName = mRenameFileField->text() + mRenameFileExtension->text();
    if (mSelectedObjects.size() == 1 && !mRenameFileField->text().isEmpty() &&
        newName != m_model->objects().at(index)->imageTitle()) {
        const QString copy = m_temporary->isValid() ? QDir(m_temporary->path()).filePath(newName) : QString();
        // QFile::copy does not overwrite, so a leftover copy of that name has to go first.
        if (!copy.isEmpty() && QFileInfo::exists(copy)) {
            NorvikLog(3, "removingItemAtPath:{}", copy);
            QFile::remove(copy);
        }
        NorvikLog(3, "copy {} => {}", original, copy);
        QFile source(original);
        if (copy.isEmpty() || !source.copy(copy)) {
            const QString reason = copy.isEmpty() ? m_temporary->errorString() : source.errorString();
            NorvikLog(9, "Error in copy {} => {}", original, copy);
            alert(QStringLiteral("Error in copying file to temp..."),
                  QStringLiteral("temp file:%1\nerror:%2").arg(copy, reason));
            // The run can end here without onPutComplete, since a renamed file is the only one
            // selected and no other file is waiting. The selection stays, so the user can try
            // again.
            m_importing = false;
            m_temporary.reset();
            enableButtons();
            return;
        }
        path = copy;
    }
    mProgressIndicator->show();
    mImportingLabel->show();
    performPutAction(path, original, index);
}

void ImportController::performPutAction(const QString& path, const QString& originalFile, int index)
{
    NorvikLog(3, "Perform Import PUT");
    Properties::PropPatchProperties properties;
    getProperties(properties);
    // Taken from the local file before sending, even when a renamed copy is sent; afterPut
    // compares against it to notice a file changed in the meantime, which must not get the
    // after-import action.
    const ImportFiles::FileStamp stamp = ImportFiles::FileStamp::of(originalFile);
    // Without a controller nothing can be sent, and the file takes the same path as a failed
    // upload, so it is reported and the run continues.
    if (!m_controller) {
        afterPut(path, originalFile, index, false, stamp);
        return;
    }
    // The member holds the upload until afterPut releases it, which happens in a later event and
    // not inside the completion handler.
    m_upload = std::make_shared<Gui::BasicPutInvoker>(*m_controller, QStringList{path}, m_folderGuiObject,
                                                      properties);
    QPointer<ImportController> self(this);
    m_upload->invokeWithCompletionHandler([self, path, originalFile, index, stamp](bool complete) {
        // Out of the upload's own completion: the check below reads the folder again.
        if (self)
            QTimer::singleShot(0, self.data(), [self, path, originalFile, index, stamp, complete] {
                if (self)
                    self->afterPut(path, originalFile, index, complete, stamp);
            });
    });
}

void ImportController::afterPut(const QString& path, const QString& originalFile, int index, bool complete,
                                const ImportFiles::FileStamp& stamp)
{
    m_upload.reset();
    bool uploaded = false;
    if (complete && m_folderGuiObject) {
        // The upload's flag does not tell a file a client script skipped: the destination must hold it,
        // and the local file must still be what was sent.
        if (!refreshAndWait(m_folderGuiObject, true)) {
            // Sent, maybe: the local file stays, and the files not yet sent are not sent.
            if (path != originalFile)
                QFile::remove(path);
            // This file may have arrived, so it is listed apart from those known not to have been
            // sent. Rows below the current index are still to come in a downward run: with 1, 3
            // and 4 selected and the check of 3 given up, only 1 is added as not imported.
            m_notChecked.append(originalFile);
            for (int i = index - 1; i >= 0; --i)
                if (mSelectedObjects.contains(i) && i < m_model->objects().size())
                    m_notImported.append(m_model->objects().at(i)->path());
            onPutComplete();
            return;
        }
        // Taken from the file actually sent, so a renamed import is looked for under its new name.
        const QString uploadedName = QFileInfo(path).fileName();
        for (const auto& document : m_folderGuiObject->documents())
            if (document->baseName().compare(uploadedName, Qt::CaseInsensitive) == 0)
                uploaded = document->fileSize() == stamp.size;
        // The after-import action may move the local file away, so it needs a document of the
        // right name and size on the server and a local file that still matches its stamp.
        uploaded = uploaded && ImportFiles::FileStamp::of(originalFile) == stamp;
    }
    if (uploaded) {
        ++m_imported;
        cleanup(path, originalFile, index);
    } else {
        if (path != originalFile)
            QFile::remove(path);
        m_notImported.append(originalFile);
    }
    // A file that failed does not stop the others; it is only noted for the report at the end.
    putNextIndex(index - 1);
}

void ImportController::cleanup(const QString& path, const QString& originalFile, int index)
{
    if (path != originalFile) {
        QFile copy(path);
        if (!copy.remove())
            NorvikLog(9, "Error in delete of file:{} : {}", path, copy.errorString());
    }
    // The action works on the user's own file, never on the temporary copy. If it fails the user
    // is told, but the file still counts as imported and the run goes on.
    const ImportFiles::ActionResult result = ImportFiles::applyAction(
        getAfterImportAction(), originalFile, getAfterImportMoveToFolder(), *m_services.workspace);
    if (!result.ok)
        alert(result.alertTitle, result.alertMessage);
    // Removing the row is harmless to the run, because only rows with lower numbers are still to
    // be sent.
    if (result.leavesList)
        m_model->removeAt(index);
}

void ImportController::onPutComplete()
{
    m_importing = false;
    // Removes the private folder, along with a renamed copy that may still be in it.
    m_temporary.reset();
    mProgressIndicator->hide();
    // The window says what reached the server; it stays until the next import.
    if (m_imported > 0 && m_folderGuiObject) {
        const QString where = m_folderGuiObject->decodedPath();
        mImportingLabel->setText(
            m_imported == 1 ? tr("1 file was imported into %1.").arg(where)
                            : tr("%1 files were imported into %2.").arg(QString::number(m_imported), where));
        mImportingLabel->show();
    } else {
        mImportingLabel->hide();
    }
    // Rows the import removed left the view's selection without a signal: the files chosen for this run
    // must not stay chosen (Next enabled on a name that is gone, or on the row that moved into its place).
    mImageBrowser->selectionModel()->clear();
    onSelectionDidChange({});
    if (!m_notImported.isEmpty())
        alert(
            QStringLiteral("Importing..."),
            tr("These files were not imported and stay where they are:\n%1").arg(m_notImported.join(u'\n')));
    // The lists are cleared once reported, so the next run does not name these files again;
    // m_notChecked in particular is not reset by startImport.
    m_notImported.clear();
    if (!m_notChecked.isEmpty())
        alert(QStringLiteral("Importing..."),
              tr("These files were sent, but the destination was not read again to see that they arrived; they "
                 "stay where they are:\n%1")
                  .arg(m_notChecked.join(u'\n')));
    m_notChecked.clear();
    selectStep(DocumentsStep);
    enableButtons();
}

} // namespace VelLox::App
