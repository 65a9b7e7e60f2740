/*
 * Answers a project plug-in's calls with fixed values, apart from the folder that load() takes
 * from the project path and directory() hands back. There are no files behind it: the file list is
 * empty, and looking up or adding a file gives -1.
 */
#include "earlier/projectinterface.h"

// A project plug-in built against the earlier interface: one project with one
// group, whose build() sends the three build signals at once.
class EarlierProject : public ProjectInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ProjectInterface_iid)
    Q_INTERFACES(ProjectInterface)

public:
    // The new object gets no parent, so no QObject parent will delete it.
    ProjectInterface* create() override { return new EarlierProject; }
    QString projectExtension() override { return QStringLiteral("epj"); }
    QString highlightTemplate() override { return QString(); }
    QList<CompletionEntry> completions() override { return {}; }
    QString groupForFile(QString) override { return QStringLiteral("src"); }
    QString groupExtension(QString) override { return QString(); }
    QString groupDirectory(QString) override { return QString(); }
    QString defaultGroup() override { return QStringLiteral("src"); }
    QStringList groups() override { return { QStringLiteral("src") }; }
    QString groupTemplate(QString) override { return QString(); }
    void build(int) override
    {
        // The order is that of a finished build: started, then step 1 of 1, then finished, all
        // before build() returns.
        emit projectBuildStarted();
        emit projectBuildStatus(1, 1);
        emit projectBuildFinished();
    }
    QString name() override { return QStringLiteral("earlier"); }
    QString directory() override { return folder; }
    QString fileName(int) override { return QString(); }
    QString fileGroup(int) override { return QString(); }
    int fileIndex(QString) override { return -1; }
    QStringList fileList(QString, bool) override { return {}; }
    void compileFile(QString) override { }
    bool canCompileFile() override { return false; }
    QWidget* settingsWidget() override { return nullptr; }
    QList<ProjectIssue> issues() override { return {}; }
    QString output() override { return QStringLiteral("built the earlier way\n"); }
    int mainFile() override { return -1; }
    void setMainFile(int) override { }
    void notifyFileSaved(int) override { }
    void load(QString path) override
    {
        // Cuts at the last slash: "/work/demo/a.epj" gives "/work/demo". A path without a slash is
        // kept whole, since left(-1) returns the full string. The folder is set before the
        // signals, so a directly connected slot that calls directory() already sees it.
        folder = path.left(path.lastIndexOf(QLatin1Char('/')));
        emit projectLoading();
        emit projectLoaded();
    }
    int fileAdd(QString, QString) override { return -1; }
    bool fileRemove(int) override { return false; }

private:
    QString folder;
};

#include "earlierproject.moc"
