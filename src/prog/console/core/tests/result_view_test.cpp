/*
 * Checks page switching, removal and resizing in the result view, and the delivery of device
 * events. Recording pages write each command, show and hide into one shared log, so a test can
 * compare the exact order across pages. AddNode builds the usual set of page, record and tree
 * item, linked both ways. The removal test nests event loops to see when deferred deletion
 * happens; the last two tests use a plain receiver object instead of the view.
 */
#include "console/core/result_view.h"
#include "console/core/hv_custom_event.h"
#include "console_test_app.h"

#include "clientlib/qt/device_record.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using EventLog = std::vector<std::string>;

// A page that logs what reaches it, visible or not, in one shared log.
class RecordingPage : public QWidget {
public:
    RecordingPage(const std::string& name, EventLog& log, QWidget* parent) : QWidget(parent), name_(name), log_(log) {}

    std::function<void()> on_refresh;

protected:
    bool event(QEvent* event) override {
        const int type = static_cast<int>(event->type());
        // Both bounds are exclusive. A command is logged with the page's visibility at that moment
        // and goes no further, while show and hide are logged and then passed on to QWidget.
        if (type > kCommandEventBase && type < kCommandEventBase + 200) {
            log_.push_back(name_ + " " + std::to_string(type) + (isVisible() ? " visible" : " hidden"));
            // Runs while this page's event function is still on the stack, which is what the
            // removal test needs.
            if (type == CommandEventType(ConsoleCommand::kRefresh) && on_refresh) on_refresh();
            return true;
        }
        if (event->type() == QEvent::Show) log_.push_back(name_ + " show");
        if (event->type() == QEvent::Hide) log_.push_back(name_ + " hide");
        return QWidget::event(event);
    }

private:
    std::string name_;
    EventLog& log_;
};

// Reports its own destruction through a flag of the test; the flag has to outlive the item.
struct CountedItem : QTreeWidgetItem {
    explicit CountedItem(bool& destroyed) : destroyed_(destroyed) {}
    ~CountedItem() override { destroyed_ = true; }
    bool& destroyed_;
};

class ResultViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConsoleTestApp();
        view_.resize(400, 300);
        // A child widget counts as visible only when its parents are, so without this the log
        // would say "hidden" throughout.
        view_.show();
    }
    // Removed pages and items go now, not with the process.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // A page with a tree node of its own.
    ResultWidget* AddNode(const std::string& name, int tag) {
        auto* page = new RecordingPage(name, log_, &view_);
        pages_.push_back(page);
        ResultWidget* record = view_.AddPage(page, tag);
        auto* item = new QTreeWidgetItem(&tree_, QStringList{QString::fromStdString(name)});
        // Both links are needed: SwitchPage goes from the item to the record, RemovePage from the
        // record to the item.
        record->item = item;
        ResultView::SetRecordOf(item, record);
        return record;
    }

    QApplication& app_ = ConsoleTestApp();  // before any widget
    EventLog log_;                          // outlives the pages, which log while they go
    QTreeWidget tree_;
    ResultView view_;
    std::vector<RecordingPage*> pages_;
};

TEST_F(ResultViewTest, LeavingPageHearsHiddenBeforeHideArrivingPageShownWhileVisible) {
    ResultWidget* sessions = AddNode("A", 6);
    ResultWidget* devices = AddNode("B", 8);
    view_.SwitchPage(sessions->item);
    view_.SwitchPage(devices->item);
    // The numbers are 1000 plus the command: 1110 for shown, 1111 for hidden.
    EXPECT_EQ(log_, (EventLog{"A show", "A 1110 visible", "A 1111 visible", "A hide", "B show", "B 1110 visible"}));
    EXPECT_EQ(view_.Current(), devices);

    log_.clear();
    // SwitchPage has no shortcut for the current page, so it leaves and arrives again in full.
    view_.SwitchPage(devices->item);  // the same node again
    EXPECT_EQ(log_, (EventLog{"B 1111 visible", "B hide", "B show", "B 1110 visible"}));
}

TEST_F(ResultViewTest, NodeWithoutPageEmptiesThePane) {
    ResultWidget* sessions = AddNode("A", 6);
    view_.SwitchPage(sessions->item);
    // Belongs to the tree but carries no record; its destructor takes it out of the tree when the
    // test ends.
    QTreeWidgetItem bare(&tree_);
    log_.clear();
    view_.SwitchPage(&bare);
    EXPECT_EQ(log_, (EventLog{"A 1111 visible", "A hide"}));
    EXPECT_EQ(view_.Current(), nullptr);
    // With no page current and no item given, there is nobody to notify and the log stays at two
    // entries.
    view_.SwitchPage(nullptr);
    EXPECT_EQ(log_.size(), 2u);
}

TEST_F(ResultViewTest, CommandsGoToTheCurrentPageOnly) {
    ResultWidget* sessions = AddNode("A", 6);
    AddNode("B", 8);
    // No page has been shown yet, so the command is dropped.
    view_.SendCommandToCurrent(static_cast<int>(ConsoleCommand::kRefresh));
    EXPECT_TRUE(log_.empty());
    view_.SwitchPage(sessions->item);
    log_.clear();
    view_.SendCommandToCurrent(static_cast<int>(ConsoleCommand::kRefresh));
    EXPECT_EQ(log_, (EventLog{"A 1112 visible"}));
}

