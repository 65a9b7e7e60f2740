/*
 * Matches brackets by counting depth, caching per run of 256 lines how far each pair's depth moves
 * and dips. A search reads its starting line and the lines up to the nearest run edge one by one,
 * then steps over whole runs by their cached sums, and reads only the run that must hold the
 * partner. The cached runs are filled on demand by the search and invalidated by the document's
 * change signal, so both sides share one vector and the last known line count.
 */
#include "editor/bracketindex.h"

#include <QTextBlock>
#include <QTextDocument>

namespace {

// Blocks per run: a scan reads at most two partial runs and one whole run of
// lines, and steps over the summaries of the others.
const int runLength = 256;

// A pair's index here is its kind; the switch in run() uses the same numbers, so the order must
// agree in all three places.
const char openings[3] = { '{', '(', '[' };
const char closings[3] = { '}', ')', ']' };

} // namespace

BracketIndex::BracketIndex(QObject* parent)
    : QObject(parent)
{
}

void BracketIndex::setDocument(QTextDocument* newDocument)
{
    if (document)
        disconnect(document, nullptr, this, nullptr);
    document = newDocument;
    runs.clear();
    // The baseline for the first change: a different count then means that lines came or went.
    knownBlockCount = document ? document->blockCount() : -1;
    if (!document)
        return;
    connect(document, SIGNAL(contentsChange(int, int, int)), this, SLOT(on_document_contentsChange(int, int, int)));
    connect(document, &QObject::destroyed, this, [this] {
        document = nullptr;
        runs.clear();
    });
}

// A change inside lines drops the runs it touched; a change that adds or
// removes lines moves every later line to another run, so every run from the
// first changed line on is dropped.
void BracketIndex::on_document_contentsChange(int from, int /*charsRemoved*/, int charsAdded)
{
    const int count = document->blockCount();
    const QTextBlock firstBlock = document->findBlock(from);
    const int first = firstBlock.isValid() ? firstBlock.blockNumber() : count - 1;
    if (count != knownBlockCount) {
        knownBlockCount = count;
        runs.resize(qMin(runs.size(), qMax(first, 0) / runLength));
        return;
    }
    const QTextBlock lastBlock = document->findBlock(from + charsAdded);
    const int last = lastBlock.isValid() ? lastBlock.blockNumber() : count - 1;
    // Runs past the end of the vector were never summarised, so there is nothing to drop.
    for (int i = qMax(first, 0) / runLength; i <= last / runLength && i < runs.size(); ++i)
        runs[i].valid = false;
}

int BracketIndex::kindOf(QChar opening)
{
    for (int kind = 0; kind < 3; ++kind) {
        if (opening == QLatin1Char(openings[kind]))
            return kind;
    }
    return -1;
}

// The reference points into the vector, so a later call that grows it may invalidate it;
// findPartner() copies the summary it needs.
const BracketIndex::Run& BracketIndex::run(int index)
{
    if (runs.size() <= index)
        runs.resize(index + 1);
    Run& result = runs[index];
    if (result.valid)
        return result;
    int sums[3] = { 0, 0, 0 };
    int dips[3] = { 0, 0, 0 };
    QTextBlock block = document->findBlockByNumber(index * runLength);
    for (int i = 0; i < runLength && block.isValid(); ++i, block = block.next()) {
        const QString text = block.text();
        for (const QChar ch : text) {
            const ushort u = ch.unicode();
            int kind;
            int step;
            switch (u) {
            case '{':
                kind = 0;
                step = 1;
                break;
            case '}':
                kind = 0;
                step = -1;
                break;
            case '(':
                kind = 1;
                step = 1;
                break;
            case ')':
                kind = 1;
                step = -1;
                break;
            case '[':
                kind = 2;
                step = 1;
                break;
            case ']':
                kind = 2;
                step = -1;
                break;
            default:
                continue;
            }
            sums[kind] += step;
            // The dip starts at 0, the empty prefix, so it is never positive: "}}{" gives net -1
            // and dip -2.
            dips[kind] = qMin(dips[kind], sums[kind]);
        }
    }
    for (int kind = 0; kind < 3; ++kind) {
        result.kinds[kind].net = sums[kind];
        result.kinds[kind].dip = dips[kind];
    }
    result.valid = true;
    return result;
}

