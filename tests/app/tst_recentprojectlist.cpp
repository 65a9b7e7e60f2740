/*
 * Tests the stored list of recent projects without a window: what it keeps, in which order, and
 * what it refuses to read. The main test is table-driven: each row gives a file, the projects
 * opened after reading it and the paths expected, and the result is written, read back and also
 * parsed as plain JSON. Two more slots put a FIFO and a very long file in the same place. All of
 * them use the one path configs/recentprojects.json, so each first removes or overwrites what the
 * slot before it left there.
 */
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "app/recentprojectlist.h"
#include "testappdir.h"

class TestRecentProjectList : public QObject
{
    Q_OBJECT

private:
    TestAppDir* appDir = nullptr;

    static QStringList paths(const RecentProjectList& list)
    {
        QStringList result;
        for (const RecentProjectList::Entry& entry : list.entries())
            result.append(entry.path);
        return result;
    }

    // A file of the form written before: members ordered by path.
    static QByteArray objectOf(const QStringList& keys)
    {
        // QJsonObject sorts by key whatever the order of insertion, so b, a, c comes out as a, b,
        // c.
        QJsonObject object;
        for (const QString& key : keys)
            object.insert(key, QStringLiteral("Lua"));
        return QJsonDocument(object).toJson();
    }

private slots:
    void initTestCase() { appDir = new TestAppDir(true); }
    void cleanupTestCase() { delete appDir; }

    // What the file keeps after projects are opened: the ten opened last, the
    // one opened last first, whatever their paths.
    void keepsTheProjectsOpenedLast_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QStringList>("kept");

        QStringList ten;
        for (int i = 0; i < 10; ++i)
            ten.append(QStringLiteral("/p/%1.luaproj").arg(i));
        // Put together by hand, from /p/9 down to /p/0, because QJsonObject would sort the
        // members. The last one, i = 0, gets no comma.
        QByteArray tenInOrder("{");
        for (int i = 9; i >= 0; --i)
            tenInOrder += QStringLiteral("\"%1\": \"Lua\"%2").arg(ten.at(i), i ? QStringLiteral(",") : QString()).toUtf8();
        tenInOrder += "}";
        QStringList tenNewestFirst = ten;
        std::reverse(tenNewestFirst.begin(), tenNewestFirst.end());

