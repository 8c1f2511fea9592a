// The USB assignment page offscreen over the fake USB tree: the model under
// QAbstractItemModelTester, edits through the real delegate, Apply, Cancel
// and the default owner in a korrel.conf of its own.
#include "build_tree.h"
#include "clientlib/usb_settings.h"
#include "console/core/hv_custom_event.h"
#include "console/usb/usb_model.h"
#include "console/usb/usb_view.h"
#include "console_test_app.h"
#include "usb_fixture.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

namespace {

constexpr int kStation = UsbColumnIndex(UsbColumn::kStation);
// The top comment stands apart from the first group, as the key-file
// writer puts it.
const std::string kKorrelText =
    "# Halvermoot main configuration\n"
    "\n"
    "[securepolicy]\n"
    "# seconds before the host shuts down\n"
    "DelayUntilShutdown=30\n"
    "KeldUsbPortSupport=1\n"
    "\n"
    "[video]\n"
    "EnableOp4=true\n";
// The fields are path, code and serial. The serial is that of the root hub usb2, as hub 2-1 has
// none in the fixture.
const std::string kHubLine = std::string(kUsbHubPath) + " 18 " + kUsb2Serial + "\n";

// QIcon has no equality operator, so icons are compared by the pixels they draw at 16 x 16.
QImage IconImage(const QVariant& icon) { return icon.value<QIcon>().pixmap(16, 16).toImage(); }

// Gives each test its own folder with a fake USB tree, a status file and a korrel.conf, and the
// helpers that act on the page as a user would. A test first writes the files it needs, then calls
// MakePage, which fills the widget pointers. These belong to the current page and are replaced by
// the next MakePage.
class UsbPageTest : public ::testing::Test {
protected:
    UsbPageTest() {
        // The application object must exist before the widgets that MakePage builds.
        ConsoleTestApp();
        add_usb_fixture_tree(dir_.Path());
        paths_.files.root = dir_.Path();
        // The path is set but no file is written, so the page starts without assignments unless a
        // test writes some.
        paths_.files.conf = dir_.File("usb.conf");
        paths_.icon_folder = QString::fromStdString(hvtest::BuildTreePath(HV_CONSOLE_IMAGE_DIR "/"));
        paths_.status_file = QString::fromStdString(dir_.File("status"));
        paths_.korrel_conf = dir_.File("korrel.conf");
        write_text(paths_.korrel_conf, kKorrelText);
        // Card 0 station 1 (code 18) and card 1 station 0 (code 33).
        write_text(dir_.File("status"), "st 0 1 0 0 0 18\nst 1 0 0 0 0 33\n");
    }

    // The page as the console makes it, shown at a usual size.
    void MakePage() {
        // Dropped before the old page, whose model it watches; one test calls MakePage several
        // times.
        tester_.reset();
        page_ = std::make_unique<UsbView>(2, nullptr, "USB Assignment", Qt::WindowFlags{}, paths_);
        page_->resize(760, 600);
        page_->show();
        tree_ = page_->findChild<QTreeView*>();
        ASSERT_NE(tree_, nullptr);
        model_ = static_cast<USBModel*>(tree_->model());
        // In Fatal mode a broken model rule aborts the test program at once rather than failing
        // one check.
        tester_ =
            std::make_unique<QAbstractItemModelTester>(model_, QAbstractItemModelTester::FailureReportingMode::Fatal);
        for (QPushButton* button : page_->findChildren<QPushButton*>()) {
            if (button->text() == "&Apply") apply_ = button;
            if (button->text() == "&Cancel") cancel_ = button;
        }
        ASSERT_TRUE(apply_ && cancel_);
        // Cell editors are combos too, but their parent is the tree's viewport; the combo outside
        // it is the one for the default owner.
        for (QComboBox* combo : page_->findChildren<QComboBox*>())
            if (combo->parentWidget() != tree_->viewport()) default_combo_ = combo;
        ASSERT_NE(default_combo_, nullptr);
    }

