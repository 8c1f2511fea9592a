/*
 * Runs a device list page: it starts searches on the locator, turns the locator's records and the
 * console's posted events into rows, and keeps header, columns and group filter in step. Every
 * path that shows a record ends in the virtual AddOrUpdateDevice, where the subclass places the
 * row. Records taken from the locator are held by RecordRefs while rows are refilled. Everything
 * runs on the GUI thread except OnSearchProgress, which only touches the atomic counter there and
 * queues the rest.
 */
#include "console/devices/device_list_view.h"

#include "clientlib/qt/device_record.h"
#include "clientlib/qt/locator.h"
#include "clientlib/qt/profile_list.h"
#include "clientlib/qt/sender_thread.h"
#include "console/core/device_group.h"
#include "console/core/hv_custom_event.h"
#include "console/core/main_console.h"
#include "console/devices/column_selector.h"
#include "console/devices/device_list_items.h"
#include "console/devices/ever_located_devices.h"
#include "console/devices/p_series_device_list_view.h"
#include "console/devices/search_settings.h"
#include "console/devices/z_series_device_list_view.h"
#include "sys/locked_list.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

constexpr int kLabelPixelSize = 13;
constexpr int kLabelIndent = 5;
// The Locator probes with one sender thread.
constexpr int kSenderThreads = 1;

QLabel* MakeLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(kLabelPixelSize);
    label->setFont(font);
    label->setIndent(kLabelIndent);
    // Group descriptions are the administrator's texts; never markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The default session reader. `value` must point to a DeviceSession, since the cast is unchecked.
// The session is returned as a copy, so MatchSessions can go on using it after unlocking the
// table; null gives no session.
std::optional<DeviceSession> ReadDeviceSession(const void* value) {
    if (!value) return std::nullopt;
    return *static_cast<const DeviceSession*>(value);
}

QString SessionName(const DeviceSession& session) {
    return QCoreApplication::translate("DeviceListView", "Session %1").arg(session.session_number);
}

// Holds one reference on each record of a list until it goes.
struct RecordRefs {
    QList<KeldDev*> records;
    ~RecordRefs() { release_dev_list(records); }
};

}  // namespace

DeviceListView::DeviceListView(Locator* locator, const QString& title, int page_tag, const QByteArray& column_choice)
    : ListView(nullptr),
      columns_(ColumnsOfChoice(column_choice)),
      locator_(locator),
      session_reader_(ReadDeviceSession),
      info_refresher_([](KeldDev* device) { device->RefreshInfo(); }),
      page_tag_(page_tag) {
    if (locator_) locator_->AddRef();
    SetTitle(title);

    content_ = new QSplitter(Qt::Vertical, this);
    header_label_ = MakeLabel(content_);
    header_label_->setFrameShape(QFrame::Panel);
    header_label_->setFrameShadow(QFrame::Sunken);

    auto* group_row = new QWidget(content_);
    auto* group_layout = new QHBoxLayout(group_row);
    group_layout->setContentsMargins(0, 0, 0, 0);
    group_label_ = MakeLabel(group_row);
    search_settings_button_ = new QPushButton(tr("Search Settings..."), group_row);
    columns_button_ = new QPushButton(tr("Columns..."), group_row);
    group_layout->addWidget(group_label_, 1);
    group_layout->addWidget(search_settings_button_);
    group_layout->addWidget(columns_button_);

    tree_ = new QTreeWidget(content_);
    tree_->setAllColumnsShowFocus(true);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Titles are added in the order of columns_, so a column's logical index is also its index in
    // that list. ApplyColumnVisibility and the filling of the rows depend on this.
    QStringList titles;
    for (const DeviceListColumn& column : columns_) titles << DeviceColumnName(column.id);
    tree_->setHeaderLabels(titles);
    // Automatic sorting stays off so that a row does not move while its cells are being set. The
    // call also switches off the header's sort indicator and clicks, so it has to come before the
    // lines that turn both on again.
    tree_->setSortingEnabled(false);
    QHeaderView* header = tree_->header();
    header->setSortIndicatorShown(true);
    header->setSectionsClickable(true);
    // Without a current item the current column is -1, so the indicator starts at column 0.
    header->setSortIndicator(qMax(0, tree_->currentColumn()), Qt::AscendingOrder);
    SetContentWidget(content_);

    connect(header, &QHeaderView::sectionClicked, this, &DeviceListView::CustomSortByColumn);
    connect(header, &QHeaderView::sectionMoved, this, &DeviceListView::OnColumnMoved);
    connect(search_settings_button_, &QPushButton::clicked, this, &DeviceListView::SearchSettingsButtonClicked);
    connect(columns_button_, &QPushButton::clicked, this, &DeviceListView::ColumnsButtonClicked);
    connect(tree_, &QTreeWidget::customContextMenuRequested, this, &DeviceListView::OnContextMenuRequested);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, &DeviceListView::OnItemDoubleClicked);

    ApplyColumnVisibility();
}

