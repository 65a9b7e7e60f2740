#pragma once

#include <QObject>
#include <QPointer>
#include <QTextDocument>
#include <QVector>

class QTextBlock;

// Finds the partner of a bracket in a document without reading every line on
// the way: the lines are grouped into runs of a fixed number of blocks, and for
// each run and each of the three kinds of bracket pair the index keeps how the
// depth changes over the run and how far it dips, in both reading directions.
// A scan then reads only the lines at its two ends and the run in which the
// depth reaches zero, and skips every other run by its summary. Runs are
// summarised when a scan first needs them and dropped when their text changes.
class BracketIndex : public QObject
{
    Q_OBJECT

public:
    explicit BracketIndex(QObject* parent = nullptr);

    // Forgets everything known and follows the document's changes from now on.
    void setDocument(QTextDocument* document);
    QTextDocument* followedDocument() const { return document; }

    // Returns the position of the partner of the bracket c at position, or -1.
    // From position (inclusive) the scan goes forward or backward, one
    // character at a time, with a depth that c raises and partner lowers; the
    // partner is where the depth comes back to zero. Other characters count
    // for nothing.
    int findPartner(int position, QChar c, QChar partner, bool forward);

private slots:
    void on_document_contentsChange(int from, int charsRemoved, int charsAdded);

private:
    // The depth change of a stretch for one kind of pair, read forward:
    // net = openings - closings; dip = the lowest value of that sum over the
    // stretch's prefixes (0 or less); rise = the highest value over its
    // suffixes (0 or more), which is the deepest dip when read backward.
    struct Summary
    {
        int net = 0;
        int dip = 0;
        int rise = 0;
    };
    struct Run
    {
        Summary kinds[3];
        bool valid = false;
    };

    static int kindOf(QChar opening);
    // Returns the summary of the run with that index, made on first use.
    const Run& run(int index);
    int scanBlock(const QTextBlock& block, int from, bool forward, QChar c, QChar partner, int* depth) const;

    QPointer<QTextDocument> document;
    QVector<Run> runs;
    int knownBlockCount = -1;
};
