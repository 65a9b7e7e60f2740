#include "highlight/rulematcher.h"

#include <QRegularExpression>

namespace {

using CharacterSet = RuleMatcher::CharacterSet;

// QRegExp's notion of a word character, which its \b and \w use.
bool isWordCharacter(QChar c)
{
    const ushort u = c.unicode();
    if (u < 128)
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
    return c.isLetterOrNumber() || c.isMark();
}

void addCharacter(CharacterSet* set, QChar c)
{
    if (c.unicode() < 128)
        set->ascii[c.unicode() / 64] |= quint64(1) << (c.unicode() % 64);
    else
        set->other = true;
}

void addRange(CharacterSet* set, ushort from, ushort to)
{
    for (ushort c = from; c <= to && c < 128; ++c)
        addCharacter(set, QChar(c));
    if (to >= 128)
        set->other = true;
}

CharacterSet unite(const CharacterSet& a, const CharacterSet& b)
{
    CharacterSet result;
    result.ascii[0] = a.ascii[0] | b.ascii[0];
    result.ascii[1] = a.ascii[1] | b.ascii[1];
    result.other = a.other || b.other;
    return result;
}

// Finds, for a pattern in QRegExp syntax, sets of characters of which every
// match needs at least one somewhere in the line. Only what is certain is
// kept: optional atoms, negative look-ahead and negated classes add nothing,
// an alternation adds the union of its branches' first needs, and anything the
// analyser does not fully understand gives up (no needs, always search).
class PatternAnalyser
{
public:
    explicit PatternAnalyser(const QString& pattern)
        : p(pattern)
    {
    }

    QVector<CharacterSet> run()
    {
        QVector<CharacterSet> result = alternation();
        if (failed || i != p.size())
            return {};
        return result;
    }

private:
    QVector<CharacterSet> alternation()
    {
        QVector<QVector<CharacterSet>> branches;
        branches.append(sequence());
        while (!failed && i < p.size() && p.at(i) == QLatin1Char('|')) {
            ++i;
            branches.append(sequence());
        }
        if (branches.size() == 1)
            return branches.first();
        CharacterSet any;
        for (const QVector<CharacterSet>& branch : qAsConst(branches)) {
            if (branch.isEmpty())
                return {};
            any = unite(any, branch.first());
        }
        return {any};
    }

    QVector<CharacterSet> sequence()
    {
        QVector<CharacterSet> needs;
        while (!failed && i < p.size() && p.at(i) != QLatin1Char('|') && p.at(i) != QLatin1Char(')')) {
            QVector<CharacterSet> atomNeeds;
            if (!atom(&atomNeeds))
                return fail();
            bool optional = false;
            if (!quantifier(&optional))
                return fail();
            if (!optional)
                needs += atomNeeds;
        }
        return needs;
    }

