/*
 * Lets the user choose broadcast, multicast or range search and edit up to five ranges, then
 * applies the choice to the settings and the running locator. The constructor builds the widgets,
 * connects them and only then loads the stored rows, because loading relies on the connected
 * handlers. Editing a row recomputes its last address and enables OK. OnAccept checks the rows,
 * asks for confirmation, stores the values and restarts the search; until the confirmation nothing
 * outside the dialog changes.
 */
#include "console/devices/search_settings.h"

#include "clientlib/qt/locator.h"
#include "console/core/console_prompt.h"
#include "console/core/console_settings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegExpValidator>
#include <QVBoxLayout>

#include <algorithm>

#include <arpa/inet.h>

namespace {

constexpr int kDialogWidth = 400;
constexpr int kDialogHeight = 380;
constexpr int kAddressLength = 15;
// Five rows of three columns fit the fixed size at this font size.
constexpr int kFontPixelSize = 11;

const char* const kAddressPattern =
    "(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\."
    "(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.(25[0-4]|2[0-4][0-9]|[01]?[0-9][0-9]?)";

// The position carries meaning: index plus kSmallestSearchPrefix is the prefix length, so index 0
// is /4 and index 20 is /24. Entries must stay in order and without gaps. The texts are only
// marked for translation here; BuildForm translates them.
const char* const kPrefixTexts[] = {
    QT_TRANSLATE_NOOP("SearchSettings", "/4  (240.0.0.0)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/5  (248.0.0.0)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/6  (252.0.0.0)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/7  (254.0.0.0)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/8  (255.0.0.0)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/9  (255.128.0.0)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/10 (255.192.0.0)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/11 (255.224.0.0)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/12 (255.240.0.0)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/13 (255.248.0.0)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/14 (255.252.0.0)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/15 (255.254.0.0)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/16 (255.255.0.0)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/17 (255.255.128.0)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/18 (255.255.192.0)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/19 (255.255.224.0)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/20 (255.255.240.0)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/21 (255.255.248.0)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/22 (255.255.252.0)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/23 (255.255.254.0)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/24 (255.255.255.0)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/25 (255.255.255.128)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/26 (255.255.255.192)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/27 (255.255.255.224)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/28 (255.255.255.240)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/29 (255.255.255.248)"),
    QT_TRANSLATE_NOOP("SearchSettings", "/30 (255.255.255.252)"),
};

// Adapts a Locator to the interface the dialog works with. It does not own the locator, which must
// outlive it.
class LocatorHandOff final : public ISearchLocator {
public:
    explicit LocatorHandOff(Locator* locator) : locator_(locator) {}
    void StopThreads() override { locator_->StopThreads(); }
    void SetSearchSettings(int method, const std::array<std::uint32_t, 2 * kSearchRangeRows>& b) override {
        // Even indexes are first addresses and odd ones last addresses, row by row: b[2] and b[3]
        // belong to the second row.
        locator_->SetSearchSettings(method, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9]);
    }
    void StartThreads() override { locator_->StartThreads(); }

private:
    Locator* locator_;
};

// Pointers into the settings object, so the same array serves for loading in the constructor and
// for storing in OnAccept.
std::array<QString*, kSearchRangeRows> StoredAddresses(HvConsoleSettings& settings) {
    return {&settings.FirstIpAddress1, &settings.FirstIpAddress2, &settings.FirstIpAddress3, &settings.FirstIpAddress4,
            &settings.FirstIpAddress5};
}

// Runs parallel to StoredAddresses: element i of both belongs to row i. The values are prefix
// lengths such as 24, not mask words.
std::array<std::int32_t*, kSearchRangeRows> StoredPrefixes(HvConsoleSettings& settings) {
    return {&settings.Netmask1, &settings.Netmask2, &settings.Netmask3, &settings.Netmask4, &settings.Netmask5};
}

}  // namespace

std::unique_ptr<ISearchLocator> MakeSearchLocator(Locator* locator) {
    // A null result is a valid argument for the dialog, which then stores the settings without
    // restarting a search.
    if (!locator) return nullptr;
    return std::make_unique<LocatorHandOff>(locator);
}

