// The information pages of the product, the Q-series terminals and
// stations and the sessions, as far as the main window uses them. Until the
// pages are built, pages that record what they are asked.
#pragma once

#include "console/list_view.h"
#include "console/standin_record.h"

#include <cstdint>

class InfoView : public ListView {
    Q_OBJECT

public:
    InfoView();

    // The product's version texts, once.
    void FillVersionInfo();
    void RefreshStationInfo(std::uint32_t station_id);

    StandinRecord record;

protected:
    void customEvent(QEvent* event) override;
};
