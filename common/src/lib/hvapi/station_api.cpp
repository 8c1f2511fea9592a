/*
 * Supplies the destructor and the shared "not implemented" answers of the station interface, so
 * implementations need not define those slots.
 */
#include "hvapi/station_api.h"

// Being virtual, it lets an implementation be deleted through an IHvStationApi pointer.
IHvStationApi::~IHvStationApi() = default;

// The number in the name is the slot, counted from the destructors at 0 and 1.
ApiResult IHvStationApi::Reserved11() { return kApiNotImplemented; }
ApiResult IHvStationApi::Reserved41() { return kApiNotImplemented; }
ApiResult IHvStationApi::Reserved43() { return kApiNotImplemented; }
ApiResult IHvStationApi::Reserved44() { return kApiNotImplemented; }
ApiResult IHvStationApi::Reserved45() { return kApiNotImplemented; }
ApiResult IHvStationApi::Reserved46() { return kApiNotImplemented; }
ApiResult IHvStationApi::Reserved47() { return kApiNotImplemented; }
ApiResult IHvStationApi::Reserved48() { return kApiNotImplemented; }
ApiResult IHvStationApi::Reserved53() { return kApiNotImplemented; }
ApiResult IHvStationApi::Reserved54() { return kApiNotImplemented; }
