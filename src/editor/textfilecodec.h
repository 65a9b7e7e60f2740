#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Turns the bytes of a text file into text and back without losing a byte:
// finds the file's encoding (a byte-order mark, valid UTF-8, a detector, and a
// single-byte encoding that takes every byte as a last resort), and writes text
// back in an encoding only when every character has a form in it.
class TextFileCodec
{
public:
    struct Decoded
    {
        QString text;        // line ends as they were in the file
        QByteArray encoding; // the codec name the bytes were read with
        bool byteOrderMark = false;
        bool valid = false;    // encoding the text again gives back the bytes read
        bool tooLarge = false; // the text is more than a QString can hold
    };

    // Texts are encoded, and bytes decoded, in pieces of this many
    // characters or bytes: a codec sets aside up to three bytes a character,
    // which for a whole large text is more than a QByteArray can hold.
    static constexpr int piece = 1 << 22;
    // Returns the length of the piece of text from `from`: at most piece,
    // and never ending between the two halves of a surrogate pair.
    static int pieceLength(const QString& text, int from);

    // Decodes a file's bytes in the encoding found for them; always valid
    // unless the text is too large to hold.
    static Decoded decode(const QByteArray& bytes);
    // Decodes bytes in the given encoding, skipping its byte-order mark; not
    // valid when that encoding cannot read the bytes back unchanged.
    static Decoded decodeAs(const QByteArray& bytes, const QByteArray& encoding);
    // Encodes text, with the encoding's byte-order mark when asked for. Returns
    // false when a character has no form in the encoding, the encoding is
    // unknown or the bytes are more than a QByteArray can hold; bytes is then
    // left as it was.
    static bool encode(const QString& text, const QByteArray& encoding, bool byteOrderMark, QByteArray* bytes);
    // Returns the codec name of an encoding, or an empty array for an unknown one.
    static QByteArray codecName(const QByteArray& encoding);
    // Returns whether the encoding has a byte-order mark (UTF-8 and UTF-16).
    static bool hasByteOrderMark(const QByteArray& encoding);

    // Returns the line end most lines of text end with: "\n", "\r\n" or "\r";
    // "\n" for text without line ends, and on a tie the first of that order.
    // mixed, when given, tells whether lines end in more than one way; a
    // paragraph separator (U+2029) or a frame mark (U+FDD0, U+FDD1), which
    // break lines in a text document, makes text mixed too.
    static QString majorityLineEnd(const QString& text, bool* mixed = nullptr);
    // Returns the line ends of text in order, one per line break of a text
    // document.
    static QList<QString> lineEnds(const QString& text);

    // Returns the encodings a user can choose from, by codec name; each is known.
    static QList<QByteArray> encodings();
};
