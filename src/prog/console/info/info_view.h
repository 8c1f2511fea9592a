// The information pages of the result pane: a blue page with the header
// band and a centred white table of label and value rows. The pages of the
// product's version, a Q-series terminal, one of its stations and a session
// fill the rows from the records the daemon clients deliver.
#pragma once

#include "console/core/device_version.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class IHvStationApi;
class IHvSystemClient;
class QTableWidget;
struct StationInformationRecord;
struct TerminalInformationRecord;

// The newest firmware files the boot folder holds, as the version page
// lists them; all zero where none was found.
struct AvailableFirmware {
    DeviceVersion p610;
    DeviceVersion z610;
};

// The version text's family prefix: "P-", "Q-" or "W-" by the first family
// present in that order, else none.
QString FamilyPrefix(bool p_series, bool q_series, bool w_series);

class InfoView : public QWidget {
    Q_OBJECT

public:
    explicit InfoView(const QString& title, QWidget* parent = nullptr);
    ~InfoView() override;
    InfoView(const InfoView&) = delete;
    InfoView& operator=(const InfoView&) = delete;

    const QString& Title() const { return title_; }
    QTableWidget* Table() const { return table_; }

    // One row per line of `value` (empty lines kept), the label on the
    // first. With `asLink` the value is a link the page opens when clicked.
    void AddLinkRow(const QString& label, const QString& value, bool asLink = false);
    // Removes every row between the first and the last spacer row.
    void ClearRows();
    // Sizes and centres the table below the header band.
    void PlaceTable();
    // Refills the page where its source can be asked again; the base has
    // none.
    virtual void Refresh() {}

    // The version page: the daemon's product and about texts (fixed texts
    // when its system service is absent), the console's version, and the
    // newest firmware of the boot folder when `firmware` is given.
    void FillVersionInfo(IHvSystemClient& client, const QString& family_prefix, const AvailableFirmware* firmware);
    void FillCardInfo(const TerminalInformationRecord& record);
    void FillStationInfo(const StationInformationRecord& record);
    // Asks the daemon for the station again; a failed call leaves the page.
    void RefreshStationInfo(std::uint32_t station_id, IHvStationApi& client);

    // Opens a clicked link; only http and https addresses are opened.
    std::function<bool(const QString& url)> openUrl;

public slots:
    void OnLinkClicked(QString url);

protected:
    void customEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetBlankItems(int row);
    void FitColumns();

    QString title_;
    QTableWidget* table_;
};