    QModelIndex Station(const QModelIndex& node) const { return node.siblingAtColumn(kStation); }
    // The three root hubs fill the top level, with usb2 on row 2. These helpers look the index up
    // on each call, since a refresh rebuilds the tree and an index kept from before would be
    // stale.
    QModelIndex Usb2() const { return model_->index(2, 0); }
    QModelIndex Hub() const { return model_->index(0, 0, Usb2()); }
    // Each port has a row, empty or not, so port 2 is row 1.
    QModelIndex Stick() const { return model_->index(1, 0, Hub()); }

    // Opens the delegate's editor on the node's station and picks the item
    // with `code` as its data; the editor stays open, as after a choice.
    QComboBox* Choose(const QModelIndex& node, const QString& code) {
        // CloseEditor finds the editor through the current index, so it must be set here.
        tree_->setCurrentIndex(Station(node));
        tree_->edit(Station(node));
        // A cell that cannot be edited gets no editor, and the caller sees nullptr.
        auto* combo = qobject_cast<QComboBox*>(tree_->indexWidget(Station(node)));
        if (!combo) return nullptr;
        // With a readable status file this change of item runs the delegate's enableButtons, which
        // commits the code.
        combo->setCurrentIndex(combo->findData(code));
        // The delegate posts its event to the page; it must be delivered before a test looks at
        // the buttons.
        QCoreApplication::sendPostedEvents();
        return combo;
    }

    // Closes the open editor as leaving it does: commit, then close.
    void CloseEditor() {
        // With no editor on the current cell, just the posted events are delivered, so the call
        // also suits cells that refused editing.
        if (QWidget* editor = tree_->indexWidget(tree_->currentIndex())) {
            emit tree_->itemDelegate()->commitData(editor);
            emit tree_->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
        QCoreApplication::sendPostedEvents();
    }

    // Each index of column 10 below `node`.
    void ForEachBelow(const QModelIndex& node, const std::function<void(const QModelIndex&)>& visit) const {
        // Goes down through interfaces as well as ports and devices, a node before its children;
        // `node` itself is not visited.
        for (int row = 0; row < model_->rowCount(node); ++row) {
            const QModelIndex child = model_->index(row, 0, node);
            visit(Station(child));
            ForEachBelow(child, visit);
        }
    }

    std::string KorrelText() const { return read_text(paths_.korrel_conf); }

    // Declared before the page, so the folder outlives it.
    TempDir dir_;
    UsbPagePaths paths_;
    std::unique_ptr<UsbView> page_;
    QTreeView* tree_ = nullptr;
    USBModel* model_ = nullptr;
    // Declared after page_, so it is destroyed first, while the model it watches still exists.
    std::unique_ptr<QAbstractItemModelTester> tester_;
    QPushButton* apply_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QComboBox* default_combo_ = nullptr;
};

// Follows one choice from the combo to the hub's cell and on to the nodes below, which take over
// its text and lock against editing.
TEST_F(UsbPageTest, AssigningTheHubThroughTheEditorMarksItsBranch) {
    MakePage();
    EXPECT_FALSE(apply_->isEnabled());
    EXPECT_EQ(Hub().data().toString(), "2-1");
    EXPECT_EQ(Station(Hub()).data().toString(), "Default");
    EXPECT_EQ(IconImage(Station(Hub()).data(Qt::DecorationRole)), IconImage(QIcon(":/images/unassigned.png")));

    // Set up before the choice, so that the signals it causes are recorded.
    QSignalSpy changes(model_, &QAbstractItemModel::dataChanged);
    QComboBox* editor = Choose(Hub(), "18");
    ASSERT_NE(editor, nullptr);
    QStringList items;
    // The label comes from the first two numbers plus one and the code from the sixth: "st 0 1 0 0
    // 0 18" gives "Card 1, Station 2=18".
    for (int i = 0; i < editor->count(); ++i) items << editor->itemText(i) + "=" + editor->itemData(i).toString();
    EXPECT_EQ(items, (QStringList{"Default=0", "Shared read-write=-3", "Shared read-only=-4", "Host station=-2",
                                  "Card 1, Station 2=18", "Card 2, Station 1=33"}));
    // The choice reached the model without closing the editor, and 1119
    // enabled the buttons.
    EXPECT_EQ(Station(Hub()).data().toString(), "Card 1, Station 2");
    // Both were off or untouched until the posted event came through in Choose.
    EXPECT_TRUE(apply_->isEnabled());
    EXPECT_TRUE(cancel_->isEnabled());
    EXPECT_EQ(IconImage(Station(Hub()).data(Qt::DecorationRole)), IconImage(QIcon(":/images/assigned.png")));
    EXPECT_TRUE(model_->flags(Station(Hub())) & Qt::ItemIsEditable);

    // Below it: the hub's text in grey italics, no editing; interfaces show
    // no station at all.
    int below = 0;
    ForEachBelow(Hub(), [&](const QModelIndex& index) {
        ++below;
        SCOPED_TRACE(index.siblingAtColumn(0).data().toString().toStdString());
        EXPECT_FALSE(model_->flags(index) & Qt::ItemIsEditable);
        EXPECT_TRUE(index.data(Qt::FontRole).value<QFont>().italic());
        EXPECT_EQ(index.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::lightGray));
        // The stick's children are its two interfaces; they share the grey italics but have no
        // text.
        const bool interface = index.parent() == Stick();
        EXPECT_EQ(index.data().toString(), interface ? "" : "Card 1, Station 2");
    });
    // Four port rows of the hub plus two interfaces of the stick.
    EXPECT_EQ(below, 6);

