// The "Q-Series" page: one icon per PCI card installed in the host, each
// leading to the card's node in the main tree.
#pragma once

#include <QFont>
#include <QList>
#include <QString>

#include "console/core/list_view.h"

class QListView;
class QModelIndex;
class QSplitter;
class QStandardItemModel;
class QTreeWidgetItem;

class QSeriesListView : public ListView {
    Q_OBJECT

public:
    explicit QSeriesListView(QWidget* parent = nullptr);
    ~QSeriesListView() override;

    // Filled by the main window whenever it rebuilds the card nodes: the
    // rows are dropped, one row is added per card node (its icon and text)
    // and the refilled rows are then shown.
    void ClearCards();
    void AddCard(QTreeWidgetItem* card_node);
    void ShowCards();
    // The main tree's card node of each row, in row order.
    const QList<QTreeWidgetItem*>& CardNodes() const { return card_nodes_; }

    QListView* List() const { return list_view_; }
    const QString& Caption() const { return caption_; }

public slots:
    void OnDoubleClicked(const QModelIndex& index);
    void OnCustomContextMenuRequested(const QPoint& pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QListView* list_view_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QList<QTreeWidgetItem*> card_nodes_;
    QString caption_;
    QFont caption_font_;
    int caption_height_ = 0;
    QSplitter* splitter_ = nullptr;
};
