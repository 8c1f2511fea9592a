#include "console/device_list_view.h"

#include "clientlib/qt/locator.h"
#include "console/device_group.h"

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
    if (locator_) locator_->StartSearch(0);
}

void DeviceListView::OnSearchProgress(const QString& address) { emit UpdateSearchProgressBar(QString(), address); }

void DeviceListView::UpdateHeader(DeviceGroup* group) {
    record.Call(group ? "UpdateHeader " + group->Name : QStringLiteral("UpdateHeader"));
}

void DeviceListView::ResizeColumns() { record.Call("ResizeColumns"); }

QList<int> DeviceListView::ColumnSlots() const {
    QList<int> slots_of_columns;
    for (int id : columns) slots_of_columns << (id > 0 ? id : 0);
    return slots_of_columns;
}

void DeviceListView::customEvent(QEvent* event) { record.Event(event); }
