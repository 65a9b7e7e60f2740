/*
 * Checks CompleterItemModel, a model of words with an optional detail each, through its public
 * model interface. Each test builds its own model, fills it with pairs of word and detail through
 * addItems, and reads it back by row count and role; signal spies show which changes the model
 * announces. No state passes between the tests, so they hold in any order.
 */
#include <QSignalSpy>
#include <QTest>

#include "editor/completeritemmodel.h"

class TestCompleterItemModel : public QObject
{
    Q_OBJECT

private slots:
    void rolesAndColumns();
    void addItemsAnnouncesAppendedRows();
    void eachWordOnce();
    void clearResets();
};

void TestCompleterItemModel::rolesAndColumns()
{
    CompleterItemModel model;
    model.addItems({{QStringLiteral("print"), QString()}, {QStringLiteral("open"), QStringLiteral("(path)")}});
    QCOMPARE(model.rowCount(), 2);
    // A valid parent gives the same count as the root does.
    QCOMPARE(model.rowCount(model.index(0, 0)), 2);
    QCOMPARE(model.columnCount(), 2);

    const QModelIndex first = model.index(0, 0);
    QCOMPARE(first.data(Qt::UserRole).toString(), QStringLiteral("print"));
    QCOMPARE(first.data(Qt::UserRole + 1).toString(), QString());
    // The displayed text is the word, a space and the detail, so an empty detail leaves the space
    // at the end.
    QCOMPARE(first.data(Qt::DisplayRole).toString(), QStringLiteral("print "));
    // Column 1 gives the same roles as column 0 does above.
    const QModelIndex second = model.index(1, 1);
    QCOMPARE(second.data(Qt::DisplayRole).toString(), QStringLiteral("open (path)"));
    QCOMPARE(second.data(Qt::UserRole + 1).toString(), QStringLiteral("(path)"));
    QVERIFY(!second.data(Qt::ToolTipRole).isValid());
    // Row 2 is one past the last row; such an index gives an invalid value, as the root index
    // does.
    QVERIFY(!model.data(model.index(2, 0), Qt::DisplayRole).isValid());
    QVERIFY(!model.data(QModelIndex(), Qt::UserRole).isValid());
}

void TestCompleterItemModel::addItemsAnnouncesAppendedRows()
{
    CompleterItemModel model;
    model.addItems({{QStringLiteral("a"), QString()}});
    // Both spies start after the first word is in, so they count only what the later calls
    // announce.
    QSignalSpy inserted(&model, SIGNAL(rowsInserted(QModelIndex, int, int)));
    QSignalSpy reset(&model, SIGNAL(modelReset()));
    model.addItems(
        { { QStringLiteral("b"), QString() }, { QStringLiteral("a"), QString() }, { QStringLiteral("c"), QString() } });
    QCOMPARE(inserted.count(), 1);
    // Changed: a word already listed adds no row, so only b and c are appended.
    QCOMPARE(inserted.at(0).at(1).toInt(), 1);
    // Argument 0 is the parent, 1 the first new row and 2 the last. With "a" in row 0, b and c
    // become rows 1 and 2 in one announcement.
    QCOMPARE(inserted.at(0).at(2).toInt(), 2);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(2, 0).data(Qt::UserRole).toString(), QStringLiteral("c"));
    // Neither an empty list nor one of known words may announce rows.
    model.addItems({});
    model.addItems({ { QStringLiteral("b"), QString() } });
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(reset.count(), 0);
}

void TestCompleterItemModel::eachWordOnce()
{
    CompleterItemModel model;
    QSignalSpy changed(&model, SIGNAL(dataChanged(QModelIndex, QModelIndex, QVector<int>)));
    // Case tells words apart; a repeat within one list counts as well.
    model.addItems({ { QStringLiteral("print"), QString() }, { QStringLiteral("Print"), QString() },
        { QStringLiteral("pairs"), QString() }, { QStringLiteral("print"), QStringLiteral("(text)") } });
    QCOMPARE(model.rowCount(), 3);
    // The repeated "print" gives its detail before the rows are announced, so no dataChanged is
    // due.
    QCOMPARE(changed.count(), 0);
    // A repeat lends its detail to an entry without one, and keeps none it has.
    QCOMPARE(model.index(0, 0).data(Qt::DisplayRole).toString(), QStringLiteral("print (text)"));
    model.addItems(
        { { QStringLiteral("pairs"), QStringLiteral("(t)") }, { QStringLiteral("print"), QStringLiteral("(x)") } });
    QCOMPARE(model.rowCount(), 3);
    // Only "pairs" in row 2 gains a detail; "print" has one already and stays silent.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 2);
    QCOMPARE(model.index(2, 0).data(Qt::UserRole + 1).toString(), QStringLiteral("(t)"));
    QCOMPARE(model.index(0, 0).data(Qt::UserRole + 1).toString(), QStringLiteral("(text)"));

    // After clear() a word may come back.
    model.clear();
    model.addItems({ { QStringLiteral("print"), QString() } });
    QCOMPARE(model.rowCount(), 1);
}

void TestCompleterItemModel::clearResets()
{
    CompleterItemModel model;
    model.addItems({{QStringLiteral("a"), QString()}});
    QSignalSpy reset(&model, SIGNAL(modelReset()));
    model.clear();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 0);
}

// The model needs no widgets, so a main without a GUI application is enough.
QTEST_GUILESS_MAIN(TestCompleterItemModel)
#include "tst_completeritemmodel.moc"
