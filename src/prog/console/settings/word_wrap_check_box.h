// A check box whose text wraps at its width. Qt's own draws its text on one
// line, which a long sentence in a window of fixed size outgrows; this one
// keeps the same text, state and signals and asks its layout for the
// height its lines take.
#pragma once

#include <QCheckBox>

class WordWrapCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // As narrow as the longest word allows.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The text's lines answer a click as the indicator does.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    // The indicator and the space between it and the text.
    int IndicatorRoom() const;
    QRect TextBounds(int text_width) const;
};