    bool atom(QVector<CharacterSet>* needs)
    {
        const QChar c = p.at(i);
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= p.size())
                return false;
            const QChar e = p.at(i + 1);
            i += 2;
            CharacterSet set;
            if (!escape(e, &set, false))
                return false;
            if (set.ascii[0] || set.ascii[1] || set.other)
                needs->append(set);
            return true;
        }
        if (c == QLatin1Char('[')) {
            CharacterSet set;
            bool negated = false;
            if (!characterClass(&set, &negated))
                return false;
            if (!negated)
                needs->append(set);
            return true;
        }
        if (c == QLatin1Char('(')) {
            ++i;
            bool negative = false;
            if (p.midRef(i, 2) == QLatin1String("?:") || p.midRef(i, 2) == QLatin1String("?=")) {
                i += 2;
            } else if (p.midRef(i, 2) == QLatin1String("?!")) {
                i += 2;
                negative = true;
            } else if (i < p.size() && p.at(i) == QLatin1Char('?')) {
                return false;
            }
            const QVector<CharacterSet> inner = alternation();
            if (failed || i >= p.size() || p.at(i) != QLatin1Char(')'))
                return false;
            ++i;
            if (!negative)
                *needs += inner;
            return true;
        }
        if (c == QLatin1Char('*') || c == QLatin1Char('+') || c == QLatin1Char('?') || c == QLatin1Char('{')
            || c == QLatin1Char(']') || c == QLatin1Char('}'))
            return false;
        ++i;
        if (c == QLatin1Char('.') || c == QLatin1Char('^') || c == QLatin1Char('$'))
            return true;
        CharacterSet set;
        addCharacter(&set, c);
        needs->append(set);
        return true;
    }

    // An escape outside or inside a class; b is a word boundary outside.
    bool escape(QChar e, CharacterSet* set, bool inClass)
    {
        const ushort u = e.unicode();
        const bool alphanumeric = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        if (!alphanumeric) {
            addCharacter(set, e);
            return true;
        }
        switch (u) {
        case 'd':
            addRange(set, '0', '9');
            set->other = true;
            return true;
        case 'w':
            addRange(set, '0', '9');
            addRange(set, 'a', 'z');
            addRange(set, 'A', 'Z');
            addCharacter(set, QLatin1Char('_'));
            set->other = true;
            return true;
        case 's':
            addRange(set, 9, 13);
            addCharacter(set, QLatin1Char(' '));
            set->other = true;
            return true;
        case 'n':
            addCharacter(set, QChar('\n'));
            return true;
        case 't':
            addCharacter(set, QChar('\t'));
            return true;
        case 'r':
            addCharacter(set, QChar('\r'));
            return true;
        case 'b':
        case 'B':
            return !inClass;
        case 'D':
        case 'W':
        case 'S':
            // Negated shorthand: matches almost anything, needs nothing known.
            set->ascii[0] = set->ascii[1] = ~quint64(0);
            set->other = true;
            return true;
        default:
            return false;
        }
    }

    bool characterClass(CharacterSet* set, bool* negated)
    {
        ++i;
        if (i < p.size() && p.at(i) == QLatin1Char('^')) {
            *negated = true;
            ++i;
        }
        if (i < p.size() && (p.at(i) == QLatin1Char(']') || p.at(i) == QLatin1Char('[')))
            return false;
        bool havePrevious = false;
        ushort previous = 0;
        while (i < p.size() && p.at(i) != QLatin1Char(']')) {
            QChar c = p.at(i);
            if (c == QLatin1Char('[')) // POSIX classes and the like
                return false;
            if (c == QLatin1Char('\\')) {
                if (i + 1 >= p.size())
                    return false;
                const QChar e = p.at(i + 1);
                const ushort u = e.unicode();
                const bool alphanumeric = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
                i += 2;
                if (alphanumeric && u != 'n' && u != 't' && u != 'r') {
                    if (!escape(e, set, true))
                        return false;
                    havePrevious = false;
                    continue;
                }
                c = u == 'n' ? QChar('\n') : u == 't' ? QChar('\t') : u == 'r' ? QChar('\r') : e;
            } else if (c == QLatin1Char('-') && havePrevious && i + 1 < p.size() && p.at(i + 1) != QLatin1Char(']')) {
                QChar to = p.at(i + 1);
                if (to == QLatin1Char('\\') || to == QLatin1Char('['))
                    return false;
                if (to.unicode() < previous)
                    return false;
                addRange(set, previous, to.unicode());
                i += 2;
                havePrevious = false;
                continue;
            } else {
                ++i;
            }
            addCharacter(set, c);
            havePrevious = true;
            previous = c.unicode();
        }
        if (i >= p.size())
            return false;
        ++i;
        return true;
    }

    bool quantifier(bool* optional)
    {
        if (i >= p.size())
            return true;
        const QChar q = p.at(i);
        if (q == QLatin1Char('*') || q == QLatin1Char('?')) {
            *optional = true;
            ++i;
        } else if (q == QLatin1Char('+')) {
            ++i;
        } else if (q == QLatin1Char('{')) {
            const int close = p.indexOf(QLatin1Char('}'), i);
            if (close < 0)
                return false;
            static const QRegularExpression bounds(QStringLiteral("^\\{(\\d*)(,\\d*)?\\}$"));
            const QRegularExpressionMatch match = bounds.match(p.mid(i, close - i + 1));
            if (!match.hasMatch())
                return false;
            *optional = match.captured(1).isEmpty() || match.captured(1).toInt() == 0;
            i = close + 1;
        } else {
            return true;
        }
        // A quantifier on a quantifier is not something to guess about.
        if (i < p.size()
            && (p.at(i) == QLatin1Char('*') || p.at(i) == QLatin1Char('+') || p.at(i) == QLatin1Char('?')
                || p.at(i) == QLatin1Char('{')))
            return false;
        return true;
    }

    QVector<CharacterSet> fail()
    {
        failed = true;
        return {};
    }

    const QString& p;
    int i = 0;
    bool failed = false;
};