SearchSettings::SearchSettings(HvConsoleSettings& settings, ISearchLocator* locator, QWidget* parent)
    : QDialog(parent), settings_(settings), locator_(locator), validator_(nullptr) {
    BuildForm();
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(kDialogWidth, kDialogHeight);

    // One validator serves the five fields while typing, and ParseRange asks it again on OK. The
    // dialog is its parent and deletes it.
    validator_ = new QRegExpValidator(QRegExp(QString::fromLatin1(kAddressPattern)), this);
    for (QLineEdit* edit : lineEditFirstIpAddress) edit->setValidator(validator_);

    // setChecked does not emit clicked, so the range box has to be disabled here by hand and not
    // through OnCastClicked.
    switch (settings_.SearchMethod) {
    case kSearchBroadcast:
        radioButtonBroadcast->setChecked(true);
        groupBoxRanges->setEnabled(false);
        break;
    case kSearchMulticast:
        radioButtonMulticast->setChecked(true);
        groupBoxRanges->setEnabled(false);
        break;
    case kSearchRanges: radioButtonRanges->setChecked(true); break;
    default: break;
    }

    connect(radioButtonBroadcast, &QRadioButton::clicked, this, &SearchSettings::OnCastClicked);
    connect(radioButtonMulticast, &QRadioButton::clicked, this, &SearchSettings::OnCastClicked);
    connect(radioButtonRanges, &QRadioButton::clicked, this, &SearchSettings::OnRangesClicked);
    for (int row = 0; row < kSearchRangeRows; ++row) {
        // textEdited fires for typing only, not for setText, so loading the rows does not count as
        // an edit.
        connect(lineEditFirstIpAddress[row], &QLineEdit::textEdited, this, &SearchSettings::OnIpAddressEdited);
        // Fires on Return or when the field loses focus, and with a validator only for acceptable
        // input, so half-typed addresses do not change the shown end.
        connect(lineEditFirstIpAddress[row], &QLineEdit::editingFinished, this, [this, row] { UpdateRow(row); });
        connect(comboBoxRanges[row], qOverload<int>(&QComboBox::currentIndexChanged), this,
                [this, row](int) { UpdateRow(row); });
    }
    // Connected to OnAccept and not to accept, so that a failed check can leave the dialog open.
    connect(buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &SearchSettings::OnAccept);
    connect(buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::reject);

    const auto addresses = StoredAddresses(settings_);
    const auto prefixes = StoredPrefixes(settings_);
    for (int row = 0; row < kSearchRangeRows; ++row) {
        // The address goes in before the prefix, because a changed index runs UpdateRow, which
        // reads the address to fill in the last one.
        lineEditFirstIpAddress[row]->setText(*addresses[row]);
        comboBoxRanges[row]->setCurrentIndex(*prefixes[row] - kSmallestSearchPrefix);
    }
    // Has to come last: loading the rows above can enable OK through UpdateRow, although the user
    // has changed nothing yet.
    buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
}

SearchSettings::~SearchSettings() = default;

void SearchSettings::BuildForm() {
    setObjectName("SearchSettingsDialog");
    setWindowTitle(tr("Search Settings"));
    QFont small = font();
    small.setPixelSize(kFontPixelSize);
    setFont(small);
    auto* layout = new QVBoxLayout(this);

    groupBoxMethod = new QGroupBox(tr("Search Method"), this);
    auto* method_layout = new QVBoxLayout(groupBoxMethod);
    // The three buttons share one parent, which makes them mutually exclusive without a button
    // group.
    radioButtonBroadcast = new QRadioButton(tr("&Broadcast search"), groupBoxMethod);
    radioButtonMulticast =
        new QRadioButton(tr("&Multicast search (requires multicast routing support)"), groupBoxMethod);
    radioButtonRanges = new QRadioButton(tr("Search by &ranges of IP addresses (direct scanning)"), groupBoxMethod);
    for (QRadioButton* button : {radioButtonBroadcast, radioButtonMulticast, radioButtonRanges})
        method_layout->addWidget(button);
    layout->addWidget(groupBoxMethod);

    groupBoxRanges = new QGroupBox(tr("IP Address Ranges"), this);
    auto* grid = new QGridLayout(groupBoxRanges);
    grid->addWidget(new QLabel(tr("First IP address"), groupBoxRanges), 0, 1);
    grid->addWidget(new QLabel(tr("Netmask"), groupBoxRanges), 0, 2);
    grid->addWidget(new QLabel(tr("Last IP address"), groupBoxRanges), 0, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    for (int row = 0; row < kSearchRangeRows; ++row) {
        const QString number = QString::number(row + 1);
        // Grid row 0 holds the headings, so the data rows start at 1.
        grid->addWidget(new QLabel(number, groupBoxRanges), row + 1, 0);
        auto* first = new QLineEdit(groupBoxRanges);
        first->setObjectName("lineEditFirstIpAddress_" + number);
        first->setMaxLength(kAddressLength);
        auto* combo = new QComboBox(groupBoxRanges);
        combo->setObjectName("comboBoxRanges_" + number);
        for (const char* text : kPrefixTexts) combo->addItem(tr(text));
        auto* last = new QLineEdit(groupBoxRanges);
        last->setObjectName("lineEditLastIpAddress_" + number);
        last->setMaxLength(kAddressLength);
        // The end is computed from the first address and the prefix; it is shown but cannot be
        // typed.
        last->setEnabled(false);
        grid->addWidget(first, row + 1, 1);
        grid->addWidget(combo, row + 1, 2);
        grid->addWidget(last, row + 1, 3);
        lineEditFirstIpAddress[row] = first;
        comboBoxRanges[row] = combo;
        lineEditLastIpAddress[row] = last;
    }
    layout->addWidget(groupBoxRanges);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttonBox);
}

void SearchSettings::EnableOk() { buttonBox->button(QDialogButtonBox::Ok)->setEnabled(true); }

