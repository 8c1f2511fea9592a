/*
 * Only hands the base page its locator and translated title.
 */
#include "console/p_series_device_list_view.h"

PSeriesDeviceListView::PSeriesDeviceListView(Locator* locator) : DeviceListView(locator, tr("P-Series Devices")) {}