// The tree widget is deleted by the base class only after this body has ended. Without the
// explicit clear, its rows would release their records after the page's locator reference was
// gone.
DeviceListView::~DeviceListView() {
    // The rows release their records before the locator goes.
    tree_->clear();
    if (locator_) locator_->Release();
}

void DeviceListView::SetProfilesPage(ListViewProfiles* page) { profiles_page_ = page; }

void DeviceListView::StartSearch() {
    if (!locator_) return;
    locator_->QueryBootServers();
    const LocatorSearchPlan plan = locator_->SearchPlan();
    IMainConsole* console = MainConsole();
    if (plan.method == kSearchRanges) {
        // One range scan at a time; its owner gets the progress texts.
        if (console) {
            // A refused claim ends the start here, before the progress display, the scan figures
            // or the locator's search are touched.
            if (!console->ClaimSearch(this)) return;
            console->ShowSearchProgress(true);
            console->SetSearchProgressValue(0);
        }
        std::array<SearchRangeRow, kLocatorRangeCount> rows{};
        for (std::size_t i = 0; i < kLocatorRangeCount; ++i) rows[i] = {plan.ranges[i].first, plan.ranges[i].last};
        const ScanEstimate estimate = EstimateScan(SumOfSpans(rows), kSenderThreads);
        if (console) console->SetSearchProgressMaximum(estimate.maximum);
        // The scan figures and the counter are set before the locator starts, because
        // OnSearchProgress may be called from the sender thread as soon as the scan runs.
        scan_delay_ = estimate.delay_ms;
        remaining_search_time_ = estimate.remaining_s;
        probed_addresses_ = 0;
        locator_->StartSearch(unsigned(estimate.delay_ms));
    } else {
        if (console) {
            console->ShowSearchProgress(false);
            console->SetSearchProgressValue(0);
        }
        locator_->StartSearch(0);
    }
    // Passing the current group back keeps the filter while the search method in the header and
    // the rows are brought up to date.
    UpdateHeader(group_);
}

void DeviceListView::OnSearchProgress(const QString& address) {
    // fetch_add returns the old count, so the added 1 makes this the number of the current
    // address, starting at 1.
    const int probed = probed_addresses_.fetch_add(1) + 1;
    QMetaObject::invokeMethod(
        this,
        [this, probed, address] {
            // With 60 seconds estimated and 100 ms per address, the 50th address gives 60 - 50 *
            // 100 / 1000 = 55 seconds. The queued call carries its own count and address, so later
            // probes do not alter it.
            emit UpdateSearchProgressBar(CountdownText(remaining_search_time_ - probed * scan_delay_ / 1000), address);
        },
        Qt::QueuedConnection);
}

void DeviceListView::UpdateHeader(DeviceGroup* group) {
    QString method;
    switch (locator_ ? locator_->SearchPlan().method : 0) {
    case kSearchBroadcast: method = tr("Broadcast search"); break;
    case kSearchMulticast: method = tr("Multicast search"); break;
    case kSearchRanges: method = tr("Search by ranges"); break;
    default: break;
    }
    header_label_->setText(tr("Client devices - %1").arg(method));
    // The group is kept as a plain pointer and not owned: ApplyGroupFilter and the next
    // StartSearch read it again, so it must stay valid until another group or null is set. It is
    // stored before the reload so that refilled rows are filtered by the new group.
    group_ = group;
    group_label_->setText(group ? group->Description : tr("All devices:"));
    ReloadDevices();
    ResizeAllColumns();
}

