/*
 * Supplies the page title and leaves everything else to DeviceListView.
 */
#include "console/z_series_device_list_view.h"

ZSeriesDeviceListView::ZSeriesDeviceListView(Locator* locator) : DeviceListView(locator, tr("Z-Series Devices")) {}
