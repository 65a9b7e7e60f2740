#include "editor/textfilecodec.h"

#include <QTextCodec>

#include <cstring>
#include <new>

#include <uchardet.h>

#include "ground/linebreak.h"

namespace {
// The detector sees at most this much of a file; the result is checked
// against every byte anyway.
const int detectorSample = 1 << 20;

QByteArray byteOrderMarkOf(const QByteArray& encoding)
{
    if (encoding == "UTF-8")
        return QByteArrayLiteral("\xef\xbb\xbf");
    if (encoding == "UTF-16LE")
        return QByteArrayLiteral("\xff\xfe");
    if (encoding == "UTF-16BE")
        return QByteArrayLiteral("\xfe\xff");
    return QByteArray();
}

// Returns the name the detector gives bytes, or an empty array.
QByteArray detectedEncoding(const QByteArray& bytes)
{
    uchardet_t detector = uchardet_new();
    if (!detector)
        return QByteArray();
    QByteArray name;
    if (uchardet_handle_data(detector, bytes.constData(), size_t(qMin(bytes.size(), detectorSample))) == 0) {
        uchardet_data_end(detector);
        name = uchardet_get_charset(detector);
    }
    uchardet_delete(detector);
    return name;
}

// Returns the line end at position i of text (moving i to its last
// character), or an empty string. Besides line feeds and carriage returns, a
// text document breaks lines at the paragraph separator and at its two frame
// marks; they count as line ends of their own, so that they are written back.
QString lineEndAt(const QString& text, int* i)
{
    switch (lineBreakAt(text, *i)) {
    case 0:
        return QString();
    case 2:
        ++*i;
        return QStringLiteral("\r\n");
    default:
        break;
    }
    const QChar c = text.at(*i);
    if (c == QLatin1Char('\n'))
        return QStringLiteral("\n");
    if (c == QLatin1Char('\r'))
        return QStringLiteral("\r");
    return QString(c);
}

// Whether codec encodes text to exactly bytes. Encodes a piece at a time,
// carrying the codec's state from piece to piece as one call would.
bool encodesTo(QTextCodec* codec, const QString& text, const QByteArray& bytes)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    int offset = 0;
    for (int from = 0; from < text.size();) {
        const int length = TextFileCodec::pieceLength(text, from);
        const QByteArray piece = codec->fromUnicode(text.constData() + from, length, &state);
        if (state.invalidChars != 0 || piece.size() > bytes.size() - offset
            || std::memcmp(bytes.constData() + offset, piece.constData(), size_t(piece.size())) != 0)
            return false;
        offset += piece.size();
        from += length;
    }
    return state.remainingChars == 0 && offset == bytes.size();
}

// Whether codec decodes bytes to exactly text, a piece at a time.
bool decodesTo(QTextCodec* codec, const QByteArray& bytes, const QString& text)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    int position = 0;
    for (int from = 0; from < bytes.size(); from += TextFileCodec::piece) {
        const int length = qMin(TextFileCodec::piece, bytes.size() - from);
        const QString piece = codec->toUnicode(bytes.constData() + from, length, &state);
        if (state.invalidChars != 0 || piece.size() > text.size() - position
            || QStringView(text).mid(position, piece.size()) != piece)
            return false;
        position += piece.size();
    }
    return state.remainingChars == 0 && position == text.size();
}
} // namespace

int TextFileCodec::pieceLength(const QString& text, int from)
{
    int length = qMin(piece, text.size() - from);
    if (from + length < text.size() && length > 1 && text.at(from + length - 1).isHighSurrogate())
        --length;
    return length;
}

TextFileCodec::Decoded TextFileCodec::decode(const QByteArray& bytes)
{
    QList<QByteArray> candidates;
    // A UTF-16 mark first: its text holds NUL bytes everywhere.
    if (bytes.startsWith(byteOrderMarkOf("UTF-16LE")))
        candidates << "UTF-16LE";
    else if (bytes.startsWith(byteOrderMarkOf("UTF-16BE")))
        candidates << "UTF-16BE";
    candidates << "UTF-8";
    for (const QByteArray& encoding : qAsConst(candidates)) {
        Decoded decoded = decodeAs(bytes, encoding);
        if (decoded.valid)
            return decoded;
    }
    // NUL bytes tell the detector nothing about the text around them.
    QByteArray sample = bytes.left(detectorSample);
    sample.replace('\0', "");
    const QByteArray detected = detectedEncoding(sample);
    if (!detected.isEmpty()) {
        Decoded decoded = decodeAs(bytes, detected);
        if (decoded.valid)
            return decoded;
    }
    // Every byte is a character of this one, and back, unless there are
    // more of them than a QString holds.
    return decodeAs(bytes, "ISO-8859-1");
}

