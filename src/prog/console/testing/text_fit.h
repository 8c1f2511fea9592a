// Whether the texts of a shown window fit where they are drawn. Each
// visible label, button, group title, table cell and tab title is measured
// with its own font and the style's margins, and its text area must lie
// inside its parents and be covered by no sibling. Each fault is one line
// naming the widget, its text, and the room needed and given.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTableWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QtMath>

#include <algorithm>
#include <utility>

namespace text_fit {

// Widgets of the form have names; the classes' own inner ones are named by
// their class under their parent.
inline QString NameOf(const QWidget& widget) {
    if (!widget.objectName().isEmpty()) return widget.objectName();
    const QWidget* parent = widget.parentWidget();
    return QString("%1 in %2").arg(widget.metaObject()->className(), parent ? NameOf(*parent) : QString("-"));
}

class Checker {
public:
    explicit Checker(QString window) : window_(std::move(window)) {}

    // Measures every visible text under `root`.
    void Walk(QWidget& root) {
        for (QWidget* widget : root.findChildren<QWidget*>()) {
            if (!widget->isVisible()) continue;
            if (auto* label = qobject_cast<QLabel*>(widget)) CheckLabel(*label);
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) CheckButton(*button);
            if (auto* group = qobject_cast<QGroupBox*>(widget)) CheckGroupBox(*group);
            if (auto* table = qobject_cast<QTableWidget*>(widget)) CheckTable(*table);
            if (auto* tabs = qobject_cast<QTabBar*>(widget)) CheckTabs(*tabs);
        }
    }

    const QStringList& Faults() const { return faults_; }

private:
    void Fault(const QWidget& widget, const QString& text, const QString& what, int needed, int given) {
        faults_ << QString("%1: %2 \"%3\" %4: needs %5, has %6")
                       .arg(window_, NameOf(widget), text, what)
                       .arg(needed)
                       .arg(given);
    }

    // What a person reads of `text`, markup or not.
    static QString PlainText(const QString& text) {
        if (!Qt::mightBeRichText(text)) return text;
        QTextDocument document;
        document.setHtml(text);
        return document.toPlainText();
    }

    static bool IsRichText(const QLabel& label) {
        return label.textFormat() == Qt::RichText ||
               (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    }

    // The label's room for text: its contents less margin and indent, laid
    // out as QLabel does.
    static QRect LabelRoom(const QLabel& label) {
        const int margin = label.margin();
        QRect room = label.contentsRect().adjusted(margin, margin, -margin, -margin);
        int indent = label.indent();
        if (indent < 0 && label.frameWidth() > 0)
            indent = label.fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin;
        if (indent > 0) {
            const Qt::Alignment align = QStyle::visualAlignment(label.layoutDirection(), label.alignment());
            if (align & Qt::AlignLeft) room.setLeft(room.left() + indent);
            if (align & Qt::AlignRight) room.setRight(room.right() - indent);
            if (align & Qt::AlignTop) room.setTop(room.top() + indent);
            if (align & Qt::AlignBottom) room.setBottom(room.bottom() - indent);
        }
        return room;
    }

    // The size the label's text takes: in one run of lines, or wrapped at
    // `width` (then the width is that of the longest word or line).
    static QSize LabelTextSize(const QLabel& label, int width) {
        if (IsRichText(label)) {
            QTextDocument document;
            document.setDefaultFont(label.font());
            document.setDocumentMargin(0);
            document.setHtml(label.text());
            document.setTextWidth(label.wordWrap() ? width : -1);
            return QSize(qCeil(label.wordWrap() ? document.idealWidth() : document.size().width()),
                         qCeil(document.size().height()));
        }
        const int mnemonic = label.buddy() ? Qt::TextShowMnemonic : 0;
        const QFontMetrics metrics = label.fontMetrics();
        if (!label.wordWrap()) return metrics.size(mnemonic, label.text());
        return metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap | mnemonic, label.text()).size();
    }