int BracketIndex::scanBlock(const QTextBlock& block, int from, bool forward, QChar c, QChar partner, int* depth) const
{
    const QString text = block.text();
    if (forward) {
        for (int i = qMax(from, 0); i < text.size(); ++i) {
            const QChar ch = text.at(i);
            if (ch == c)
                ++*depth;
            else if (ch == partner && --*depth == 0)
                return block.position() + i;
        }
    } else {
        // INT_MAX as the start means the line's end; an empty line starts at -1 and is skipped.
        for (int i = qMin(from, text.size() - 1); i >= 0; --i) {
            const QChar ch = text.at(i);
            if (ch == c)
                ++*depth;
            else if (ch == partner && --*depth == 0)
                return block.position() + i;
        }
    }
    return -1;
}

int BracketIndex::findPartner(int position, QChar c, QChar partner, bool forward)
{
    if (!document)
        return -1;
    QTextBlock block = document->findBlock(position);
    if (!block.isValid())
        return -1;
    int depth = 0;
    // With c at position, the depth becomes 1 at once and stays above zero until the partner is
    // found; the test on whole runs relies on this.
    int found = scanBlock(block, position - block.position(), forward, c, partner, &depth);
    if (found >= 0)
        return found;

    // Runs summarise the three pairs; any other pair is scanned line by line.
    const QChar opening = forward ? c : partner;
    const QChar closing = forward ? partner : c;
    const int kind = kindOf(opening);
    const bool indexed = kind >= 0 && closing == QLatin1Char(closings[kind]);
    const int count = document->blockCount();
    int number = block.blockNumber();
    // Lines one by one up to the edge of a run (all of them when the pair has
    // no summary).
    while (true) {
        number += forward ? 1 : -1;
        block = forward ? block.next() : block.previous();
        if (!block.isValid())
            return -1;
        if (indexed && number % runLength == (forward ? 0 : runLength - 1))
            break;
        found = scanBlock(block, forward ? 0 : INT_MAX, forward, c, partner, &depth);
        if (found >= 0)
            return found;
    }

    // Whole runs, by their summaries, until the depth comes back to zero in
    // one; that run is then read line by line.
    const int runCount = (count + runLength - 1) / runLength;
    for (int index = number / runLength; index >= 0 && index < runCount; index += forward ? 1 : -1) {
        const Summary summary = run(index).kinds[kind];
        // The highest sum over the run's suffixes, which is how far the depth falls when read
        // backward: "}{" has net 0 and dip -1, so rise 1, and a backward depth of 1 reaches zero
        // there.
        const int rise = summary.net - summary.dip;
        // Depth moves one step per bracket, so a lowest value of zero or less means it passes
        // through zero in this run. Forward at depth 2, a dip of -3 stops here, while a dip of -1
        // with net 1 goes on at depth 3.
        const bool inside = forward ? depth + summary.dip <= 0 : depth - rise <= 0;
        if (!inside) {
            depth += forward ? summary.net : -summary.net;
            continue;
        }
        const int firstNumber = index * runLength;
        // The document's last run may be shorter than the others.
        const int lastNumber = qMin(firstNumber + runLength, count) - 1;
        block = document->findBlockByNumber(forward ? firstNumber : lastNumber);
        for (int i = firstNumber; i <= lastNumber && block.isValid(); ++i) {
            found = scanBlock(block, forward ? 0 : INT_MAX, forward, c, partner, &depth);
            if (found >= 0)
                return found;
            block = forward ? block.next() : block.previous();
        }
        return -1;
    }
    return -1;
}
