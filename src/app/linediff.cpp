#include "app/linediff.h"

#include <QVector>

namespace {

// The shortest edit script between a[a0, a1) and b[b0, b1) by the greedy
// O((N+M)·D) search for furthest-reaching paths; marks removed lines of a and
// inserted lines of b. Returns false when more than maxEdits edits are needed.
bool markEdits(const QStringList& a, int a0, int a1, const QStringList& b, int b0, int b1, int maxEdits,
    QVector<bool>* removed, QVector<bool>* inserted)
{
    const int n = a1 - a0;
    const int m = b1 - b0;
    // trace[d][k + d]: the furthest x on diagonal k after d edits.
    QVector<QVector<int>> trace;
    int reached = -1;
    for (int d = 0; d <= n + m && d <= maxEdits; ++d) {
        QVector<int> v(2 * d + 1);
        const QVector<int>* previous = d > 0 ? &trace.last() : nullptr;
        for (int k = -d; k <= d; k += 2) {
            int x;
            if (d == 0)
                x = 0;
            else if (k == -d || (k != d && previous->at(k - 1 + d - 1) < previous->at(k + 1 + d - 1)))
                x = previous->at(k + 1 + d - 1); // down: a line of b inserted
            else
                x = previous->at(k - 1 + d - 1) + 1; // right: a line of a removed
            int y = x - k;
            while (x < n && y < m && a.at(a0 + x) == b.at(b0 + y)) {
                ++x;
                ++y;
            }
            v[k + d] = x;
            if (x >= n && y >= m) {
                reached = d;
                break;
            }
        }
        trace.append(v);
        if (reached >= 0)
            break;
    }
    if (reached < 0)
        return false;

    int x = n;
    int y = m;
    for (int d = reached; d > 0; --d) {
        const QVector<int>& previous = trace.at(d - 1);
        const int k = x - y;
        const bool down = k == -d || (k != d && previous.at(k - 1 + d - 1) < previous.at(k + 1 + d - 1));
        const int previousK = down ? k + 1 : k - 1;
        const int previousX = previous.at(previousK + d - 1);
        const int previousY = previousX - previousK;
        if (down)
            (*inserted)[b0 + previousY] = true;
        else
            (*removed)[a0 + previousX] = true;
        x = previousX;
        y = previousY;
    }
    return true;
}

} // namespace

QVector<LineChange> diffLines(const QStringList& before, const QStringList& after, int maxEdits)
{
    // Lines in common at both ends need no search.
    int start = 0;
    while (start < before.size() && start < after.size() && before.at(start) == after.at(start))
        ++start;
    int beforeEnd = before.size();
    int afterEnd = after.size();
    while (beforeEnd > start && afterEnd > start && before.at(beforeEnd - 1) == after.at(afterEnd - 1)) {
        --beforeEnd;
        --afterEnd;
    }

    QVector<LineChange> changes;
    if (start == beforeEnd && start == afterEnd)
        return changes;
    QVector<bool> removed(before.size());
    QVector<bool> inserted(after.size());
    if (!markEdits(before, start, beforeEnd, after, start, afterEnd, maxEdits, &removed, &inserted)) {
        changes.append({ start, beforeEnd - start, start, afterEnd - start });
        return changes;
    }

    // Lines neither removed nor inserted pair up in order; the rest form runs.
    int i = start;
    int j = start;
    while (i < beforeEnd || j < afterEnd) {
        if (i < beforeEnd && j < afterEnd && !removed.at(i) && !inserted.at(j)) {
            ++i;
            ++j;
            continue;
        }
        LineChange change { i, 0, j, 0 };
        while (i < beforeEnd && removed.at(i))
            ++i;
        while (j < afterEnd && inserted.at(j))
            ++j;
        change.oldCount = i - change.oldStart;
        change.newCount = j - change.newStart;
        if (change.oldCount == 0 && change.newCount == 0)
            break;
        changes.append(change);
    }
    return changes;
}