    // The height a line of text needs so that no drawn pixel of it is cut:
    // its glyphs' own extent above and below the baseline, placed as the
    // line box is aligned (centred, or from the top).
    static int InkHeight(const QFontMetrics& metrics, const QString& text, Qt::Alignment align) {
        QString shown = text;
        shown.remove('&');
        const QRect ink = metrics.tightBoundingRect(shown);
        const int above = -ink.top();        // baseline to the highest pixel
        const int below = ink.bottom() + 1;  // baseline to below the lowest one
        if (align & Qt::AlignTop) return metrics.ascent() + below;
        if (align & Qt::AlignBottom) return metrics.descent() + above;
        // The line box is centred: the baseline lies ascent - height / 2
        // below the centre.
        const int baseline = metrics.ascent() - metrics.height() / 2;
        return 2 * std::max(above - baseline, baseline + below);
    }

    void CheckLabel(const QLabel& label) {
        if (label.text().isEmpty()) return;
        const QRect room = LabelRoom(label);
        const QSize needed = LabelTextSize(label, room.width());
        if (needed.width() > room.width()) Fault(label, label.text(), "width", needed.width(), room.width());
        const QString plain = IsRichText(label) ? PlainText(label.text()) : label.text();
        const int height_needed = label.wordWrap() || plain.contains('\n') || plain.contains(QChar::ParagraphSeparator)
                                      ? needed.height()
                                      : InkHeight(label.fontMetrics(), plain, label.alignment());
        if (height_needed > room.height()) Fault(label, label.text(), "height", height_needed, room.height());
        const QRect area =
            QStyle::alignedRect(label.layoutDirection(), label.alignment(), needed.boundedTo(room.size()), room);
        CheckPlace(label, label.text(), area);
    }

    // The size the style asks for the button's text, icon and frame.
    static QSize ButtonNeed(const QAbstractButton& button) {
        const QFontMetrics metrics = button.fontMetrics();
        QSize contents = metrics.size(Qt::TextShowMnemonic, button.text());
        if (!button.icon().isNull()) {
            contents.rwidth() += button.iconSize().width() + 4;
            contents.setHeight(std::max(contents.height(), button.iconSize().height()));
        }
        QStyle* style = button.style();
        if (const auto* push = qobject_cast<const QPushButton*>(&button)) {
            QStyleOptionButton option;
            option.initFrom(push);
            // Without the text in the option the style leaves out its least
            // width for any labelled button: only the text's room counts.
            option.icon = push->icon();
            option.iconSize = push->iconSize();
            if (push->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
            if (push->isFlat()) option.features |= QStyleOptionButton::Flat;
            if (push->menu()) contents.rwidth() += style->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, push);
            return style->sizeFromContents(QStyle::CT_PushButton, &option, contents, push);
        }
        if (qobject_cast<const QCheckBox*>(&button) || qobject_cast<const QRadioButton*>(&button)) {
            QStyleOptionButton option;
            option.initFrom(&button);
            option.text = button.text();
            option.icon = button.icon();
            option.iconSize = button.iconSize();
            const bool check = qobject_cast<const QCheckBox*>(&button) != nullptr;
            return style->sizeFromContents(check ? QStyle::CT_CheckBox : QStyle::CT_RadioButton, &option, contents,
                                           &button);
        }
        return button.sizeHint();
    }