TextFileCodec::Decoded TextFileCodec::decodeAs(const QByteArray& bytes, const QByteArray& encoding)
{
    Decoded decoded;
    QTextCodec* codec = QTextCodec::codecForName(encoding);
    if (!codec)
        return decoded;
    decoded.encoding = codec->name();
    const QByteArray mark = byteOrderMarkOf(decoded.encoding);
    decoded.byteOrderMark = !mark.isEmpty() && bytes.startsWith(mark);
    const QByteArray body = decoded.byteOrderMark ? bytes.mid(mark.size()) : bytes;

    try {
        // NUL characters are text like any other: they are kept and written back.
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        decoded.text = codec->toUnicode(body.constData(), body.size(), &state);
        if (state.invalidChars != 0 || state.remainingChars != 0)
            return decoded;
        // Encoding the text again must give back the very bytes: a codec that
        // put a substitute in silently, or read two spellings as one
        // character, fails here.
        decoded.valid = encodesTo(codec, decoded.text, body);
    } catch (const std::bad_alloc&) {
        decoded = Decoded();
        decoded.encoding = codec->name();
        decoded.tooLarge = true;
    }
    return decoded;
}

bool TextFileCodec::encode(const QString& text, const QByteArray& encoding, bool byteOrderMark, QByteArray* bytes)
{
    QTextCodec* codec = QTextCodec::codecForName(encoding);
    if (!codec)
        return false;
    try {
        QByteArray encoded;
        if (byteOrderMark)
            encoded = byteOrderMarkOf(codec->name());
        const int markSize = encoded.size();
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        for (int from = 0; from < text.size();) {
            const int length = TextFileCodec::pieceLength(text, from);
            encoded += codec->fromUnicode(text.constData() + from, length, &state);
            if (state.invalidChars != 0)
                return false;
            from += length;
        }
        if (state.remainingChars != 0)
            return false;
        // Some codecs put a substitute in silently; reading back shows it.
        if (!decodesTo(codec, QByteArray::fromRawData(encoded.constData() + markSize, encoded.size() - markSize), text))
            return false;
        *bytes = encoded;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

QByteArray TextFileCodec::codecName(const QByteArray& encoding)
{
    QTextCodec* codec = QTextCodec::codecForName(encoding);
    return codec ? codec->name() : QByteArray();
}

bool TextFileCodec::hasByteOrderMark(const QByteArray& encoding)
{
    return !byteOrderMarkOf(codecName(encoding)).isEmpty();
}

QString TextFileCodec::majorityLineEnd(const QString& text, bool* mixed)
{
    int lineFeeds = 0;
    int pairs = 0;
    int returns = 0;
    int others = 0;
    // Counted without making a string of each line end: this runs over every
    // character of a file being opened.
    const QChar* const characters = text.constData();
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const int length = lineBreakAt(text, i);
        if (length == 0)
            continue;
        const ushort c = characters[i].unicode();
        if (length == 2) {
            ++pairs;
            ++i;
        } else if (c == '\n') {
            ++lineFeeds;
        } else if (c == '\r') {
            ++returns;
        } else {
            ++others;
        }
    }
    if (mixed)
        *mixed = (lineFeeds > 0) + (pairs > 0) + (returns > 0) > 1 || others > 0;
    if (lineFeeds >= pairs && lineFeeds >= returns)
        return QStringLiteral("\n");
    return pairs >= returns ? QStringLiteral("\r\n") : QStringLiteral("\r");
}

QList<QString> TextFileCodec::lineEnds(const QString& text)
{
    QList<QString> ends;
    for (int i = 0; i < text.size(); ++i) {
        const QString end = lineEndAt(text, &i);
        if (!end.isEmpty())
            ends << end;
    }
    return ends;
}

QList<QByteArray> TextFileCodec::encodings()
{
    static const QList<QByteArray> names = [] {
        QList<QByteArray> known;
        const QList<QByteArray> offered
            = {"UTF-8",        "UTF-16LE",   "UTF-16BE",     "ISO-8859-1", "ISO-8859-15",  "windows-1252", "ISO-8859-2",
               "windows-1250", "ISO-8859-5", "windows-1251", "KOI8-R",     "ISO-8859-7",   "windows-1253", "ISO-8859-9",
               "windows-1254", "Shift_JIS",  "EUC-JP",       "GB18030",    "Big5",         "EUC-KR"};
        for (const QByteArray& name : offered) {
            const QByteArray codec = codecName(name);
            if (!codec.isEmpty())
                known << codec;
        }
        return known;
    }();
    return names;
}