    // Every row whose code changed was signalled, not only the hub's.
    ForEachBelow(Hub(), [&](const QModelIndex& index) {
        const bool covered = std::any_of(changes.begin(), changes.end(), [&](const QList<QVariant>& args) {
            const auto top = args[0].value<QModelIndex>(), bottom = args[1].value<QModelIndex>();
            // A signal covers one block of cells under a single parent, so the ports and the
            // interfaces need signals of their own. A cell counts as covered when its row and the
            // station column both lie inside the block.
            return top.parent() == index.parent() && top.row() <= index.row() && index.row() <= bottom.row() &&
                   top.column() <= kStation && kStation <= bottom.column();
        });
        EXPECT_TRUE(covered) << index.siblingAtColumn(0).data().toString().toStdString();
    });
}

// Checks what Apply puts in both files: usb.conf holds assignments, korrel.conf gets the default
// owner and keeps its other text.
TEST_F(UsbPageTest, ApplyWritesOneLineAndTheDefaultKeepingTheRestOfKorrelConf) {
    MakePage();
    // The key is missing: the daemon's host station is what is in force.
    EXPECT_EQ(default_combo_->currentText(), "Host station");
    ASSERT_NE(Choose(Hub(), "18"), nullptr);
    CloseEditor();
    apply_->click();
    // The six cells below the hub show its station too, yet they add no lines of their own.
    EXPECT_EQ(read_text(paths_.files.conf), kHubLine);
    EXPECT_FALSE(apply_->isEnabled());
    EXPECT_FALSE(cancel_->isEnabled());
    // The default was not touched, but Apply stores the one shown, so the missing key now reads
    // -2.
    EXPECT_EQ(read_usb_default(paths_.korrel_conf), -2);
    const std::string korrel = KorrelText();
    // The old text, comments included, must stand unchanged at the front, with the new group added
    // after it.
    EXPECT_EQ(korrel.substr(0, kKorrelText.size()), kKorrelText);
    EXPECT_EQ(korrel.substr(kKorrelText.size()), "\n[usb]\ndefault=-2\n");

    // A chosen default is stored in place of the old value.
    default_combo_->setCurrentIndex(default_combo_->findData("-4"));
    // setCurrentIndex alone does not emit activated, so the user's choice is imitated by hand.
    emit default_combo_->activated(default_combo_->currentIndex());
    EXPECT_TRUE(apply_->isEnabled());
    apply_->click();
    // The whole file is compared: a second [usb] group or a leftover -2 would show here.
    EXPECT_EQ(KorrelText(), kKorrelText + "\n[usb]\ndefault=-4\n");
    EXPECT_EQ(read_text(paths_.files.conf), kHubLine);
}

TEST_F(UsbPageTest, DefaultClearsTheBranchAndApplyRemovesTheLine) {
    // Both the hub and the stick below it have a stored code, 18 and 33.
    write_text(paths_.files.conf, kHubLine + kUsbStickPath + " 33 " + kUsb2Serial + "\n");
    MakePage();
    EXPECT_EQ(Station(Hub()).data().toString(), "Card 1, Station 2");
    // The hub's code wins over the stick's own 33, which would read "Card 2, Station 1".
    EXPECT_EQ(Station(Stick()).data().toString(), "Card 1, Station 2");
    ASSERT_NE(Choose(Hub(), "0"), nullptr);
    CloseEditor();
    // Clearing the hub must also drop the stick's 33; otherwise it would come back into view in
    // the loop below.
    EXPECT_EQ(Station(Hub()).data().toString(), "Default");
    ForEachBelow(Hub(), [&](const QModelIndex& index) {
        // No font means normal type: the italics of a locked branch are gone.
        EXPECT_FALSE(index.data(Qt::FontRole).isValid());
        if (index.parent() != Stick()) {
            EXPECT_EQ(index.data().toString(), "Default");
            EXPECT_EQ(IconImage(index.data(Qt::DecorationRole)), IconImage(QIcon(":/images/unassigned.png")));
        }
        EXPECT_TRUE(model_->flags(index) & Qt::ItemIsEditable);
    });
    apply_->click();
    // With no assignment left the file is removed, not left empty.
    EXPECT_FALSE(std::filesystem::exists(paths_.files.conf));
}

// Runs codes through usb.conf, the cell's text and the editor, then tries an interface, whose
// station is stored but not shown.
TEST_F(UsbPageTest, StationColumnTextsAndEditability) {
    struct Case {
        const char* code;
        const char* text;
        bool editable;
    };
    // The card labels fit code = 16 * card + station: 18 is 16 + 2, and 399 is 24 * 16 + 15. From
    // 400 on the code reads as a session and cannot be edited.
    const Case cases[] = {
        {"0", "Default", true},           {"-2", "Host station", true},      {"-3", "Shared read-write", true},
        {"-4", "Shared read-only", true}, {"18", "Card 1, Station 2", true}, {"399", "Card 24, Station 15", true},
        {"400", "session 400", false},    {"1234", "session 1234", false},
    };
    MakePage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        write_text(paths_.files.conf, std::string(kUsbHubPath) + " " + c.code + " " + kUsb2Serial + "\n");
        // Makes the model read usb.conf again, so one page serves all the cases.
        model_->refresh();
        EXPECT_EQ(Station(Hub()).data().toString(), c.text);
        EXPECT_EQ(bool(model_->flags(Station(Hub())) & Qt::ItemIsEditable), c.editable);
        tree_->setCurrentIndex(Station(Hub()));
        tree_->edit(Station(Hub()));
        // Asks the view as well as the flags: a locked cell must open no editor.
        EXPECT_EQ(tree_->indexWidget(Station(Hub())) != nullptr, c.editable);
        // An editor left open would still be there when the next case refreshes the model.
        CloseEditor();
    }
    // An interface shows no station, yet takes and saves one.
    const QModelIndex storage = model_->index(0, 0, Stick());
    EXPECT_EQ(storage.siblingAtColumn(1).data().toString(), "Mass Storage");
    EXPECT_FALSE(Station(storage).data().isValid());
    EXPECT_FALSE(Station(storage).data(Qt::DecorationRole).isValid());
    // Clears the last case's code from the hub; while the hub has one, the nodes below it are
    // locked.
    write_text(paths_.files.conf, "");
    model_->refresh();
    // Looked up again, because the refresh made `storage` stale.
    EXPECT_TRUE(model_->setData(Station(model_->index(0, 0, Stick())), QString("-3")));
    // Writes to another column, or under a role other than the edit role, are refused.
    EXPECT_FALSE(model_->setData(model_->index(0, 2, Stick()), QString("-3")));
    EXPECT_FALSE(model_->setData(Station(Stick()), QString("-3"), Qt::DisplayRole));
    model_->saveConfig();
    // One line, with the interface's own path: the two refused writes left no trace.
    EXPECT_EQ(read_text(paths_.files.conf), std::string(kUsbStickPath) + "/2-1.2:1.0 -3 " + kUsb2Serial + "\n");
}

