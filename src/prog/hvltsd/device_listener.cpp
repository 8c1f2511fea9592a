/*
 * Gives callers a StartDeviceListener that returns at once.
 */
#include "device_listener.h"

void StartDeviceListener() {}