// Adds or refreshes a row for each record the locator has now. Nothing here removes rows, so a
// caller that wants old devices gone must clear the tree first.
void DeviceListView::ReloadDevices() {
    if (!locator_) return;
    RecordRefs devices;
    locator_->GetDevices(devices.records);
    for (KeldDev* device : devices.records) AddOrUpdateDevice(device);
    tree_->expandAll();
}

void DeviceListView::ResizeColumns() { ResizeAllColumns(); }

void DeviceListView::ResizeAllColumns() {
    for (int column = 0; column < tree_->columnCount(); ++column) tree_->resizeColumnToContents(column);
}

QList<int> DeviceListView::ColumnSlots() const {
    QList<int> slots_of_columns;
    for (const DeviceListColumn& column : columns_) slots_of_columns << (column.visible ? int(column.id) : 0);
    return slots_of_columns;
}

void DeviceListView::SearchSettingsButtonClicked() {
    IMainConsole* console = MainConsole();
    if (!console) return;
    const std::unique_ptr<ISearchLocator> target = MakeSearchLocator(locator_);
    auto* dialog = new SearchSettings(console->Settings(), target.get(), this);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The dialog works on `target`, so it is deleted while that object still exists.
    delete dialog;
    if (!accepted || !locator_) return;
    // Both the rows and the locator's records go. If the records stayed, the reload at the end of
    // StartSearch would bring back devices found with the old settings.
    tree_->clear();
    locator_->ClearDevices();
    console->ShowSearchProgress(false);
    console->SetSearchProgressValue(0);
    StartSearch();
    DeviceListView* other = console->OtherDeviceList(this);
    // The other page is emptied too, then shows the new search method and whatever its own locator
    // lists, with its own group kept.
    if (other && other != this) {
        other->tree_->clear();
        other->UpdateHeader(other->group_);
    }
}

void DeviceListView::ColumnsButtonClicked() {
    auto* selector = new ColumnSelector(this, columns_);
    if (selector->exec() == QDialog::Accepted) {
        // Choices are matched by column id, not by position, and an id the page does not have
        // changes nothing.
        for (const auto& [id, checked] : selector->Choice()) {
            for (DeviceListColumn& column : columns_)
                if (column.id == id) column.visible = checked;
        }
        ApplyColumnVisibility();
        ResizeAllColumns();
    }
    delete selector;
}

void DeviceListView::ApplyColumnVisibility() {
    // Hidden equal to visible means the two disagree: a column that is hidden but should be
    // visible is shown, and the reverse. Columns already right are left alone.
    for (int index = 0; index < columns_.size(); ++index)
        if (tree_->isColumnHidden(index) == columns_[index].visible)
            tree_->setColumnHidden(index, !columns_[index].visible);
}

void DeviceListView::OnColumnMoved(int, int, int) { ResizeAllColumns(); }

// sortItems also sets the header's sort column, which is the column the rows' operator< reads when
// it compares.
void DeviceListView::CustomSortByColumn(int column) { tree_->sortItems(column, tree_->header()->sortIndicatorOrder()); }

const DeviceVersion& DeviceListView::NewestVersion() const {
    // Static because a reference to it is returned; it stands in while no newest version is set.
    static const DeviceVersion unknown;
    return newest_version_ ? *newest_version_ : unknown;
}

void DeviceListView::ApplyGroupFilter(QTreeWidgetItem* row, const KeldDev& device) const {
    // Membership goes by serial number, and without a group every row is shown. A filtered row is
    // only hidden: it stays in the tree and keeps its record.
    row->setHidden(group_ && !group_->members.contains(device.GetSerialNumber()));
}