// Changes both the hub and the default, then checks that Cancel brings back the stored state and
// writes neither file.
TEST_F(UsbPageTest, CancelRestoresTreeAndDefault) {
    write_text(paths_.korrel_conf, kKorrelText + "\n[usb]\ndefault=-3\n");
    MakePage();
    EXPECT_EQ(default_combo_->currentText(), "Shared read-write");
    ASSERT_NE(Choose(Hub(), "33"), nullptr);
    CloseEditor();
    default_combo_->setCurrentIndex(default_combo_->findData("0"));
    // Tells the page of the new default, as a user's choice would; Cancel must undo this as well.
    emit default_combo_->activated(default_combo_->currentIndex());
    EXPECT_EQ(Station(Hub()).data().toString(), "Card 2, Station 1");
    cancel_->click();
    EXPECT_EQ(Station(Hub()).data().toString(), "Default");
    EXPECT_EQ(default_combo_->currentText(), "Shared read-write");
    EXPECT_FALSE(apply_->isEnabled());
    // The branch must be open after Cancel, so the user does not have to find the hub again.
    EXPECT_TRUE(tree_->isExpanded(Hub()));
    // The file did not exist before, and Cancel must not create it.
    EXPECT_FALSE(std::filesystem::exists(paths_.files.conf));
    EXPECT_EQ(KorrelText(), kKorrelText + "\n[usb]\ndefault=-3\n");
}

