/*
 * Lets the user settle copies of unsaved work that the recovery store hands over: take them back
 * into the editor, throw them away, compare them with the disk, or leave them. offer() drives it:
 * it takes the leftovers from the store, runs the dialog modally if there is something to show,
 * and then releases them. Row numbers of the list double as indexes into copies_, so rows and
 * copies are added in the same order and removed together in removeRows(). The button slots work
 * through selectedRows(), and the recover and discard slots finish in removeRows(), which closes
 * the dialog once no copy is left.
 */
#include "app/recoverydialog.h"
#include "ui_recoverydialog.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTreeWidgetItem>

#include <algorithm>

#include "app/linediff.h"
#include "editor/codeedit.h"
#include "editor/fileedit.h"
#include "editor/textfilecodec.h"
#include "ground/regularfile.h"

namespace {

// Compare lists at most this many lines of differences.
const int shownLines = 2000;
// The cast makes the shift 64-bit; the value is 1073741824, and describeDifferences() passes one
// less.
const qint64 largestFile = qint64(1) << 30;

// Splits text into lines whatever its line ends, so that files differing only in those compare
// equal. "a\r\nb\rc" gives a, b, c; a final line end adds an empty last line, and empty text gives
// one empty line.
QStringList textLines(QString text)
{
    // The pair goes first: were lone carriage returns replaced before it, each "\r\n" would turn
    // into two line ends.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

} // namespace

RecoveryDialog::RecoveryDialog(
    RecoveryStore* store, FileEdit* fileEdit, const RecoveryStore::LeftOver& leftOver, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::RecoveryDialog)
    , store(store)
    , fileEdit(fileEdit)
    , copies_(leftOver.copies)
{
    ui->setupUi(this);
    setFixedSize(size());
    // Kept from the form because Compare overwrites the label; removeRows() puts it back.
    compareHint = ui->compareLabel->text();

    ui->copyWidget->header()->resizeSection(0, 440);
    for (const RecoveryCopy& copy : qAsConst(copies_)) {
        auto* item = new QTreeWidgetItem(ui->copyWidget);
        item->setText(0,
            copy.isUntitled() ? tr("%1 (never saved)").arg(copy.title.isEmpty() ? tr("New File") : copy.title)
                              : QDir::toNativeSeparators(copy.path));
        item->setToolTip(0, item->text(0));
        item->setText(1, copy.written.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    if (!copies_.isEmpty())
        ui->copyWidget->setCurrentItem(ui->copyWidget->topLevelItem(0));
    else
        ui->laterButton->setText(tr("Close"));
    // Called directly so that the buttons are also set when the list is empty and no selection
    // change comes.
    on_copyWidget_itemSelectionChanged();

    if (leftOver.unreadable.isEmpty()) {
        ui->unreadableLabel->hide();
    } else {
        QStringList shown;
        for (const QString& file : leftOver.unreadable)
            shown << QDir::toNativeSeparators(file);
        // The names are filled in last, so a "%1" within a file name is not taken for a place
        // marker.
        ui->unreadableLabel->setText(shown.size() == 1
                ? tr("A copy could not be read and was kept aside: %1").arg(shown.first())
                : tr("%1 copies could not be read and were kept aside: %2")
                      .arg(shown.size())
                      .arg(shown.join(QStringLiteral(", "))));
        ui->unreadableLabel->setToolTip(shown.join(QLatin1Char('\n')));
    }
}

RecoveryDialog::~RecoveryDialog()
{
    delete ui;
}

void RecoveryDialog::offer(RecoveryStore* store, FileEdit* fileEdit, QWidget* parent)
{
    if (!store || !store->isActive())
        return;
    // From here on releaseLeftOver() is reached whether or not the dialog is shown. It comes after
    // the dialog's block, as the dialog's buttons still adopt and discard copies through the
    // store.
    const RecoveryStore::LeftOver leftOver = store->takeLeftOver();
    if (!leftOver.copies.isEmpty() || !leftOver.unreadable.isEmpty()) {
        RecoveryDialog dialog(store, fileEdit, leftOver, parent);
        dialog.exec();
        // The text taken back is there to be worked on.
        if (dialog.recovered && !fileEdit->isHidden())
            fileEdit->codeEdit()->setFocus(Qt::OtherFocusReason);
    }
    store->releaseLeftOver();
}

QString RecoveryDialog::describeDifferences(const RecoveryCopy& copy)
{
    if (copy.isUntitled())
        return tr("This document was never saved: there is no file on disk to compare with.");
    QByteArray bytes;
    if (!readRegularFile(copy.path, bytes, largestFile - 1))
        return QFileInfo::exists(copy.path) ? tr("The file on disk cannot be read.") : tr("The file is no longer on disk.");
    // Read as the editor would read it again: in the copy's encoding when that
    // takes the bytes as they are, else in the one found for them.
    TextFileCodec::Decoded decoded = TextFileCodec::decodeAs(bytes, copy.encoding);
    if (!decoded.valid)
        decoded = TextFileCodec::decode(bytes);
    const QStringList onDisk = textLines(decoded.text);
    const QStringList recovered = textLines(copy.text);

    const QVector<LineChange> changes = diffLines(onDisk, recovered);
    if (changes.isEmpty())
        return tr("The copy holds the same text as the file on disk.");
    QStringList lines;
    lines << (changes.size() == 1 ? tr("1 run of lines differs (- on disk, + in the copy):")
                                  : tr("%1 runs of lines differ (- on disk, + in the copy):").arg(changes.size()));
    for (const LineChange& change : changes) {
        // The limit counts the summary and the @@ lines too, and the loops below stop at it in the
        // middle of a run.
        if (lines.size() >= shownLines) {
            lines << tr("(more differences not shown)");
            break;
        }
        // Starts count from 0 in the change and from 1 in the text: oldStart 4, oldCount 2,
        // newStart 4, newCount 1 gives "@@ -5,2 +5,1 @@", then two "- " lines and one "+ " line.
        lines << QStringLiteral("@@ -%1,%2 +%3,%4 @@")
                     .arg(change.oldStart + 1)
                     .arg(change.oldCount)
                     .arg(change.newStart + 1)
                     .arg(change.newCount);
        for (int i = 0; i < change.oldCount && lines.size() < shownLines; ++i)
            lines << QStringLiteral("- ") + onDisk.at(change.oldStart + i);
        for (int i = 0; i < change.newCount && lines.size() < shownLines; ++i)
            lines << QStringLiteral("+ ") + recovered.at(change.newStart + i);
    }
    return lines.join(QLatin1Char('\n'));
}

void RecoveryDialog::on_recoverButton_clicked()
{
    const QList<int> rows = selectedRows();
    for (int row : rows) {
        const RecoveryCopy& copy = copies_.at(row);
        const int index = fileEdit->fileRecover(copy);
        // The copy becomes the new tab's own; where that fails it stays
        // where it is and is offered again.
        store->adopt(fileEdit->document(index), copy.file);
        recovered = true;
    }
    // Rows go only after the loop: removing one earlier would shift the later row numbers and
    // invalidate the reference into copies_.
    removeRows(rows);
}

void RecoveryDialog::on_discardButton_clicked()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    // A discarded copy is gone for good: the user says so first.
    const QString question = rows.size() == 1
        ? tr("Discard the unsaved work in %1? It cannot be recovered afterwards.")
              .arg(ui->copyWidget->topLevelItem(rows.first())->text(0))
        : tr("Discard the unsaved work in the %1 selected copies? It cannot be recovered afterwards.")
              .arg(rows.size());
    // No is the default button, so pressing Enter straight away discards nothing.
    if (QMessageBox::question(this, tr("Discard unsaved work"), question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No)
        != QMessageBox::Yes)
        return;
    for (int row : rows)
        store->discard(copies_.at(row));
    removeRows(rows);
}

void RecoveryDialog::on_compareButton_clicked()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    // With several rows selected, only the topmost is compared.
    const RecoveryCopy& copy = copies_.at(rows.first());
    ui->compareLabel->setText(
        tr("%1 compared with the file on disk:").arg(ui->copyWidget->topLevelItem(rows.first())->text(0)));
    ui->compareEdit->setPlainText(describeDifferences(copy));
}

void RecoveryDialog::on_laterButton_clicked()
{
    // Copies still listed are neither adopted nor discarded; offer() ignores the dialog's result
    // and releases them.
    reject();
}

void RecoveryDialog::on_copyWidget_itemSelectionChanged()
{
    const bool any = !ui->copyWidget->selectedItems().isEmpty();
    ui->recoverButton->setEnabled(any);
    ui->discardButton->setEnabled(any);
    ui->compareButton->setEnabled(any);
}

QList<int> RecoveryDialog::selectedRows() const
{
    QList<int> rows;
    for (QTreeWidgetItem* item : ui->copyWidget->selectedItems())
        rows << ui->copyWidget->indexOfTopLevelItem(item);
    // The selection's order need not be that of the rows; removeRows() and the uses of
    // rows.first() need them ascending.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Drops the answered rows, given in ascending order, from both the list and copies_, then picks
// the next copy or closes the dialog.
void RecoveryDialog::removeRows(const QList<int>& rows)
{
    // Runs from the last row to the first so that the numbers still to come stay right: for rows 1
    // and 3, row 3 goes first and row 1 is unaffected.
    for (int i = rows.size() - 1; i >= 0; --i) {
        // Taking an item out of the tree passes its ownership to the caller, hence the delete.
        delete ui->copyWidget->takeTopLevelItem(rows.at(i));
        copies_.removeAt(rows.at(i));
    }
    ui->compareEdit->clear();
    ui->compareLabel->setText(compareHint);
    if (copies_.isEmpty()) {
        accept();
        return;
    }
    // The copy that took the place of the first one answered is next, with
    // the keyboard on the list: each copy can be answered without the mouse.
    const int next = rows.isEmpty() ? 0 : qMin(rows.first(), copies_.size() - 1);
    // Of five copies, removing rows 1 and 3 leaves three and selects row 1, formerly row 2;
    // removing row 4 alone selects row 3, the new last one.
    ui->copyWidget->setCurrentItem(ui->copyWidget->topLevelItem(next));
    ui->copyWidget->setFocus();
}