void DeviceListView::customEvent(QEvent* event) {
    const int code = static_cast<int>(event->type()) - kCommandEventBase;
    // An event of another class leaves this null. The record and session cases then do nothing,
    // while page shown and refresh need no payload and still work.
    auto* posted = dynamic_cast<HvCustomEvent*>(event);
    // A posted record is used only through the event's own reference.
    auto* device = posted ? static_cast<KeldDev*>(posted->Payload()) : nullptr;
    switch (static_cast<ConsoleCommand>(code)) {
    case ConsoleCommand::kPageShown:
        CustomSortByColumn(qMax(0, tree_->sortColumn()));
        ResizeAllColumns();
        break;
    case ConsoleCommand::kRefresh: StartSearch(); break;
    case ConsoleCommand::kDeviceFound:
        if (!device) break;
        if (remembered_) remembered_->AddOrReplace(device);
        AddOrUpdateDevice(device);
        break;
    case ConsoleCommand::kDeviceUpdated:
        if (!device) break;
        if (remembered_) remembered_->Replace(device);
        AddOrUpdateDevice(device);
        break;
    case ConsoleCommand::kDeviceChanged:
        if (device) OnDeviceChanged(device);
        break;
    case ConsoleCommand::kSessionTable:
        if (posted) MatchSessions(posted->Payload());
        break;
    default: break;
    }
}

// Refreshes the row of the changed record and, for a Z610, first those of the device's other
// heads, found among the locator's records by equal identity words.
void DeviceListView::OnDeviceChanged(KeldDev* device) {
    if (device->GetModelCode() == kKeldModelZ610 && locator_) {
        // The other heads of the device show the change too.
        std::array<KeldDev*, 3> heads{};
        // `heads` holds plain pointers that are valid only through these references, so the rows
        // are refreshed before this block ends.
        RecordRefs devices;
        locator_->GetDevices(devices.records);
        for (KeldDev* other : devices.records) {
            // Head 2 goes to slot 1, for example. The first record found for a head number wins,
            // and numbers outside 1 to 3 are left out. Slots make the refresh follow head order,
            // whatever order the locator uses.
            const std::uint32_t head = HeadNumberOf(*other);
            if (other != device && SameIdentityWords(*other, *device) && head >= 1 && head <= 3 && !heads[head - 1])
                heads[head - 1] = other;
        }
        for (KeldDev* head : heads)
            if (head) AddOrUpdateDevice(head);
    }
    AddOrUpdateDevice(device);
}

// Gives each row's record the first session in the table that matches it, and clears the session
// data of records without a match. A null table counts as an empty one, so every row loses its
// session.
void DeviceListView::MatchSessions(void* table) {
    auto* sessions = static_cast<LockedList*>(table);
    // The rows' records, each held here: refilling a row may reorder them.
    RecordRefs rows;
    for (QTreeWidgetItem* row : RecordRows()) {
        KeldDev* device = static_cast<DeviceListItem*>(row)->Record();
        device->AddRef();
        rows.records << device;
    }
    for (KeldDev* device : rows.records) {
        std::optional<DeviceSession> taken;
        bool copied = false;
        if (sessions) {
            // The lock covers only the search through the nodes. The match is copied out and the
            // table unlocked before a device is asked or a row refilled, so slow network calls do
            // not hold up other users of the table.
            locked_list_lock(sessions);
            for (LockedListNode* node = sessions->head; node; node = node->next) {
                const std::optional<DeviceSession> session = session_reader_(node->value);
                if (session && SessionMatches(*session, *device)) {
                    taken = session;
                    break;
                }
            }
            locked_list_unlock(sessions);
        }
        if (taken) {
            const QString name = SessionName(*taken);
            // Station, session name and user must all be equal for a row to be left alone. A
            // repeated table therefore causes no device traffic and no refilling.
            if (device->GetStationId() != taken->station_id || device->GetSessionText() != name ||
                device->GetUserText() != taken->user_name) {
                device->SetSession(taken->user_name, name, taken->station_id);
                copied = true;
            }
            if (!copied) continue;
            // Only a changed row asks its device again.
            if (RefreshesMatchedRecords()) info_refresher_(device);
            AddOrUpdateDevice(device);
        } else if (!device->GetSessionText().isEmpty() || !device->GetUserText().isEmpty() ||
                   device->GetStationId() != 0) {
            // Reached only when some session data is left over, so rows that never had a session
            // are not refilled each time.
            device->SetSession(QString(), QString(), 0);
            device->ClearServer();
            AddOrUpdateDevice(device);
        }
    }
}
