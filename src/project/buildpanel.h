#pragma once

#include <QList>
#include <QListWidgetItem>
#include <QObject>
#include <QString>
#include <QTimer>

#include "quorvane_project/projectissue.h"

class QFont;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;

// The build side of the main window: the progress bar that follows a build,
// the output pane and the issue list. The project manager drives it from the
// plug-ins' build signals; the widgets are the main window's and may stay null.
// Each issue lives in its list item (an item of type IssueItem with the issue's
// fields in the roles below), so the list holds exactly the last build's issues.
//
// The output pane shows text as it arrives and stays bounded whatever a program
// prints: a NUL shows as a visible mark, a line longer than maximumLineLength
// is split, and past headLength characters only the last tailLength are kept
// behind a note that says how much was cut.
class BuildPanel : public QObject {
    Q_OBJECT

public:
    enum ItemType { IssueItem = QListWidgetItem::UserType + 1 };
    enum ItemRole { FileRole = Qt::UserRole + 1, LineRole, TypeRole };

    static constexpr int maximumLineLength = 1000;
    static constexpr int headLength = 512 * 1024;
    static constexpr int tailLength = 128 * 1024;
    // What a NUL character of the output shows as: the caret notation, which
    // every font can draw.
    static constexpr char nulMark[] = "^@";

    explicit BuildPanel(QObject* parent = nullptr);
    ~BuildPanel() override;

    void setProgressBar(QProgressBar* bar);
    void setIssueWidget(QListWidget* list);
    void setOutputWidget(QPlainTextEdit* output);
    QProgressBar* progressBar() const { return progressBar_; }
    QListWidget* issueWidget() const { return issueWidget_; }
    QPlainTextEdit* outputWidget() const { return outputWidget_; }
    void setOutputFont(const QFont& font);

    // True from a build's start to its end.
    bool isBuilding() const { return building; }

    // A build began: the bar shows at 0, the list and the pane are emptied.
    void buildStarted();
    void buildStatus(int current, int total);
    // A build ended: the bar hides and the build state ends.
    void buildFinished();
    // Text the build wrote, shown at once (or, while text pours in, within a
    // fraction of a second), the pane following it unless scrolled up.
    void appendOutput(const QString& text);
    // A project's build ended with these results: the issues fill the list,
    // which shows when there are any, and the output replaces the pane's text
    // unless the build sent its output while it ran. clean adds a line that
    // says the build found nothing.
    void showResults(const QList<ProjectIssue>& issues, const QString& output, bool clean = false);

    // Whether item shows an issue of the last build, and that issue.
    static bool isIssue(const QListWidgetItem* item);
    static ProjectIssue issue(const QListWidgetItem* item);
    // Makes the next (step 1) or previous (step -1) issue after the current
    // row current, going round at the ends, and returns it; null when the list
    // holds no issue.
    QListWidgetItem* stepIssue(int step);

    // Gives every issue item the colours of its type from the current skin.
    void recolour();

private slots:
    void on_flushTimer_timeout();

private:
    void colourIssueItem(QListWidgetItem* item, int type) const;
    void resetOutput();
    // Moves the pending text into the pane.
    // final: the run has ended, and the tail is shown even to a reader.
    void flush(bool final = false);
    // text with NUL marks and with a line break wherever a line would exceed
    // maximumLineLength; column is the length of the line text continues.
    static QString displayText(const QString& text, int& column);
    // text without the terminal's escape sequences (colours, titles), which
    // the pane cannot show; a sequence cut off at the end goes to carry, to
    // be read with the next text.
    static QString withoutEscapes(const QString& text, QString* carry);

    QProgressBar* progressBar_ = nullptr;
    QListWidget* issueWidget_ = nullptr;
    QPlainTextEdit* outputWidget_ = nullptr;
    bool building = false;

    bool outputLive = false; // the running build sends its output as it goes
    QString pending; // arrived, not yet shown
    int headShown = 0; // characters of the head shown so far
    int headColumn = 0; // length of the head's last line
    int headEnd = 0; // where the head ends in the pane's document
    QString tail; // the latest text once the head is full
    QString escapeCarry; // the start of an escape sequence the next text completes
    qint64 cut = 0; // characters left out between the head and the tail
    bool tailHeld = false; // the pane shows an older tail to a reader scrolled into it
    QTimer flushTimer;
};
