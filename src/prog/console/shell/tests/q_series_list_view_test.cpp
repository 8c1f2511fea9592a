// The "Q-Series" page with stand-in card nodes in a main window of its own
// process (no daemon reports PCI cards here): its rows, the right click that
// asks for the card's menu only on the current icon, the double click that
// makes the card node current, and a grab of the page.
#include "console/q_series/q_series_list_view.h"
#include "console/shell/hv_console.h"
#include "console_isolation.h"
#include "console_test_app.h"
#include "modal_watch.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QListView>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

class QSeriesPage : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(enter_private_console_host(), "") << "the window needs a private network and data folder";
        clear_console_data_folder();
        ConsoleTestApp();
        console_ = std::make_unique<HvConsole>();
        ASSERT_TRUE(console_->Init());
        // The nodes the main window makes for a host with two cards.
        qseries_ = new QTreeWidgetItem(console_->tree->invisibleRootItem());
        qseries_->setText(0, "Q-Series");
        console_->qSeriesItem = qseries_;
        // The card nodes carry a type whose menu needs no daemon, so that
        // every menu the page asks for shows.
        for (const char* text : {"Card 1 [4 stations]", "Card 2 [2 stations]"}) {
            auto* card = new QTreeWidgetItem(qseries_, kNodeProfiles);
            card->setText(0, text);
            cards_ << card;
        }
        page_ = std::make_unique<QSeriesListView>();
        page_->ClearCards();
        for (QTreeWidgetItem* card : cards_) page_->AddCard(card);
        page_->ShowCards();
        page_->resize(600, 400);
        page_->show();
        list_ = page_->List();
    }
    void TearDown() override {
        page_.reset();
        if (console_) console_->qSeriesItem = nullptr;
        console_.reset();
    }

    void RightClick(const QPoint& at) {
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, list_->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list_->viewport(), &request);
    }

    ScriptedPrompt prompt_;
    std::unique_ptr<HvConsole> console_;
    QTreeWidgetItem* qseries_ = nullptr;
    QList<QTreeWidgetItem*> cards_;
    std::unique_ptr<QSeriesListView> page_;
    QListView* list_ = nullptr;
};

TEST_F(QSeriesPage, OneIconPerCardBelowTheCaption) {
    EXPECT_EQ(page_->Title(), "Q-Series");
    EXPECT_EQ(page_->Caption(), "List of installed Q-Series devices:");
    EXPECT_EQ(list_->iconSize(), QSize(40, 40));
    QAbstractItemModel* model = list_->model();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(1, 0).data().toString(), "Card 2 [2 stations]");
    EXPECT_FALSE(model->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(page_->CardNodes(), cards_);
    // The list starts below the band and the caption line.
    EXPECT_GT(list_->mapTo(page_.get(), QPoint(0, 0)).y(), 80);

    // Refilled, the rows are the new ones only.
    page_->ClearCards();
    page_->AddCard(cards_[1]);
    page_->ShowCards();
    EXPECT_EQ(list_->model()->rowCount(), 1);
    EXPECT_EQ(page_->CardNodes(), QList<QTreeWidgetItem*>{cards_[1]});
}

TEST_F(QSeriesPage, OnlyARightClickOnTheCurrentIconOpensTheCardsMenu) {
    const auto menu_shown = [&](const QPoint& at) {
        PopupMenuDriver menu;  // closes the menu it sees
        RightClick(at);
        return menu.entries.has_value();
    };
    // No current icon yet.
    EXPECT_FALSE(menu_shown(list_->visualRect(list_->model()->index(0, 0)).center()));

    list_->setCurrentIndex(list_->model()->index(0, 0));
    const QRect current = list_->visualRect(list_->currentIndex());
    EXPECT_FALSE(menu_shown(QPoint(current.right() + 5, list_->viewport()->height() - 3)));
    EXPECT_FALSE(menu_shown(list_->visualRect(list_->model()->index(1, 0)).center()));  // not the current icon
    EXPECT_TRUE(menu_shown(current.center()));
}

TEST_F(QSeriesPage, DoubleClickMakesTheCardNodeCurrent) {
    qseries_->setExpanded(false);
    const QPoint centre = list_->visualRect(list_->model()->index(1, 0)).center();
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(console_->tree->currentItem(), cards_[1]);
    EXPECT_TRUE(qseries_->isExpanded());
}

TEST_F(QSeriesPage, GrabShowsTheBandTheCaptionAndTheCards) {
    list_->setCurrentIndex(list_->model()->index(0, 0));
    list_->selectionModel()->select(list_->currentIndex(), QItemSelectionModel::Select);
    const QImage image = GrabToPng(*page_, "q_series_page");
    EXPECT_EQ(image.size(), QSize(600, 400));
    EXPECT_GT(ColourCount(image, QRect(0, 0, 600, 80)), 8);
    // The caption's text leaves more than the background in its line.
    EXPECT_GT(ColourCount(image, QRect(0, 81, 600, 16)), 1);
    EXPECT_GT(ColourCount(image, QRect(0, 100, 600, 300)), 2);
    // A repaint of the page empties the selection; the current icon stays.
    EXPECT_FALSE(list_->selectionModel()->hasSelection());
    EXPECT_TRUE(list_->currentIndex().isValid());
}

}  // namespace
