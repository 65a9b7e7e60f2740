#include "project/buildpanel.h"

#include <QFont>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include "highlight/skinloader.h"

namespace {
// While text pours in, the pane is brought up to date this often.
const int flushInterval = 100;
} // namespace

BuildPanel::BuildPanel(QObject* parent)
    : QObject(parent)
{
    flushTimer.setInterval(flushInterval);
    connect(&flushTimer, SIGNAL(timeout()), this, SLOT(on_flushTimer_timeout()));
}

BuildPanel::~BuildPanel() = default;

void BuildPanel::setProgressBar(QProgressBar* bar)
{
    progressBar_ = bar;
}

void BuildPanel::setIssueWidget(QListWidget* list)
{
    issueWidget_ = list;
}

void BuildPanel::setOutputWidget(QPlainTextEdit* output)
{
    outputWidget_ = output;
    // The pane is rewritten as output arrives; an undo history would keep
    // every byte of it.
    if (output)
        output->setUndoRedoEnabled(false);
}

void BuildPanel::setOutputFont(const QFont& font)
{
    if (!outputWidget_)
        return;
    outputWidget_->setFont(font);
    outputWidget_->document()->setDefaultFont(font);
}

void BuildPanel::buildStarted()
{
    if (progressBar_) {
        // Busy until the plug-in tells how far it is: a run may never say.
        progressBar_->setRange(0, 0);
        progressBar_->setValue(0);
        progressBar_->show();
    }
    if (issueWidget_)
        issueWidget_->clear();
    resetOutput();
    if (outputWidget_)
        outputWidget_->clear();
    building = true;
}

void BuildPanel::buildStatus(int current, int total)
{
    if (!progressBar_)
        return;
    progressBar_->setMaximum(total);
    progressBar_->setValue(current);
}

void BuildPanel::buildFinished()
{
    flushTimer.stop();
    flush(true);
    if (progressBar_) {
        progressBar_->setValue(0);
        progressBar_->hide();
    }
    building = false;
}

void BuildPanel::appendOutput(const QString& text)
{
    if (text.isEmpty())
        return;
    outputLive = true;
    QString carried;
    carried.swap(escapeCarry);
    pending += withoutEscapes(carried + text, &escapeCarry);
    // Beyond what the head still takes, only the last tailLength characters
    // can be shown: the rest is dropped at once, so memory stays bounded too.
    const int headRoom = headLength - headShown;
    const int excess = pending.size() - headRoom - tailLength;
    if (excess > 0) {
        pending.remove(headRoom, excess);
        cut += excess;
    }
    if (!flushTimer.isActive()) {
        flush();
        flushTimer.start();
    }
}

void BuildPanel::showResults(const QList<ProjectIssue>& issues, const QString& output, bool clean)
{
    if (!outputLive) {
        resetOutput();
        if (outputWidget_)
            outputWidget_->clear();
        appendOutput(output);
        flushTimer.stop();
        flush();
        outputLive = false;
    }
    if (!issueWidget_)
        return;
    if (clean && issues.isEmpty())
        issueWidget_->addItem(tr("No errors or warnings."));
    if (!issues.isEmpty())
        issueWidget_->show();
    for (const ProjectIssue& issue : issues) {
        auto* item = new QListWidgetItem(nullptr, IssueItem);
        colourIssueItem(item, issue.type);
        item->setText(issue.text);
        item->setData(FileRole, issue.file);
        item->setData(LineRole, issue.line);
        item->setData(TypeRole, issue.type);
        issueWidget_->addItem(item);
    }
}

bool BuildPanel::isIssue(const QListWidgetItem* item)
{
    return item && item->type() == IssueItem;
}

ProjectIssue BuildPanel::issue(const QListWidgetItem* item)
{
    ProjectIssue issue;
    if (!isIssue(item))
        return issue;
    issue.file = item->data(FileRole).toString();
    issue.text = item->text();
    issue.line = item->data(LineRole).toInt();
    issue.type = item->data(TypeRole).toInt();
    return issue;
}

QListWidgetItem* BuildPanel::stepIssue(int step)
{
    if (!issueWidget_)
        return nullptr;
    const int count = issueWidget_->count();
    int row = issueWidget_->currentRow();
    for (int tried = 0; tried < count; ++tried) {
        if (row < 0)
            row = step > 0 ? 0 : count - 1;
        else
            row = (row + step + count) % count;
        QListWidgetItem* item = issueWidget_->item(row);
        if (isIssue(item)) {
            issueWidget_->setCurrentRow(row);
            issueWidget_->scrollToItem(item);
            return item;
        }
    }
    return nullptr;
}

void BuildPanel::recolour()
{
    if (!issueWidget_)
        return;
    for (int row = 0; row < issueWidget_->count(); ++row) {
        QListWidgetItem* item = issueWidget_->item(row);
        if (isIssue(item))
            colourIssueItem(item, item->data(TypeRole).toInt());
    }
}