// Returns the text every match of pattern ends the subject with, or an empty
// text when none is known. A pattern that has no alternative outside its
// groups and ends in plain characters and "$" matches only where the
// subject ends in those characters: QRegExp's "$" matches at the end of the
// subject alone.
QString requiredEndOf(const QString& pattern)
{
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}");
    const int size = pattern.size();
    int depth = 0;
    for (int i = 0; i < size; ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            // A "]" first in a set, after any "^", is one of its characters.
            ++i;
            if (i < size && pattern.at(i) == QLatin1Char('^'))
                ++i;
            if (i < size && pattern.at(i) == QLatin1Char(']'))
                ++i;
            while (i < size && pattern.at(i) != QLatin1Char(']'))
                i += pattern.at(i) == QLatin1Char('\\') ? 2 : 1;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (c == QLatin1Char('|') && depth <= 0) {
            return QString();
        }
    }
    // Whether the character at is escaped: an odd number of backslashes
    // stands before it.
    const auto escaped = [&](int at) {
        int backslashes = 0;
        while (at - backslashes > 0 && pattern.at(at - backslashes - 1) == QLatin1Char('\\'))
            ++backslashes;
        return backslashes % 2 == 1;
    };
    int end = size - 1;
    if (end < 0 || pattern.at(end) != QLatin1Char('$') || escaped(end))
        return QString();
    // Walking back from the "$", each character taken is followed by a
    // taken one or the "$", so no quantifier applies to it.
    QString text;
    while (end > 0) {
        const QChar c = pattern.at(end - 1);
        if (escaped(end - 1)) {
            if (c.isLetterOrNumber() || c.unicode() >= 128)
                break;
            end -= 2;
        } else if (special.contains(c)) {
            break;
        } else {
            end -= 1;
        }
        text.prepend(c);
    }
    return text;
}

} // namespace

// Reads the pattern once, keeping for each open group whether one of its
// branches starts with an unbounded repetition; a group closed by an unbounded
// quantifier that has such a branch is nested repetition. \1 to \9 outside a
// character class are back-references.
bool RuleMatcher::isHazardousPattern(const QString& p)
{
    struct Group
    {
        bool branchStartsRepeated = false;
        bool atBranchStart = true;
        int capture = 0; // its number if it captures, else 0
    };
    QVector<Group> groups{Group()};
    // Per capturing group (from 1): whether it holds an unbounded repetition,
    // which makes a back-reference to it costly; one to a group of bounded
    // length (a delimiter of up to 16 characters) is not.
    QVector<bool> captureUnbounded{false};
    // Whether the atom just read opened its branch (and so what follows it
    // decides branchStartsRepeated) and whether it was a group that had a
    // branch starting with a repetition.
    bool lastAtomFirst = false;
    bool lastGroupRisky = false;
    const auto unbounded = [&](int at) {
        if (at >= p.size())
            return false;
        const QChar q = p.at(at);
        if (q == QLatin1Char('*') || q == QLatin1Char('+'))
            return true;
        if (q == QLatin1Char('{')) {
            const int close = p.indexOf(QLatin1Char('}'), at);
            return close > at && p.midRef(at, close - at).contains(QLatin1Char(','))
                && p.at(close - 1) == QLatin1Char(',');
        }
        return false;
    };
    for (int i = 0; i < p.size();) {
        const QChar c = p.at(i);
        bool atom = true;
        bool groupRisky = false;
        if (c == QLatin1Char('\\')) {
            if (i + 1 < p.size() && p.at(i + 1) >= QLatin1Char('1') && p.at(i + 1) <= QLatin1Char('9')) {
                const int number = p.at(i + 1).unicode() - '0';
                if (number >= captureUnbounded.size() || captureUnbounded.at(number))
                    return true;
            }
            i += 2;
        } else if (c == QLatin1Char('[')) {
            ++i;
            if (i < p.size() && p.at(i) == QLatin1Char('^'))
                ++i;
            if (i < p.size() && p.at(i) == QLatin1Char(']'))
                ++i;
            while (i < p.size() && p.at(i) != QLatin1Char(']'))
                i += p.at(i) == QLatin1Char('\\') ? 2 : 1;
            ++i;
        } else if (c == QLatin1Char('(')) {
            groups.append(Group());
            ++i;
            if (i < p.size() && p.at(i) == QLatin1Char('?')) {
                i += 2;
            } else {
                groups.last().capture = captureUnbounded.size();
                captureUnbounded.append(false);
            }
            atom = false;
        } else if (c == QLatin1Char(')')) {
            if (groups.size() > 1) {
                groupRisky = groups.last().branchStartsRepeated;
                groups.removeLast();
            }
            ++i;
        } else if (c == QLatin1Char('|')) {
            groups.last().atBranchStart = true;
            ++i;
            atom = false;
        } else if (c == QLatin1Char('*') || c == QLatin1Char('+') || c == QLatin1Char('?')
                   || c == QLatin1Char('{')) {
            // A quantifier: applies to the atom before it.
            const bool repeated = unbounded(i);
            if (repeated && lastGroupRisky)
                return true;
            if (repeated) {
                for (const Group& group : qAsConst(groups)) {
                    if (group.capture > 0)
                        captureUnbounded[group.capture] = true;
                }
            }
            if (repeated && lastAtomFirst)
                groups.last().branchStartsRepeated = true;
            if (c == QLatin1Char('{')) {
                const int close = p.indexOf(QLatin1Char('}'), i);
                i = close < 0 ? p.size() : close + 1;
            } else {
                ++i;
            }
            // A lazy or possessive mark is part of the quantifier.
            lastAtomFirst = false;
            lastGroupRisky = false;
            continue;
        } else {
            ++i;
        }
        if (atom) {
            // Anchors and the like at a branch start do not end it.
            const bool anchor = c == QLatin1Char('^') || c == QLatin1Char('$');
            lastAtomFirst = groups.last().atBranchStart && !anchor;
            if (!anchor)
                groups.last().atBranchStart = false;
            lastGroupRisky = groupRisky;
        } else {
            lastAtomFirst = false;
            lastGroupRisky = false;
        }
    }
    return false;
}

