// The search settings dialog: broadcast, multicast or up to five address
// ranges. The choice goes to the console settings and to the discovery.
#pragma once

#include "console/devices/search_ranges.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>

class HvConsoleSettings;
class Locator;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QRegExpValidator;

// What the dialog needs of the discovery when the choice is applied.
class ISearchLocator {
public:
    virtual ~ISearchLocator() = default;
    virtual void StopThreads() = 0;
    // Ten addresses in network byte order: first and last of rows 1 to 5.
    virtual void SetSearchSettings(int method, const std::array<std::uint32_t, 2 * kSearchRangeRows>& bounds) = 0;
    virtual void StartThreads() = 0;
};

// The discovery itself behind ISearchLocator; `locator` may be null.
std::unique_ptr<ISearchLocator> MakeSearchLocator(Locator* locator);

class SearchSettings : public QDialog {
    Q_OBJECT

public:
    // `locator` may be null: then only the settings change.
    SearchSettings(HvConsoleSettings& settings, ISearchLocator* locator, QWidget* parent);
    ~SearchSettings() override;

    void UpdateRangeEnd(QLineEdit* first_edit, QLineEdit* last_edit, int prefix);
    // False after a warning, with the focus on the row's first address.
    bool ParseRange(QLineEdit* first_edit, QLineEdit* last_edit, std::uint32_t& first, std::uint32_t& last);

    QRadioButton* radioButtonBroadcast = nullptr;
    QRadioButton* radioButtonMulticast = nullptr;
    QRadioButton* radioButtonRanges = nullptr;
    QGroupBox* groupBoxMethod = nullptr;
    QGroupBox* groupBoxRanges = nullptr;
    std::array<QLineEdit*, kSearchRangeRows> lineEditFirstIpAddress{};
    std::array<QComboBox*, kSearchRangeRows> comboBoxRanges{};
    std::array<QLineEdit*, kSearchRangeRows> lineEditLastIpAddress{};
    QDialogButtonBox* buttonBox = nullptr;

public slots:
    void OnCastClicked();
    void OnRangesClicked();
    void OnIpAddressEdited(const QString& text);
    void OnAccept();

private:
    void BuildForm();
    void UpdateRow(int row);
    void EnableOk();

    HvConsoleSettings& settings_;
    ISearchLocator* locator_;
    QRegExpValidator* validator_;
};
