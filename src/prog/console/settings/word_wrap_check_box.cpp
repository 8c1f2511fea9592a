/*
 * Measures and paints a check box whose label wraps. The label gets the widget's width less the
 * indicator and its gap; heightForWidth and both size hints measure the wrapped lines in that
 * room, and paintEvent draws them there. Measuring and painting share kTextFlags, since different
 * flags could break the lines elsewhere than the reported height allows for.
 */
#include "console/settings/word_wrap_check_box.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace {
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
}

int WordWrapCheckBox::IndicatorRoom() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this) +
           style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
}

QRect WordWrapCheckBox::TextBounds(int text_width) const {
    // A widget narrower than its indicator gives a negative text width, which is raised to 1 here.
    // The height of 1 << 20 leaves the lines room to run down.
    return fontMetrics().boundingRect(QRect(0, 0, std::max(text_width, 1), 1 << 20), kTextFlags, text());
}

int WordWrapCheckBox::heightForWidth(int width) const {
    QStyleOptionButton option;
    initStyleOption(&option);
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, this);
    return std::max(indicator, TextBounds(width - IndicatorRoom()).height());
}

QSize WordWrapCheckBox::sizeHint() const {
    // So wide a rectangle leaves line breaks only where the text has its own.
    const int width = IndicatorRoom() + TextBounds(1 << 20).width();
    return {width, heightForWidth(width)};
}

QSize WordWrapCheckBox::minimumSizeHint() const {
    // Laid out at width 1, every word stands on a line of its own.
    const int width = IndicatorRoom() + TextBounds(1).width();
    return {width, heightForWidth(width)};
}

void WordWrapCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString shown = option.text;
    // The style draws the indicator (and the focus frame); the text is
    // drawn here, in lines.
    option.text.clear();
    painter.drawControl(QStyle::CE_CheckBox, option);
    const QRect text_area = rect().adjusted(IndicatorRoom(), 0, 0, 0);
    painter.drawItemText(text_area, kTextFlags, palette(), isEnabled(), shown, QPalette::WindowText);
}
