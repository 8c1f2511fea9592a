// The Z-series device list page.
#pragma once

#include "console/device_list_view.h"

class ZSeriesDeviceListView : public DeviceListView {
    Q_OBJECT

public:
    explicit ZSeriesDeviceListView(Locator* locator);
};