void SearchSettings::OnCastClicked() {
    // Disabling keeps the typed rows, so they are still there if the user goes back to ranges.
    groupBoxRanges->setEnabled(false);
    EnableOk();
}

void SearchSettings::OnRangesClicked() {
    groupBoxRanges->setEnabled(true);
    EnableOk();
}

void SearchSettings::OnIpAddressEdited(const QString&) { EnableOk(); }

void SearchSettings::UpdateRow(int row) {
    UpdateRangeEnd(lineEditFirstIpAddress[row], lineEditLastIpAddress[row],
                   comboBoxRanges[row]->currentIndex() + kSmallestSearchPrefix);
}

void SearchSettings::UpdateRangeEnd(QLineEdit* first_edit, QLineEdit* last_edit, int prefix) {
    // A row without a first address is unused, so there is no end to compute.
    if (first_edit->text().isEmpty()) return;
    const std::uint32_t first = ParseSearchAddress(first_edit->text()).value_or(0xFFFFFFFFu);
    last_edit->setText(FormatSearchAddress(SearchRangeEnd(first, prefix)));
    EnableOk();
}

// Reads one row as host-order numbers. An empty row succeeds with both values zero, which the
// later checks take as unused. A bad address warns, puts the focus on the field and returns false.
bool SearchSettings::ParseRange(QLineEdit* first_edit, QLineEdit* last_edit, std::uint32_t& first,
                                std::uint32_t& last) {
    first = 0;
    last = 0;
    QString text = first_edit->text();
    if (text.isEmpty()) return true;
    int position = 0;
    // Only Acceptable passes: an unfinished address such as 10.0.0 is merely Intermediate and is
    // refused. validate takes its arguments by non-const reference, hence the local text and
    // position.
    const std::optional<std::uint32_t> start = validator_->validate(text, position) == QValidator::Acceptable
                                                   ? ParseSearchAddress(first_edit->text())
                                                   : std::nullopt;
    if (!start) {
        ConsoleBox::Warning(this, tr("Invalid IP address."));
        first_edit->setFocus();
        return false;
    }
    first = *start;
    // The shown end follows the first address only after editing finished.
    const int row = int(std::find(lineEditFirstIpAddress.begin(), lineEditFirstIpAddress.end(), first_edit) -
                        lineEditFirstIpAddress.begin());
    const int prefix = row < kSearchRangeRows ? comboBoxRanges[row]->currentIndex() + kSmallestSearchPrefix : 32;
    // The shown end is used when it can be read; an empty one is computed from the first address
    // and the prefix.
    last = ParseSearchAddress(last_edit->text()).value_or(SearchRangeEnd(first, prefix));
    return true;
}

void SearchSettings::OnAccept() {
    // Stays all zero for broadcast and multicast, so stale text in the disabled rows is neither
    // checked nor sent.
    std::array<SearchRangeRow, kSearchRangeRows> rows{};
    if (radioButtonRanges->isChecked()) {
        // Stops at the first bad row, so the user gets one warning at a time.
        for (int row = 0; row < kSearchRangeRows; ++row)
            if (!ParseRange(lineEditFirstIpAddress[row], lineEditLastIpAddress[row], rows[row].first, rows[row].last))
                return;
        if (std::none_of(rows.begin(), rows.end(), [](const SearchRangeRow& row) { return row.first != 0; })) {
            ConsoleBox::Warning(this, tr("Please, enter range of IP addresses."));
            return;
        }
        if (FirstOverlappingRows(rows)) {
            ConsoleBox::Warning(this, tr("Please, do not overlap ranges."));
            return;
        }
    }
    if (ConsoleBox::Question(this, QStringLiteral("Do you want to apply changes?"), QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::Yes) != QMessageBox::Yes)
        return;

    const int method = radioButtonBroadcast->isChecked()   ? kSearchBroadcast
                       : radioButtonMulticast->isChecked() ? kSearchMulticast
                                                           : kSearchRanges;
    settings_.SearchMethod = method;
    // Rows are stored for a range search only; switching to broadcast or multicast keeps the
    // ranges saved earlier.
    if (method == kSearchRanges) {
        const auto addresses = StoredAddresses(settings_);
        const auto prefixes = StoredPrefixes(settings_);
        for (int row = 0; row < kSearchRangeRows; ++row) {
            *addresses[row] = lineEditFirstIpAddress[row]->text();
            *prefixes[row] = comboBoxRanges[row]->currentIndex() + kSmallestSearchPrefix;
        }
    } else {
        rows = {};
    }
    if (locator_) {
        std::array<std::uint32_t, 2 * kSearchRangeRows> bounds{};
        for (int row = 0; row < kSearchRangeRows; ++row) {
            // The ranges were computed in host order, and the locator gets them in network order.
            // Row 1 fills slots 2 and 3.
            bounds[2 * row] = htonl(rows[row].first);
            bounds[2 * row + 1] = htonl(rows[row].last);
        }
        // The threads are stopped before the settings change and started after it, so that none
        // runs while method and bounds are being replaced.
        locator_->StopThreads();
        locator_->SetSearchSettings(method, bounds);
        locator_->StartThreads();
    }
    accept();
}
