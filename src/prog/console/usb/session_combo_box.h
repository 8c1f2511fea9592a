// The editor of the USB page's "Station" column: a combo of the fixed codes
// and one item per station that the kernel driver reports.
#pragma once

#include "console/usb/korrel_status.h"

#include <QIcon>
#include <QItemDelegate>
#include <QPointer>

class SessionComboBox : public QItemDelegate {
    Q_OBJECT

public:
    // The page is the parent: it receives event 1119 after each choice.
    explicit SessionComboBox(QObject* parent, QString status_file = QString::fromLatin1(kKorrelStatusPath));

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

public slots:
    // Hands the choice to the model at once and tells the page.
    void enableButtons();

private:
    QIcon assignedIcon;
    QString status_file_;
    // The editor placed last, the one a choice comes from.
    static QPointer<QWidget> lastEditor;
};