RuleMatcher::RuleMatcher(const QString& pattern)
    : regExp(pattern, Qt::CaseSensitive, QRegExp::RegExp)
{
    valid = regExp.isValid();
    if (!valid)
        return;
    if (pattern == QLatin1String("\\b[A-Za-z_][A-Za-z0-9_]*(?=\\s*\\()")) {
        shortcut_ = IdentifierCall;
        return;
    }
    if (detectWordList(pattern)) {
        shortcut_ = WordList;
        return;
    }
    required = PatternAnalyser(pattern).run();
    if (pattern == QLatin1String(R"re(//(?=(?:[^"\\]|\\.)*(?:"(?:[^"\\]|\\.)*"(?:[^"\\]|\\.)*)*$).*)re")) {
        shortcut_ = QuotedLineComment;
        return;
    }
    hazardous = isHazardousPattern(pattern);
    requiredEnd = requiredEndOf(pattern);
    if (detectLiteral(pattern))
        shortcut_ = Literal;
    else if (detectFixedAlternatives(pattern))
        shortcut_ = FixedAlternatives;
}

// Plain characters and escaped punctuation only: the pattern is a text.
bool RuleMatcher::detectLiteral(const QString& pattern)
{
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}");
    QString text;
    for (int i = 0; i < pattern.size(); ++i) {
        QChar c = pattern.at(i);
        if (c == QLatin1Char('\\')) {
            if (++i >= pattern.size() || pattern.at(i).isLetterOrNumber() || pattern.at(i).unicode() >= 128)
                return false;
            c = pattern.at(i);
        } else if (special.contains(c)) {
            return false;
        }
        text += c;
    }
    if (text.isEmpty())
        return false;
    literal = text;
    return true;
}

bool RuleMatcher::Atom::matches(QChar c) const
{
    if (any)
        return true;
    const ushort u = c.unicode();
    if (u < 128)
        return (ascii[u / 64] >> (u % 64)) & 1;
    bool listed = false;
    for (const QPair<ushort, ushort>& range : others) {
        if (u >= range.first && u <= range.second) {
            listed = true;
            break;
        }
    }
    return listed != negated;
}