TEST_F(ResultViewTest, FindPageGivesTheFirstRecordOfATag) {
    ResultWidget* list = AddNode("P", 8);
    ResultWidget* group = view_.AddPage(list->page, 8);  // a group node shows the same list
    EXPECT_EQ(view_.FindPage(8), list);
    // With the first record unlinked, the search reaches the second one of the same tag.
    view_.RemovePage(list);
    EXPECT_EQ(view_.FindPage(8), group);
    EXPECT_EQ(view_.FindPage(99), nullptr);
}

TEST_F(ResultViewTest, RemovingThePageWhoseHandlerRunsDeletesItOnlyAfterTheHandler) {
    ResultWidget* record = AddNode("A", 6);
    bool item_destroyed = false;
    auto* item = new CountedItem(item_destroyed);
    tree_.addTopLevelItem(item);
    // Deleting the item also takes it out of the tree, which leaves the counted item as the page's
    // only node.
    delete record->item;
    record->item = item;
    ResultView::SetRecordOf(item, record);
    view_.SwitchPage(item);

    // Turns null by itself when the page is destroyed, so it can be tested after the removal.
    QPointer<QWidget> page = record->page;
    bool alive_after_nested_loop = false;
    static_cast<RecordingPage*>(page.data())->on_refresh = [&] {
        view_.RemovePage(record);
        // A modal box of the handler: a nested loop runs while it waits.
        QEventLoop nested;
        QTimer::singleShot(20, &nested, &QEventLoop::quit);
        // Qt carries out a deferred delete only when control returns to the loop level at which
        // deleteLater was called. This deeper loop must therefore leave page and item alive.
        nested.exec();
        alive_after_nested_loop = !page.isNull() && !item_destroyed;
    };

    QEventLoop outer;
    // The zero timer makes the handler run inside the outer loop. Called with no loop running, the
    // deletion would already be due in the nested one.
    QTimer::singleShot(0, &outer, [&] {
        view_.SendCommandToCurrent(static_cast<int>(ConsoleCommand::kRefresh));
        outer.quit();
    });
    outer.exec();
    EXPECT_TRUE(alive_after_nested_loop);
    // The view itself has forgotten the page by now, although the objects may still exist.
    EXPECT_EQ(view_.Current(), nullptr);
    EXPECT_EQ(view_.FindPage(6), nullptr);
    EXPECT_EQ(tree_.topLevelItemCount(), 0);
    // Forces the pending deletions, as the outer loop may have ended before reaching them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
    EXPECT_TRUE(item_destroyed);

    // A record no longer in the chain is left alone.
    ResultWidget stranger{6, nullptr, nullptr, nullptr, nullptr};
    // It has the tag of the removed page, but records are matched by address; deleting this one
    // would free stack memory.
    view_.RemovePage(&stranger);
}

TEST_F(ResultViewTest, ResizeResizesHiddenPagesToo) {
    ResultWidget* shown = AddNode("A", 6);
    ResultWidget* hidden = AddNode("B", 8);
    view_.SwitchPage(shown->item);
    view_.resize(731, 457);
    for (ResultWidget* record : {shown, hidden}) {
        // The hidden page already has the new size, so it needs no layout when it is shown.
        EXPECT_EQ(record->page->geometry(), QRect(0, 0, 731, 457));
    }
    EXPECT_FALSE(hidden->page->isVisible());
}

// Receives device events and keeps what it was given.
class DeviceReceiver : public QObject {
public:
    std::vector<std::string> names;
    int delivered = 0;

protected:
    void customEvent(QEvent* event) override {
        // The cast is unchecked, so only device events may be sent to this receiver.
        auto* device_event = static_cast<HvCustomEvent*>(event);
        names.push_back(static_cast<KeldDev*>(device_event->Payload())->GetName().toStdString());
        ++delivered;
    }
};

// Builds a device from a reply buffer; the caller holds a reference and must release it.
KeldDev* NamedDevice(const char* name) {
    std::array<std::uint8_t, kKeldInfoReplySize> info{};
    info[180] = 0x49, info[181] = 0x74, info[182] = 0x78, info[183] = 0x45;
    info[288] = 0x49, info[289] = 0x74, info[290] = 0x78, info[291] = 0x45;
    // Copied without its terminator; the zeroed buffer provides the end of the string.
    std::memcpy(info.data() + 225, name, std::strlen(name));
    return new KeldDev(std::span<const std::uint8_t, kKeldInfoReplySize>(info), nullptr);
}

TEST_F(ResultViewTest, PostedDeviceEventKeepsItsRecordUntilDelivered) {
    DeviceReceiver receiver;
    KeldDev* device = NamedDevice("dev-1");
    // Copied now, since the test gives up its reference before the comparison.
    const std::string name = device->GetName().toStdString();
    PostDeviceEvent(&receiver, ConsoleCommand::kDeviceFound, device);
    device->Release();  // the locator lets go before the GUI thread runs
    // Type 0 delivers the posted events of every type.
    QCoreApplication::sendPostedEvents(&receiver, 0);
    ASSERT_EQ(receiver.delivered, 1);
    EXPECT_EQ(receiver.names[0], name);
}

TEST_F(ResultViewTest, DeviceChangedIsHandledBeforeTheSenderGoesOn) {
    DeviceReceiver receiver;
    KeldDev* device = NamedDevice("dev-2");
    SendDeviceChanged(&receiver, device);
    // No events were processed in between, so the handler must have run within the call.
    EXPECT_EQ(receiver.delivered, 1);
    device->Release();
}

}  // namespace
