#include "console/info/info_view.h"

#include "console/core/console_routines.h"
#include "console/core/hv_custom_event.h"

#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTableWidget>

namespace {

const QColor kPageColour(98, 144, 201);
constexpr int kTableWidth = 500;
constexpr int kTableTop = 130;
constexpr int kRowHeight = 20;
constexpr int kVisibleRows = 16;
constexpr int kLabelColumnWidth = 150;
constexpr int kShadowWidth = 6;
constexpr int kShadowInset = 7;
// Neither selectable nor editable.
constexpr Qt::ItemFlags kCellFlags(20);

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

}  // namespace

QString FamilyPrefix(bool p_series, bool q_series, bool w_series) {
    if (p_series) return "P-";
    if (q_series) return "Q-";
    if (w_series) return "W-";
    return {};
}

InfoView::InfoView(const QString& title, QWidget* parent)
    : QWidget(parent), openUrl(OpenUrl), title_(title), table_(new QTableWidget(this)) {
    table_->setColumnCount(2);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->setShowGrid(false);
    table_->verticalHeader()->setMinimumSectionSize(kRowHeight);
    table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table_->setFrameShape(QFrame::Box);
    table_->setFrameShadow(QFrame::Plain);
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

void InfoView::SetBlankItems(int row) {
    table_->setItem(row, 0, WhiteItem());
    table_->setItem(row, 1, WhiteItem());
}

void InfoView::AddLinkRow(const QString& label, const QString& value, bool asLink) {
    const QStringList lines = value.split('\n');
    for (int index = 0; index < lines.size(); ++index) {
        const QString& line = lines[index];
        table_->setRowCount(table_->rowCount() + 1);
        const int row = table_->rowCount() - 2;
        table_->setItem(row, 0, WhiteItem(index == 0 ? " " + label : QString()));
        if (asLink) {
            table_->setItem(row, 1, WhiteItem());
            // The address comes from the daemon: escaped, it stays text.
            const QString escaped = line.toHtmlEscaped();
            auto* link = new QLabel(QString("<a href=\"%1\">%1</a>").arg(escaped));
            link->setTextFormat(Qt::RichText);
            link->setFont(BoldFont(table_->font()));
            link->setAutoFillBackground(true);
            link->setStyleSheet("background-color: white;");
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

void InfoView::ClearRows() {
    while (table_->rowCount() > 2) table_->removeRow(1);
}

void InfoView::PlaceTable() {
    const int rows = std::min(table_->rowCount(), kVisibleRows);
    table_->setGeometry((width() - kTableWidth) / 2, kTableTop, kTableWidth, rows * kRowHeight + 4);
}

void InfoView::OnLinkClicked(QString url) {
    if (openUrl) openUrl(url);
}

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
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPageColour.darker(300));
    painter.drawRect(QRect(QPoint(table.right() + 1, table.top() + kShadowInset),
                           QPoint(table.right() + kShadowWidth, table.bottom() + kShadowWidth)));
    painter.drawRect(QRect(QPoint(table.left() + kShadowInset, table.bottom() + 1),
                           QPoint(table.right() + kShadowWidth, table.bottom() + kShadowWidth)));
}

void InfoView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRect table = table_->geometry();
    table_->move((width() - table.width()) / 2, table.top());
}
