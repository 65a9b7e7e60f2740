#pragma once

#include <QFont>
#include <QWidget>

class QPlainTextEdit;
class QTextBlock;
class SkinLoader;

// The line-number strip at the left edge of a code editor, which creates it as
// a child and keeps its left viewport margin equal to the width announced by
// widthChanged(). Digits and fill come from the skin's "LINENUMBERAREA".
class LineNumberWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LineNumberWidget(QWidget* parent = nullptr);

    void setEditor(QPlainTextEdit* editor);

signals:
    void widthChanged(int width);

public slots:
    void updateWidth();

protected slots:
    void on_editor_vScrollBar_valueChanged(int value);
    // The editor scrolls its text at times without the scroll bar telling:
    // after an undo, once the cursor has moved.
    void on_editor_updateRequest(const QRect& rect, int dy);

protected:
    void paintEvent(QPaintEvent* event) override;
    // A press on a number selects its line; Shift extends the selection to
    // it, and dragging extends it line by line.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // The wheel scrolls (and with Ctrl zooms) the text, as over the text.
    void wheelEvent(QWheelEvent* event) override;

private:
    // Returns the room in pixels between the digits and the text.
    int rightGap() const;
    // Returns the line shown at the gutter row y.
    QTextBlock lineAt(int y) const;
    // Selects the lines from the one the selection started on to the one at
    // the gutter row y.
    void selectToLineAt(int y);

    QPlainTextEdit* editor = nullptr;
    SkinLoader* skinLoader;
    // The width depends only on the digit count and the font; both are kept so
    // that the frequent updateWidth() calls measure nothing when neither moved.
    int digitCount = 0;
    QFont measuredFont;
    int underscoreWidth = 0;
    // What the last paint showed depends only on these, so text changes and
    // cursor moves repaint only when one of them moved (see updateWidth()).
    int paintedBlockCount = -1;
    int paintedScrollValue = -1;
    // The number of the line a selection made in the gutter started on.
    int anchorLine = 0;
};