        // /a.luaproj sorts before all the others and still stays. It makes eleven, so the oldest,
        // /p/0.luaproj, falls out.
        QTest::newRow("a project opened now is kept whatever its path")
            << tenInOrder << QStringList{"/a.luaproj"} << (QStringList{"/a.luaproj"} + tenNewestFirst.mid(0, 9));
        // /p/3 is at index 6 of the newest-first list: mid(0, 6) gives 9 to 4 and mid(7) gives 2
        // to 0. It moves to the front, and nothing drops out.
        QTest::newRow("a listed project opened again goes first")
            << tenInOrder << QStringList{"/p/3.luaproj"}
            << (QStringList{"/p/3.luaproj"} + tenNewestFirst.mid(0, 6) + tenNewestFirst.mid(7));
        QTest::newRow("a file written by path order is read in its own order")
            << objectOf({"/b.luaproj", "/a.luaproj", "/c.luaproj"}) << QStringList{"/d.luaproj"}
            << QStringList{"/d.luaproj", "/a.luaproj", "/b.luaproj", "/c.luaproj"};
        // An empty path, a number and an object as value are each passed over, and reading goes on
        // to the next member.
        QTest::newRow("members that are no project are skipped")
            << QByteArray(R"({"": "Lua", "/n.luaproj": 5, "/o.luaproj": "Lua", "/q.luaproj": {"x": "Lua"}})")
            << QStringList() << QStringList{"/o.luaproj"};
        // The escapes must be decoded in the paths, and "/inner" must not be taken for a project
        // although its value is a string.
        QTest::newRow("keys with escapes and nested objects")
            << QByteArray("{\"/x\\\"y.luaproj\": \"Lua\", \"/n.luaproj\": {\"/inner\": \"Lua\"}, "
                          "\"/\\u00e9.luaproj\": \"Lua\"}")
            << QStringList() << QStringList{"/x\"y.luaproj", QStringLiteral("/\u00e9.luaproj")};
        // An empty array stands for a missing file: read() has to return false, and the list must
        // still take projects after that.
        QTest::newRow("no file") << QByteArray() << QStringList{"/a.luaproj", "/b.luaproj"}
                                 << QStringList{"/b.luaproj", "/a.luaproj"};
    }

    void keepsTheProjectsOpenedLast()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, opened);
        QFETCH(QStringList, kept);
        const QString path = QStringLiteral("configs/recentprojects.json");
        QFile::remove(path);
        if (!file.isEmpty()) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file);
        }

        RecentProjectList list;
        QCOMPARE(list.read(path), !file.isEmpty());
        for (const QString& project : opened)
            list.add(project, QStringLiteral("Lua"));
        QCOMPARE(paths(list), kept);
        QVERIFY(list.write(path));

        // Read again, as at the next start, and as a plain JSON object.
        RecentProjectList next;
        QVERIFY(next.read(path));
        QCOMPARE(paths(next), kept);
        QFile in(path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QJsonObject object = QJsonDocument::fromJson(in.readAll()).object();
        // Equal sizes rule out leftover members that the loop below would not notice.
        QCOMPARE(object.size(), kept.size());
        for (const QString& project : kept)
            QCOMPARE(object.value(project).toString(), QStringLiteral("Lua"));
    }

    // A FIFO in the file's place is not read: it would block the start.
    void fifoIsNotRead()
    {
        const QString path = QStringLiteral("configs/recentprojects.json");
        // mkfifo() fails if the path exists, and the rows before leave a file there.
        QFile::remove(path);
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        std::atomic<bool> reading{true};
        std::atomic<bool> rescued{false};
        // Keeps a blocked read from hanging the test. It waits about three seconds at most, then
        // opens the FIFO for writing without blocking, which succeeds only if a reader has it
        // open. In that case it sets rescued and sends data, so that the reader can go on and the
        // test fails instead of hanging.
        std::thread writer([&reading, &rescued, path] {
            for (int waited = 0; reading && waited < 3000; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                rescued = true;
                const char offered[] = R"({"/fifo.luaproj": "Lua"})";
                (void)!::write(fd, offered, sizeof offered - 1);
                ::close(fd);
            }
        });
        RecentProjectList list;
        const bool read = list.read(path);
        // Lets the writer stop waiting early. It is joined before rescued is checked, so its
        // answer is final and the flags it refers to still exist.
        reading = false;
        writer.join();
        QVERIFY(!rescued);
        QVERIFY(!read);
        QVERIFY(list.entries().isEmpty());
        QFile::remove(path);
    }

    void hugeFileKeepsItsFirstTen()
    {
        // 100001 members in number order, which is not path order: sorted by path,
        // /projects/10.luaproj would come before /projects/2.luaproj. The expected 0 to 9
        // therefore also show that the file's own order counts.
        QByteArray file("{\n");
        for (int i = 0; i < 100000; ++i)
            file += "    \"/projects/" + QByteArray::number(i) + ".luaproj\": \"Lua\",\n";
        file += "    \"/last.luaproj\": \"Lua\"\n}\n";
        const QString path = QStringLiteral("configs/recentprojects.json");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        // Closed here so that the buffered rest is on disk before the list reads the file.
        out.close();

        RecentProjectList list;
        QVERIFY(list.read(path));
        QStringList expected;
        for (int i = 0; i < 10; ++i)
            expected.append(QStringLiteral("/projects/%1.luaproj").arg(i));
        QCOMPARE(paths(list), expected);
    }
};

// A core application without a GUI is enough, as no widget is used here.
QTEST_GUILESS_MAIN(TestRecentProjectList)
#include "tst_recentprojectlist.moc"