// Reads a pattern of alternatives without groups or quantifiers, each a run
// of characters, escaped punctuation, dots and character classes, perhaps
// behind "^" and before "$", and finds the longest run of plain characters
// that every alternative holds. Anything else (an empty alternative, an
// escape such as \d or \b, a class with a class inside) keeps the engine.
bool RuleMatcher::detectFixedAlternatives(const QString& p)
{
    const int size = p.size();
    const auto alphanumeric = [](ushort u) {
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    };
    // Characters beyond ASCII are added as ranges; the rest as bits.
    const auto addRange = [](Atom* atom, ushort from, ushort to) {
        for (ushort c = from; c <= to && c < 128; ++c)
            atom->ascii[c / 64] |= quint64(1) << (c % 64);
        if (to >= 128)
            atom->others.append(qMakePair(qMax(from, ushort(128)), to));
    };
    // An escaped character: punctuation stands for itself, and \t, \n and
    // \r for their control characters; 0 for anything else.
    const auto escaped = [&](QChar e) -> ushort {
        const ushort u = e.unicode();
        if (u >= 128)
            return 0;
        if (!alphanumeric(u))
            return u;
        return u == 't' ? '\t' : u == 'n' ? '\n' : u == 'r' ? '\r' : 0;
    };
    const auto readClass = [&](int* i, Atom* atom) {
        ++*i;
        if (*i < size && p.at(*i) == QLatin1Char('^')) {
            atom->negated = true;
            ++*i;
        }
        if (*i < size && (p.at(*i) == QLatin1Char(']') || p.at(*i) == QLatin1Char('[')))
            return false;
        bool havePrevious = false;
        ushort previous = 0;
        while (*i < size && p.at(*i) != QLatin1Char(']')) {
            ushort c = p.at(*i).unicode();
            if (c == '[')
                return false;
            if (c == '\\') {
                if (*i + 1 >= size || (c = escaped(p.at(*i + 1))) == 0)
                    return false;
                *i += 2;
                // Whether an escaped character may start a range is left
                // to the engine.
                if (*i + 1 < size && p.at(*i) == QLatin1Char('-') && p.at(*i + 1) != QLatin1Char(']'))
                    return false;
            } else if (c == '-' && havePrevious && *i + 1 < size && p.at(*i + 1) != QLatin1Char(']')) {
                const ushort to = p.at(*i + 1).unicode();
                if (to == '\\' || to == '[' || to < previous)
                    return false;
                addRange(atom, previous, to);
                *i += 2;
                havePrevious = false;
                continue;
            } else {
                ++*i;
            }
            addRange(atom, c, c);
            havePrevious = true;
            previous = c;
        }
        if (*i >= size)
            return false;
        ++*i;
        if (atom->negated) {
            atom->ascii[0] = ~atom->ascii[0];
            atom->ascii[1] = ~atom->ascii[1];
        }
        return true;
    };

    QVector<Alternative> read;
    QVector<QVector<int>> plain; // per alternative: each atom's plain character, or -1
    read.append(Alternative());
    plain.append(QVector<int>());
    for (int i = 0; i < size;) {
        Alternative& alternative = read.last();
        const QChar c = p.at(i);
        if (alternative.atEnd && c != QLatin1Char('|'))
            return false;
        Atom atom;
        int character = -1;
        if (c == QLatin1Char('|')) {
            if (alternative.atoms.isEmpty())
                return false;
            read.append(Alternative());
            plain.append(QVector<int>());
            ++i;
            continue;
        } else if (c == QLatin1Char('^')) {
            if (alternative.atStart || !alternative.atoms.isEmpty())
                return false;
            alternative.atStart = true;
            ++i;
            continue;
        } else if (c == QLatin1Char('$')) {
            alternative.atEnd = true;
            ++i;
            continue;
        } else if (c == QLatin1Char('.')) {
            atom.any = true;
            ++i;
        } else if (c == QLatin1Char('[')) {
            if (!readClass(&i, &atom))
                return false;
        } else if (c == QLatin1Char('\\')) {
            const ushort e = i + 1 < size ? escaped(p.at(i + 1)) : 0;
            if (e == 0)
                return false;
            character = e;
            i += 2;
        } else if (QStringLiteral("?*+(){}]").contains(c)) {
            return false;
        } else {
            character = c.unicode();
            ++i;
        }
        if (character >= 0)
            addRange(&atom, ushort(character), ushort(character));
        if (i < size && QStringLiteral("?*+{").contains(p.at(i)))
            return false;
        alternative.atoms.append(atom);
        plain.last().append(character);
    }
    if (read.size() < 2 || read.last().atoms.isEmpty())
        return false;

    // The longest run of plain characters of the first alternative that the
    // others hold as well.
    const QVector<int>& first = plain.first();
    for (int runLength = first.size(); runLength > 0; --runLength) {
        for (int start = 0; start + runLength <= first.size(); ++start) {
            const QVector<int> run = first.mid(start, runLength);
            if (run.contains(-1))
                continue;
            QVector<int> found;
            for (const QVector<int>& other : qAsConst(plain)) {
                for (int at = 0; at + runLength <= other.size(); ++at) {
                    if (std::equal(run.begin(), run.end(), other.begin() + at)) {
                        found.append(at);
                        break;
                    }
                }
            }
            if (found.size() != plain.size())
                continue;
            literal.clear();
            for (const int character : run)
                literal += QChar(character);
            for (int k = 0; k < read.size(); ++k) {
                read[k].textAt = found.at(k);
                furthestTextAt = qMax(furthestTextAt, found.at(k));
            }
            alternatives = read;
            return true;
        }
    }
    return false;
}

