/*
 * Draws an information page and keeps its two-column table of labels and values. Rows are added
 * between two blank spacer rows that ClearRows leaves in place. After a batch of rows the caller
 * runs PlaceTable, which sets the table's size from the row count and then lets FitColumns divide
 * the width and shorten long links. A click on a link goes through OnLinkClicked to the
 * replaceable openUrl function. Painting takes the table's current geometry for the shadow, so the
 * shadow follows the table wherever it was placed.
 */
#include "console/info/info_view.h"

#include "console/core/console_routines.h"
#include "console/core/hv_custom_event.h"

#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTableWidget>

namespace {

const QColor kPageColour(98, 144, 201);
constexpr int kTableWidth = 500;
constexpr int kTableTop = 130;
constexpr int kRowHeight = 20;
// Limits the table's height, not its rows: further rows are reached by scrolling.
constexpr int kVisibleRows = 16;
constexpr int kLabelColumnWidth = 150;
constexpr int kShadowWidth = 6;
// The shadow starts this far below the table's top and right of its left edge, which makes the
// table look raised.
constexpr int kShadowInset = 7;
// Neither selectable nor editable.
constexpr Qt::ItemFlags kCellFlags(20);

// Both colours are set so that the cell does not depend on the palette. The caller hands the item
// to the table, which then owns it.
QTableWidgetItem* WhiteItem(const QString& text = {}) {
    auto* item = new QTableWidgetItem(text);
    item->setBackground(Qt::white);
    item->setForeground(Qt::black);
    item->setFlags(kCellFlags);
    return item;
}

QFont BoldFont(const QFont& base) {
    QFont font = base;
    font.setWeight(QFont::Bold);
    return font;
}

// The whole address of a link row, kept on its label while the label may
// show it shortened.
constexpr const char* kAddressProperty = "address";

// Addresses and values come from the daemon: escaped, they stay text.
QString LinkText(const QString& address, const QString& shown) {
    return QString("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), shown.toHtmlEscaped());
}

// A tool tip that shows `text` as it is, also where it looks like markup.
QString PlainToolTip(const QString& text) { return "<p style=\"white-space:pre\">" + text.toHtmlEscaped() + "</p>"; }

}  // namespace

QString FamilyPrefix(bool p_series, bool q_series, bool w_series) {
    if (p_series) return "P-";
    if (q_series) return "Q-";
    if (w_series) return "W-";
    return {};
}

// The table is a child of the page and is deleted with it. openUrl starts as the console's OpenUrl
// and can be replaced, as a test does to catch the address.
InfoView::InfoView(const QString& title, QWidget* parent)
    : QWidget(parent), openUrl(OpenUrl), title_(title), table_(new QTableWidget(this)) {
    table_->setColumnCount(2);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->setShowGrid(false);
    // Left alone, Qt takes the minimum from the font, which may be more than 20; PlaceTable counts
    // on rows of exactly that height.
    table_->verticalHeader()->setMinimumSectionSize(kRowHeight);
    table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table_->setFrameShape(QFrame::Box);
    table_->setFrameShadow(QFrame::Plain);
    // This frame, 2 pixels at the top and 2 at the bottom, is the 4 that PlaceTable adds to the
    // height.
    table_->setLineWidth(2);
    table_->setColumnWidth(0, kLabelColumnWidth);
    table_->horizontalHeader()->setStretchLastSection(true);
    // The first and the last row are spacers; information rows go between.
    table_->setRowCount(2);
    SetBlankItems(0);
    SetBlankItems(1);
    PlaceTable();
}

InfoView::~InfoView() = default;

// The table deletes the items it held in these cells when new ones are set.
void InfoView::SetBlankItems(int row) {
    table_->setItem(row, 0, WhiteItem());
    table_->setItem(row, 1, WhiteItem());
}

// The old bottom spacer becomes the new information row and a fresh spacer is put below it. With 2
// rows the count grows to 3, the text goes into row 1 and row 2 is blanked. An empty value still
// splits into one empty line and so gives one row. The table is not resized here; call PlaceTable
// after the last row.
void InfoView::AddLinkRow(const QString& label, const QString& value, bool asLink) {
    const QStringList lines = value.split('\n');
    for (int index = 0; index < lines.size(); ++index) {
        const QString& line = lines[index];
        table_->setRowCount(table_->rowCount() + 1);
        const int row = table_->rowCount() - 2;
        table_->setItem(row, 0, WhiteItem(index == 0 ? " " + label : QString()));
        if (asLink) {
            table_->setItem(row, 1, WhiteItem());
            auto* link = new QLabel(LinkText(line, line));
            // FitColumns shortens the text from this property, so the full address must be stored
            // before the page is placed.
            link->setProperty(kAddressProperty, line);
            link->setTextFormat(Qt::RichText);
            link->setFont(BoldFont(table_->font()));
            link->setAutoFillBackground(true);
            link->setStyleSheet("background-color: white;");
            // The signal carries the link's target, so a click passes on the whole address even
            // when the label shows a shortened one.
            connect(link, &QLabel::linkActivated, this, &InfoView::OnLinkClicked);
            table_->setCellWidget(row, 1, link);
        } else {
            QTableWidgetItem* item = WhiteItem(line);
            item->setFont(BoldFont(table_->font()));
            table_->setItem(row, 1, item);
        }
        SetBlankItems(row + 1);
    }
}

// Row 1 is removed again and again because the rows below move up; the last spacer ends up there
// and stays.
void InfoView::ClearRows() {
    while (table_->rowCount() > 2) table_->removeRow(1);
}

// On a page 800 wide the table starts at (800 - 500) / 2 = 150, and 5 rows make it 5 * 20 + 4 =
// 104 high. From 16 rows on the height stays 324.
void InfoView::PlaceTable() {
    const int rows = std::min(table_->rowCount(), kVisibleRows);
    table_->setGeometry((width() - kTableWidth) / 2, kTableTop, kTableWidth, rows * kRowHeight + 4);
    FitColumns();
}

// The label column widens to its longest label; a value longer than the
// rest of the table is shortened where shown, whole in its tool tip.
void InfoView::FitColumns() {
    QStyle* style = table_->style();
    // The space an item's text loses at both sides: with a style margin of 2 this is 2 * (2 + 1) =
    // 6.
    const int text_margins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table_) + 1);
    int label_width = kLabelColumnWidth;
    for (int row = 0; row < table_->rowCount(); ++row)
        if (const QTableWidgetItem* label = table_->item(row, 0); label && !label->text().isEmpty())
            label_width =
                std::max(label_width, QFontMetrics(label->font()).horizontalAdvance(label->text()) + text_margins);
    table_->setColumnWidth(0, label_width);

    // With the label column at 150 and the frame at 2, 500 - 4 - 150 leaves 346 pixels for the
    // value.
    int value_width = kTableWidth - 2 * table_->frameWidth() - label_width;
    if (table_->rowCount() > kVisibleRows)
        value_width -= style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table_);
    for (int row = 0; row < table_->rowCount(); ++row) {
        if (auto* link = qobject_cast<QLabel*>(table_->cellWidget(row, 1))) {
            const QString address = link->property(kAddressProperty).toString();
            // Shortening starts from the stored address, not from the text now shown, so repeated
            // calls do not cut it further and a wider column brings text back.
            const QString shown = link->fontMetrics().elidedText(address, Qt::ElideRight, value_width - text_margins);
            link->setText(LinkText(address, shown));
            // An empty tool tip also clears one left from an earlier, narrower layout.
            link->setToolTip(shown == address ? QString() : PlainToolTip(address));
        } else if (QTableWidgetItem* value = table_->item(row, 1)) {
            // The item keeps its whole text, as the table shortens it when painting; only the tool
            // tip depends on the width.
            const bool fits =
                QFontMetrics(value->font()).horizontalAdvance(value->text()) + text_margins <= value_width;
            value->setToolTip(fits ? QString() : PlainToolTip(value->text()));
        }
    }
}

