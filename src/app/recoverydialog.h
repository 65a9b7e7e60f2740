#pragma once

#include <QDialog>
#include <QList>

#include "editor/recoverycopy.h"
#include "editor/recoverystore.h"

class FileEdit;

namespace Ui {
class RecoveryDialog;
}

// The start-up offer of the recovery copies that programs which did not close
// left behind: per copy its file and when it was written, with Recover
// (into a tab, marked modified), Discard, and Compare with the file on disk.
// Copies that could not be read are named at the bottom.
class RecoveryDialog : public QDialog {
    Q_OBJECT

public:
    RecoveryDialog(
        RecoveryStore* store, FileEdit* fileEdit, const RecoveryStore::LeftOver& leftOver, QWidget* parent = nullptr);
    ~RecoveryDialog() override;

    // Shows the dialog, modal, when the store finds left-over copies, and
    // releases their sessions when it closes.
    static void offer(RecoveryStore* store, FileEdit* fileEdit, QWidget* parent);
    // What Compare shows for a copy: the runs of lines that differ from its
    // file on disk, or why there is nothing to compare.
    static QString describeDifferences(const RecoveryCopy& copy);

    // The copies still offered, in the list's order.
    QList<RecoveryCopy> copies() const { return copies_; }

protected slots:
    void on_recoverButton_clicked();
    void on_discardButton_clicked();
    void on_compareButton_clicked();
    void on_laterButton_clicked();
    void on_copyWidget_itemSelectionChanged();

private:
    QList<int> selectedRows() const;
    void removeRows(const QList<int>& rows);

    Ui::RecoveryDialog* ui;
    RecoveryStore* store;
    FileEdit* fileEdit;
    QList<RecoveryCopy> copies_;
    // Whether any copy was taken back into a tab.
    bool recovered = false;
    // What the compare pane's label says while no copy is compared.
    QString compareHint;
};