// Every match holds the shared text at its alternative's textAt, so the
// matches are looked for around each place the text occurs, from left to
// right, until no later place can give a match starting further left. Of
// matches at the same start, the longest is QRegExp's.
int RuleMatcher::indexInFixedAlternatives(const QString& text, int offset, int startLimit)
{
    const int size = text.size();
    const int from = qMax(offset, 0);
    const QStringView view(text);
    int best = -1;
    int bestLength = -1;
    for (int at = from > size ? -1 : int(view.indexOf(literal, from)); at >= 0;
         at = int(view.indexOf(literal, at + 1))) {
        const int earliest = at - furthestTextAt;
        if (earliest >= startLimit || (best >= 0 && earliest > best))
            break;
        for (const Alternative& alternative : qAsConst(alternatives)) {
            const int start = at - alternative.textAt;
            const int width = alternative.atoms.size();
            if (start < from || start + width > size || (best >= 0 && start > best)
                || (start == best && width <= bestLength) || (alternative.atStart && start != 0)
                || (alternative.atEnd && start + width != size))
                continue;
            bool matches = true;
            for (int k = 0; k < width && matches; ++k)
                matches = alternative.atoms.at(k).matches(text.at(start + k));
            if (matches) {
                best = start;
                bestLength = width;
            }
        }
    }
    length = bestLength;
    return best;
}

// A pattern that is nothing but \b, a list of plain words and \b can only
// match a whole run of word characters that is in the list.
bool RuleMatcher::detectWordList(const QString& pattern)
{
    static const QRegularExpression wordList(
        QStringLiteral("^\\\\b(?:\\((?:\\?:)?([A-Za-z0-9_]+(?:\\|[A-Za-z0-9_]+)*)\\)|([A-Za-z0-9_]+))\\\\b$"));
    const QRegularExpressionMatch match = wordList.match(pattern);
    if (!match.hasMatch())
        return false;
    const QString list = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
    wordStore = list.split(QLatin1Char('|'));
    words.reserve(wordStore.size());
    for (const QString& word : qAsConst(wordStore)) {
        words.insert(QStringView(word), true);
        wordShapes[word.at(0).unicode()] |= quint32(1) << qMin(word.size(), 31);
    }
    return true;
}

bool RuleMatcher::mayMatch(const LineCharacters& line) const
{
    if (!valid)
        return false;
    for (const CharacterSet& set : required) {
        if (!(set.ascii[0] & line.ascii[0]) && !(set.ascii[1] & line.ascii[1]) && !(set.other && line.other))
            return false;
    }
    return true;
}

