/*
 * Starts discovery through the shared Locator, passes its progress on as a signal and records the
 * calls made to the page. For a range scan the page first claims the console's searchOwner and
 * sets up the progress display, and only then starts the Locator.
 */
#include "console/device_list_view.h"

#include "clientlib/qt/locator.h"
#include "clientlib/qt/sender_thread.h"
#include "console/device_group.h"
#include "console/hv_console.h"

namespace {

// The addresses a range scan probes, counted the way the sender walks them.
int ProbedAddressCount(const LocatorSearchPlan& plan) {
    int count = 0;
    for (const LocatorRange& range : plan.ranges)
        scan_range(
            range, [] { return true; }, [&](std::uint32_t) { ++count; });
    return count;
}

}  // namespace

DeviceListView::DeviceListView(Locator* locator, const QString& title) : ListView(nullptr), locator_(locator) {
    if (locator_) locator_->AddRef();
    SetTitle(title);
}

DeviceListView::~DeviceListView() {
    if (locator_) locator_->Release();
}

void DeviceListView::SetProfilesPage(ListViewProfiles* page) {
    profiles_page_ = page;
    record.Call("SetProfilesPage");
}

void DeviceListView::StartSearch() {
    record.Call("StartSearch");
    if (!locator_) return;
    const LocatorSearchPlan plan = locator_->SearchPlan();
    HvConsole* console = MainConsole();
    if (plan.method == kSearchRanges && console) {
        // One range scan at a time; its owner gets the progress texts.
        DeviceListView* none = nullptr;
        // The exchange succeeds only while searchOwner is null, so a second request, even from the
        // same page, returns before it touches the progress display or the Locator.
        if (!console->searchOwner.compare_exchange_strong(none, this)) return;
        console->ShowSearchProgress(true);
        console->SetSearchProgressMaximum(ProbedAddressCount(plan));
        console->SetSearchProgressValue(0);
    }
    locator_->StartSearch(0);
}

// Emitting a signal lets Qt queue the text to a receiver living in another thread.
void DeviceListView::OnSearchProgress(const QString& address) { emit UpdateSearchProgressBar(QString(), address); }

void DeviceListView::UpdateHeader(DeviceGroup* group) {
    record.Call(group ? "UpdateHeader " + group->Name : QStringLiteral("UpdateHeader"));
}

void DeviceListView::ResizeColumns() { record.Call("ResizeColumns"); }

QList<int> DeviceListView::ColumnSlots() const {
    QList<int> slots_of_columns;
    // Hidden columns keep their position: 1, -2, 3 gives 1, 0, 3.
    for (int id : columns) slots_of_columns << (id > 0 ? id : 0);
    return slots_of_columns;
}

void DeviceListView::customEvent(QEvent* event) { record.Event(event); }
