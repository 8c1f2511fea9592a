// The P-series device list page.
#pragma once

#include "console/device_list_view.h"

class PSeriesDeviceListView : public DeviceListView {
    Q_OBJECT

public:
    explicit PSeriesDeviceListView(Locator* locator);
};