int RuleMatcher::indexIn(const QString& text, int offset, int startLimit)
{
    length = -1;
    if (!valid)
        return -1;
    switch (shortcut_) {
    case WordList:
        return indexInWordList(text, offset, startLimit);
    case IdentifierCall:
        return indexInIdentifierCall(text, offset, startLimit);
    case QuotedLineComment:
        return indexInQuotedLineComment(text, offset);
    case Literal: {
        // Only a match starting before the limit is looked for.
        const int searched = startLimit >= text.size() - literal.size() ? text.size() : startLimit + literal.size();
        const int position
            = offset > text.size() ? -1 : int(QStringView(text).left(searched).indexOf(literal, qMax(offset, 0)));
        length = position < 0 ? -1 : literal.size();
        return position;
    }
    case FixedAlternatives:
        return indexInFixedAlternatives(text, offset, startLimit);
    case NoShortcut:
        break;
    }
    if (!requiredEnd.isEmpty() && !text.endsWith(requiredEnd))
        return -1;
    const int position = regExp.indexIn(text, offset, QRegExp::CaretAtZero);
    length = regExp.matchedLength();
    return position;
}

// \b(?:w1|w2|...)\b matches where a run of word characters starts (the
// character before is none or no word character) and the whole run is one of
// the words: the words consist of word characters, so the closing \b allows
// no shorter match, and inside a run there is no boundary to start at.
int RuleMatcher::indexInWordList(const QString& text, int offset, int startLimit)
{
    const int size = text.size();
    int i = qMax(offset, 0);
    if (i > 0 && i < size && isWordCharacter(text.at(i - 1))) {
        while (i < size && isWordCharacter(text.at(i)))
            ++i;
    }
    while (i < size && i < startLimit) {
        if (!isWordCharacter(text.at(i))) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < size && isWordCharacter(text.at(i)))
            ++i;
        const ushort first = text.at(start).unicode();
        if (first < 128 && (wordShapes[first] & (quint32(1) << qMin(i - start, 31)))
            && words.contains(QStringView(text).mid(start, i - start))) {
            length = i - start;
            return start;
        }
    }
    return -1;
}

// \b[A-Za-z_][A-Za-z0-9_]*(?=\s*\() matches at a boundary before an ASCII
// letter or underscore, taking the longest run of ASCII identifier characters,
// when spaces and an opening parenthesis follow it. Backing off cannot help (a
// shorter run is followed by an identifier character), and no match can start
// inside a run of word characters.
int RuleMatcher::indexInIdentifierCall(const QString& text, int offset, int startLimit)
{
    const int size = text.size();
    int i = qMax(offset, 0);
    while (i < size && i < startLimit) {
        const ushort c = text.at(i).unicode();
        const bool identifierStart = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!identifierStart || (i > 0 && isWordCharacter(text.at(i - 1)))) {
            ++i;
            continue;
        }
        int end = i + 1;
        while (end < size) {
            const ushort d = text.at(end).unicode();
            if (!((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z') || (d >= '0' && d <= '9') || d == '_'))
                break;
            ++end;
        }
        int next = end;
        while (next < size && text.at(next).isSpace())
            ++next;
        if (next < size && text.at(next) == QLatin1Char('(')) {
            length = end - i;
            return i;
        }
        i = end;
    }
    return -1;
}

// //(?=(?:[^"\\]|\\.)*(?:"(?:[^"\\]|\\.)*"(?:[^"\\]|\\.)*)*$).* matches at the
// first "//" whose rest of the line reads, from left to right with a backslash
// taking the character after it, as text whose strings all close (a backslash
// with nothing after it fails); the match runs to the end of the line. Whether
// the rest from each position reads so is worked out once per line from right
// to left, so the search is linear in the line.
int RuleMatcher::indexInQuotedLineComment(const QString& text, int offset)
{
    const int size = text.size();
    if (!text.isSharedWith(balancedText) || balanced.size() != size + 2) {
        balancedText = text;
        balanced.resize(size + 2);
        balanced[size] = 1; // the end is fine outside a string only
        balanced[size + 1] = 0;
        for (int i = size - 1; i >= 0; --i) {
            const ushort c = text.at(i).unicode();
            const quint8 next = balanced.at(i + 1);
            if (c == '\\')
                balanced[i] = i + 1 < size ? balanced.at(i + 2) : 0;
            else if (c == '"')
                balanced[i] = quint8(((next & 1) << 1) | ((next >> 1) & 1));
            else
                balanced[i] = next;
        }
    }
    for (int i = qMax(offset, 0); i + 1 < size; ++i) {
        if (text.at(i) == QLatin1Char('/') && text.at(i + 1) == QLatin1Char('/') && (balanced.at(i + 2) & 1)) {
            length = size - i;
            return i;
        }
    }
    return -1;
}
