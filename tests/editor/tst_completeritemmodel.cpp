#include <QSignalSpy>
#include <QTest>

#include "editor/completeritemmodel.h"

class TestCompleterItemModel : public QObject
{
    Q_OBJECT

private slots:
    void rolesAndColumns();
    void addItemsAnnouncesAppendedRows();
    void clearResets();
};

void TestCompleterItemModel::rolesAndColumns()
{
    CompleterItemModel model;
    model.addItems({{QStringLiteral("print"), QString()}, {QStringLiteral("open"), QStringLiteral("(path)")}});
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.rowCount(model.index(0, 0)), 2);
    QCOMPARE(model.columnCount(), 2);

    const QModelIndex first = model.index(0, 0);
    QCOMPARE(first.data(Qt::UserRole).toString(), QStringLiteral("print"));
    QCOMPARE(first.data(Qt::UserRole + 1).toString(), QString());
    QCOMPARE(first.data(Qt::DisplayRole).toString(), QStringLiteral("print "));
    const QModelIndex second = model.index(1, 1);
    QCOMPARE(second.data(Qt::DisplayRole).toString(), QStringLiteral("open (path)"));
    QCOMPARE(second.data(Qt::UserRole + 1).toString(), QStringLiteral("(path)"));
    QVERIFY(!second.data(Qt::ToolTipRole).isValid());
    QVERIFY(!model.data(model.index(2, 0), Qt::DisplayRole).isValid());
    QVERIFY(!model.data(QModelIndex(), Qt::UserRole).isValid());
}

void TestCompleterItemModel::addItemsAnnouncesAppendedRows()
{
    CompleterItemModel model;
    model.addItems({{QStringLiteral("a"), QString()}});
    QSignalSpy inserted(&model, SIGNAL(rowsInserted(QModelIndex, int, int)));
    QSignalSpy reset(&model, SIGNAL(modelReset()));
    model.addItems({{QStringLiteral("b"), QString()}, {QStringLiteral("a"), QString()}});
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 1);
    QCOMPARE(inserted.at(0).at(2).toInt(), 2);
    // Duplicates stay, in order.
    QCOMPARE(model.index(2, 0).data(Qt::UserRole).toString(), QStringLiteral("a"));
    model.addItems({});
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(reset.count(), 0);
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

QTEST_GUILESS_MAIN(TestCompleterItemModel)
#include "tst_completeritemmodel.moc"