void InfoView::OnLinkClicked(QString url) {
    // Calling an empty std::function throws, so a page without an opener ignores the click.
    if (openUrl) openUrl(url);
}

// Other command events are dropped here; a derived page decides what a refresh does by overriding
// Refresh.
void InfoView::customEvent(QEvent* event) {
    if (event->type() == CommandEventType(ConsoleCommand::kRefresh)) Refresh();
}

void InfoView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPageColour);
    painter.drawRect(rect());
    PaintHeader(painter, width(), title_);

    const QRect table = table_->geometry();
    // Set again because PaintHeader has drawn with the same painter.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPageColour.darker(300));
    // For a table at (150, 130) of 500 by 104, this strip covers x 650 to 655 and y 137 to 239;
    // the next covers x 157 to 655 and y 234 to 239. They overlap in the corner, which does not
    // show as the colour is opaque.
    painter.drawRect(QRect(QPoint(table.right() + 1, table.top() + kShadowInset),
                           QPoint(table.right() + kShadowWidth, table.bottom() + kShadowWidth)));
    painter.drawRect(QRect(QPoint(table.left() + kShadowInset, table.bottom() + 1),
                           QPoint(table.right() + kShadowWidth, table.bottom() + kShadowWidth)));
}

// Only the horizontal position depends on the page's width, so the table is moved and keeps its
// size and columns.
void InfoView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRect table = table_->geometry();
    table_->move((width() - table.width()) / 2, table.top());
}