void BuildPanel::colourIssueItem(QListWidgetItem* item, int type) const
{
    QString name;
    switch (type) {
    case 1:
        name = QStringLiteral("ISSUE_WARNING");
        break;
    case 2:
        name = QStringLiteral("ISSUE_ERROR");
        break;
    case 3:
        name = QStringLiteral("ISSUE_FATAL_ERROR");
        break;
    default:
        return;
    }
    // A colour the format lacks comes back from its empty brush as black.
    const QTextCharFormat format = SkinLoader::instance()->editorFormat(name);
    item->setBackground(QBrush(format.background().color()));
    item->setForeground(QBrush(format.foreground().color()));
}

void BuildPanel::on_flushTimer_timeout()
{
    if (pending.isEmpty() && !tailHeld)
        flushTimer.stop();
    else
        flush();
}

void BuildPanel::resetOutput()
{
    flushTimer.stop();
    outputLive = false;
    pending.clear();
    headShown = 0;
    headColumn = 0;
    headEnd = 0;
    tail.clear();
    cut = 0;
    tailHeld = false;
    escapeCarry.clear();
}

void BuildPanel::flush(bool final)
{
    if (!outputWidget_) {
        pending.clear();
        return;
    }
    if (pending.isEmpty() && !tailHeld)
        return;
    QScrollBar* bar = outputWidget_->verticalScrollBar();
    const bool follow = bar->value() >= bar->maximum();
    QTextCursor cursor(outputWidget_->document());
    if (headShown < headLength) {
        const QString part = pending.left(headLength - headShown);
        pending.remove(0, part.size());
        headShown += part.size();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(displayText(part, headColumn));
        headEnd = cursor.position();
    }
    if (!pending.isEmpty() || tailHeld) {
        // The head is full: what follows it is the latest tailLength
        // characters, shown again as a whole.
        tail += pending;
        pending.clear();
        if (tail.size() > tailLength) {
            cut += tail.size() - tailLength;
            tail.remove(0, tail.size() - tailLength);
        }
        // A reader scrolled up into the tail keeps the text in view still
        // until the view is back at the end or the run ends.
        tailHeld = !follow && !final
            && outputWidget_->cursorForPosition(QPoint(0, 0)).position() >= headEnd;
        if (tailHeld)
            return;
        QString text;
        int column = headColumn;
        if (cut > 0) {
            if (headColumn > 0)
                text += QLatin1Char('\n');
            text += tr("[... %1 characters of output not shown ...]").arg(cut) + QLatin1Char('\n');
            column = 0;
        }
        text += displayText(tail, column);
        cursor.setPosition(headEnd);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.insertText(text);
    }
    if (follow)
        bar->setValue(bar->maximum());
}

QString BuildPanel::withoutEscapes(const QString& text, QString* carry)
{
    const QChar escape(0x1b);
    if (!text.contains(escape))
        return text;
    // A sequence longer than this is taken for text, so that a stray escape
    // character never holds the output back.
    const int longestSequence = 256;
    QString result;
    result.reserve(text.size());
    int i = 0;
    while (i < text.size()) {
        if (text.at(i) != escape) {
            result += text.at(i++);
            continue;
        }
        int end = -1; // one past the sequence's last character; -1: not ended yet
        if (i + 1 < text.size()) {
            const QChar kind = text.at(i + 1);
            if (kind == QLatin1Char('[')) {
                // Control sequence: parameters and intermediates, then a final
                // character from '@' to '~'.
                for (int j = i + 2; j < text.size() && j - i < longestSequence; ++j) {
                    const ushort u = text.at(j).unicode();
                    if (u >= 0x40 && u <= 0x7e) {
                        end = j + 1;
                        break;
                    }
                    if (u < 0x20 || u > 0x3f) {
                        end = j; // not a sequence after all: drop what came so far
                        break;
                    }
                }
            } else if (kind == QLatin1Char(']')) {
                // Operating system command (a window title, say): up to BEL or
                // ESC backslash.
                for (int j = i + 2; j < text.size() && j - i < longestSequence; ++j) {
                    if (text.at(j).unicode() == 0x07) {
                        end = j + 1;
                        break;
                    }
                    if (text.at(j) == escape && j + 1 < text.size() && text.at(j + 1) == QLatin1Char('\\')) {
                        end = j + 2;
                        break;
                    }
                }
            } else {
                end = i + 2; // a two-character escape
            }
        }
        if (end < 0) {
            if (text.size() - i < longestSequence) {
                *carry = text.mid(i);
                return result;
            }
            end = i + 1; // too long to be one: the escape alone goes
        }
        i = end;
    }
    return result;
}

QString BuildPanel::displayText(const QString& text, int& column)
{
    QString result;
    result.reserve(text.size() + text.size() / maximumLineLength + 1);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n')) {
            result += c;
            column = 0;
            continue;
        }
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            continue;
        const int width = c.isNull() ? int(sizeof(nulMark)) - 1 : 1;
        // The second half of a surrogate pair stays with the first.
        if (column + width > maximumLineLength && !c.isLowSurrogate()) {
            result += QLatin1Char('\n');
            column = 0;
        }
        if (c.isNull())
            result += QLatin1String(nulMark);
        else
            result += c;
        column += width;
    }
    return result;
}
