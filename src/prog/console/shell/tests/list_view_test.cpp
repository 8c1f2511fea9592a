// The list pages' base: the content below the header band, the cleared
// view, and the tree page's two slots.
#include "console/core/list_view_series.h"
#include "console/core/list_view_tree.h"
#include "console_test_app.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QListWidget>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>

namespace {

class RecordingTreePage final : public ListViewTree {
public:
    void OnContextMenu(const QPoint& pos) override { menus.push_back(pos); }
    void DoubleClicked(QTreeWidgetItem* item, int column) override {
        clicked = item;
        clicked_column = column;
    }

    std::vector<QPoint> menus;
    QTreeWidgetItem* clicked = nullptr;
    int clicked_column = -1;
};

struct SizeCase {
    QPoint at;  // where the page sits in its parent
    QSize size;
};

class ListViewGeometry : public testing::TestWithParam<SizeCase> {};

// The content fills the page from just below the band to one pixel above
// the bottom, wherever the page sits in its parent.
TEST_P(ListViewGeometry, ContentSitsBelowTheHeaderBand) {
    ConsoleTestApp();
    QWidget parent;
    parent.resize(1200, 900);
    auto* page = new RecordingTreePage;
    page->setParent(&parent);
    page->setGeometry(QRect(GetParam().at, GetParam().size));
    parent.show();
    const QSize size = GetParam().size;
    EXPECT_EQ(page->ContentWidget()->geometry(), QRect(QPoint(0, 80), QPoint(size.width() - 1, size.height() - 2)));
    EXPECT_EQ(page->ContentWidget()->mapTo(page, QPoint(0, 0)).y(), 80);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ListViewGeometry,
                         testing::Values(SizeCase{{0, 0}, {600, 520}}, SizeCase{{40, 30}, {551, 300}},
                                         SizeCase{{0, 0}, {200, 81}}));

TEST(ListViewTree, TreeReachesTheSubclassWithViewportPoints) {
    ConsoleTestApp();
    RecordingTreePage page;
    page.resize(500, 400);
    QTreeWidget* tree = page.Tree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->parentWidget(), page.ContentWidget());
    EXPECT_TRUE(qobject_cast<QSplitter*>(page.ContentWidget()));
    EXPECT_EQ(tree->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(tree->rootIsDecorated());
    EXPECT_TRUE(tree->isSortingEnabled());
    EXPECT_TRUE(tree->allColumnsShowFocus());
    auto* item = new QTreeWidgetItem(tree, QStringList{"row"});
    page.show();

    // On empty space too: the page decides whether a menu opens.
    const QPoint empty(20, tree->viewport()->height() - 5);
    QContextMenuEvent request(QContextMenuEvent::Mouse, empty, tree->viewport()->mapToGlobal(empty));
    QCoreApplication::sendEvent(tree->viewport(), &request);
    ASSERT_EQ(page.menus.size(), 1u);
    EXPECT_EQ(page.menus[0], empty);

    // A double click is a press, a release and the double-click event.
    const QPoint centre = tree->visualItemRect(item).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(page.clicked, item);
    EXPECT_EQ(page.clicked_column, 0);
}

// A repaint of the page itself empties the list's selection; the current
// row stays.
TEST(ListViewSeries, RepaintClearsTheSelection) {
    ConsoleTestApp();
    ListViewSeries page;
    page.Setup();
    page.resize(600, 400);
    QListWidget* list = page.List();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(page.Title(), "Devices");
    EXPECT_EQ(list->count(), 0);  // no main window, no families
    EXPECT_EQ(list->iconSize(), QSize(40, 40));
    new QListWidgetItem("entry", list);
    list->setCurrentRow(0);
    list->item(0)->setSelected(true);
    ASSERT_EQ(list->selectedItems().size(), 1);

    const QImage image = GrabToPng(page, "list_view_series_header");
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_EQ(list->currentRow(), 0);
    // The band is painted, not left blank.
    EXPECT_GT(ColourCount(image, QRect(0, 0, 600, 80)), 8);
}

}  // namespace