// A missing key shows the host station, whereas a stored 0 shows none. A station code such as 18
// has no item in this combo and shows none too.
TEST_F(UsbPageTest, DefaultComboFollowsTheStoredKey) {
    struct Case {
        const char* value;  // nullptr: no key
        const char* shown;
    };
    const Case cases[] = {
        {nullptr, "Host station"}, {"0", "None (not mounted)"},  {"-4", "Shared read-only"},
        {"-2", "Host station"},    {"18", "None (not mounted)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "none");
        write_text(paths_.korrel_conf, kKorrelText + (c.value ? std::string("[usb]\ndefault=") + c.value + "\n" : ""));
        // A new page for each case, so the combo is filled from the file just written.
        MakePage();
        EXPECT_EQ(default_combo_->currentText(), c.shown);
    }
}

// A network device's station id below 400 reads as a card station; opening
// the editor on it selects no item and must not change the assignment.
TEST_F(UsbPageTest, UnmatchedLabelKeepsItsCode) {
    // 5 is 0 * 16 + 5, hence "Card 0, Station 5", a label that neither status record produces.
    const std::string line = std::string(kUsbHubPath) + " 5 " + kUsb2Serial + "\n";
    write_text(paths_.files.conf, line);
    MakePage();
    EXPECT_EQ(Station(Hub()).data().toString(), "Card 0, Station 5");
    tree_->setCurrentIndex(Station(Hub()));
    tree_->edit(Station(Hub()));
    auto* editor = qobject_cast<QComboBox*>(tree_->indexWidget(Station(Hub())));
    ASSERT_NE(editor, nullptr);
    // The move from the first item to -1 is itself a change, so enableButtons runs here too;
    // setModelData then returns without writing.
    EXPECT_EQ(editor->currentIndex(), -1);
    CloseEditor();
    EXPECT_EQ(Station(Hub()).data().toString(), "Card 0, Station 5");
    apply_->click();
    // The code must come through an Apply as it was, not turned into 0 by the empty selection.
    EXPECT_EQ(read_text(paths_.files.conf), line);
}

// Without the status file the editor holds the fixed items, and a choice
// reaches the model only when the editor closes.
TEST_F(UsbPageTest, MissingStatusFileGivesFourItems) {
    // The delegate reads the file each time it creates an editor, so it has to be gone before
    // Choose.
    std::filesystem::remove(dir_.File("status"));
    MakePage();
    QComboBox* editor = Choose(Hub(), "-2");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->count(), 4);
    // The delegate leaves the combo's change signal unconnected when the file does not open, so
    // the model still has the old code.
    EXPECT_EQ(Station(Hub()).data().toString(), "Default");
    EXPECT_FALSE(apply_->isEnabled());
    CloseEditor();
    // The commit on closing carries the choice over, and the buttons follow.
    EXPECT_EQ(Station(Hub()).data().toString(), "Host station");
    EXPECT_TRUE(apply_->isEnabled());
}