    void CheckButton(const QAbstractButton& button) {
        if (button.text().isEmpty()) return;
        if (const auto* tool = qobject_cast<const QToolButton*>(&button);
            tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return;
        // A button whose text wraps says itself how high its lines are.
        if (button.hasHeightForWidth()) {
            const int least_width = button.minimumSizeHint().width();
            if (least_width > button.width()) Fault(button, button.text(), "width", least_width, button.width());
            const int lines_height = button.heightForWidth(button.width());
            if (lines_height > button.height()) Fault(button, button.text(), "height", lines_height, button.height());
            CheckPlace(button, button.text(), button.rect());
            return;
        }
        const QSize needed = ButtonNeed(button);
        if (needed.width() > button.width()) Fault(button, button.text(), "width", needed.width(), button.width());
        // A frame may shrink to the text, but the text itself may not be cut.
        const int text_height = InkHeight(button.fontMetrics(), button.text(), Qt::AlignVCenter);
        if (text_height > button.height()) Fault(button, button.text(), "height", text_height, button.height());
        CheckPlace(button, button.text(), button.rect());
    }

    void CheckGroupBox(const QGroupBox& box) {
        if (box.title().isEmpty()) return;
        QStyleOptionGroupBox option;
        option.initFrom(&box);
        option.text = box.title();
        option.lineWidth = 1;
        option.textAlignment = box.alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (box.isCheckable()) option.subControls |= QStyle::SC_GroupBoxCheckBox;
        if (box.isFlat()) option.features |= QStyleOptionFrame::Flat;
        QStyle* style = box.style();
        QRect title = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &box);
        if (box.isCheckable())
            title |= style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, &box);
        // The style indents the title as far from the left edge as it wants
        // from the right one.
        const int needed = title.width() + 2 * std::max(0, title.left());
        if (needed > box.width()) Fault(box, box.title(), "title width", needed, box.width());
        CheckPlace(box, box.title(), title.intersected(box.rect()));
    }

    // Cells elide what does not fit; a value may, with its whole text as the
    // tool tip, a label may not. A cell with a widget is that widget's.
    void CheckTable(const QTableWidget& table) {
        QStyle* style = table.style();
        const int text_margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1;
        const QRect view = table.viewport()->rect();
        for (int row = 0; row < table.rowCount(); ++row) {
            if (table.isRowHidden(row)) continue;
            for (int column = 0; column < table.columnCount(); ++column) {
                const QTableWidgetItem* item = table.item(row, column);
                if (!item || item->text().isEmpty() || table.isColumnHidden(column) || table.cellWidget(row, column))
                    continue;
                const QRect cell = table.visualItemRect(item);
                const int needed = QFontMetrics(item->font()).horizontalAdvance(item->text()) + 2 * text_margin;
                const QString where = QString("cell %1,%2").arg(row).arg(column);
                if (needed > cell.width() && PlainText(item->toolTip()) != item->text())
                    Fault(table, item->text(), where + " width", needed, cell.width());
                if (!view.contains(cell))
                    Fault(table, item->text(), where + " past the table", cell.right() + 1, view.width());
            }
        }
    }

    // Every tab title shows whole. A bar with more tabs than room scrolls
    // them with its arrows, which hides no part of a title.
    void CheckTabs(const QTabBar& tabs) {
        for (int index = 0; index < tabs.count(); ++index) {
            if (!tabs.isTabVisible(index)) continue;
            const QRect tab = tabs.tabRect(index);
            const int needed = tabs.fontMetrics().size(Qt::TextShowMnemonic, tabs.tabText(index)).width() +
                               (tabs.tabIcon(index).isNull() ? 0 : tabs.iconSize().width());
            if (needed > tab.width()) Fault(tabs, tabs.tabText(index), "tab width", needed, tab.width());
        }
    }

    // `area` of `widget` (in its own coordinates) lies inside each parent up
    // to the window and under no visible sibling. The contents of a scroll
    // area are meant to run past its viewport.
    void CheckPlace(const QWidget& widget, const QString& text, const QRect& area) {
        const QWidget* child = &widget;
        QRect in_parent = area.translated(widget.pos());
        for (const QWidget* parent = widget.parentWidget(); parent && !child->isWindow();
             child = parent, parent = parent->parentWidget()) {
            const auto* scroll = qobject_cast<const QScrollArea*>(parent->parentWidget());
            if (scroll && scroll->viewport() == parent) break;
            if (!parent->rect().contains(in_parent)) {
                Fault(widget, text, "cut by " + NameOf(*parent), in_parent.right() + 1, parent->width());
                break;
            }
            in_parent.translate(parent->pos());
        }
        const QWidget* parent = widget.parentWidget();
        if (!parent || widget.isWindow()) return;
        const QRect mine = area.translated(widget.pos());
        for (const QObject* object : parent->children()) {
            const auto* sibling = qobject_cast<const QWidget*>(object);
            if (!sibling || sibling == &widget || !sibling->isVisible() || sibling->isWindow()) continue;
            const QRect other = sibling->geometry();
            // A sibling that holds the whole text is a frame drawn behind it.
            if (!other.intersects(mine) || other.contains(mine)) continue;
            const QRect overlap = other.intersected(mine);
            Fault(widget, text, "covered by " + NameOf(*sibling), mine.width(), mine.width() - overlap.width());
        }
    }

    QString window_;
    QStringList faults_;
};

// The faults of every visible text under `window`, named by `name`.
inline QStringList ClippedTexts(QWidget& window, const QString& name) {
    Checker checker(name);
    checker.Walk(window);
    return checker.Faults();
}

}  // namespace text_fit