// Two ways to a rebuilt tree: the refresh event and NotifySlot. Either one reads the files again.
TEST_F(UsbPageTest, RefreshAndStationNoticeRebuildTheTree) {
    MakePage();
    ASSERT_NE(Choose(Hub(), "18"), nullptr);
    CloseEditor();
    ASSERT_TRUE(apply_->isEnabled());
    // Fills port 4, which the fixture leaves empty, while the page is open.
    add_fake_usb_node(dir_.Path(), "usb2/2-1/2-1.4", {{"bDeviceClass", "08\n"}, {"product", "Card\n"}});
    HvCustomEvent refresh(CommandEventType(ConsoleCommand::kRefresh), nullptr);
    // sendEvent delivers at once, so no posted events need to be run before the checks.
    QCoreApplication::sendEvent(page_.get(), &refresh);
    EXPECT_FALSE(apply_->isEnabled());
    // The choice of 18 was never applied, so rereading the files drops it.
    EXPECT_EQ(Station(Hub()).data().toString(), "Default");
    // Port 4 is row 3, and column 2 holds the product.
    EXPECT_EQ(model_->index(3, 2, Hub()).data().toString(), "Card");
    EXPECT_TRUE(tree_->isExpanded(Hub()));

    // Stands for an assignment saved by someone else while the page is open.
    write_text(paths_.files.conf, kHubLine);
    page_->NotifySlot();
    EXPECT_EQ(Station(Hub()).data().toString(), "Card 1, Station 2");
}

TEST_F(UsbPageTest, GrabbedPageShowsTreeAndButtons) {
    write_text(paths_.files.conf, kHubLine);
    MakePage();
    const QImage image = GrabToPng(*page_, "usb-page");
    ASSERT_EQ(image.size(), QSize(760, 600));
    // A blank or unpainted page would have few colours.
    EXPECT_GT(ColourCount(image, QRect(0, 0, 760, 600)), 8);
    // The header band, then the tree below the blank band of bit 1.
    EXPECT_GE(tree_->mapTo(page_.get(), QPoint(0, 0)).y(), 80);
    QStringList texts;
    for (int column = 0; column < model_->columnCount(); ++column)
        if (!tree_->isColumnHidden(column)) texts << model_->headerData(column, Qt::Horizontal).toString();
    // Compared before the label texts join the list, so this fixes both which columns are shown
    // and their order.
    EXPECT_EQ(texts, (QStringList{"Sysfs path", "Class", "Product", "Manufacturer", "Station"}));
    for (QLabel* label : page_->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("Default assignment :"));
}

}  // namespace
