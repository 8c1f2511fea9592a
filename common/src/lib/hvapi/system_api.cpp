/*
 * Supplies default answers for the optional operations of the host-wide interface. An
 * implementation that does not override one inherits a body that returns kApiNotImplemented and
 * ignores its parameters. Output arguments therefore keep whatever the caller put there, and the
 * result has to be looked at before they are read.
 */
#include "hvapi/system_api.h"

IHvSystemApi::~IHvSystemApi() = default;

// `value` is not written, so a caller that skips the result reads its own initial value.
ApiResult IHvSystemApi::GetSystemProperty(uint32_t, uint32_t*) { return kApiNotImplemented; }
ApiResult IHvSystemApi::SetSystemProperty(uint32_t, uint32_t) { return kApiNotImplemented; }
// Slots 14 to 28 keep their places in the table; dropping one would move SetRemoteConsolePassword
// from slot 29 and shift everything after it.
ApiResult IHvSystemApi::Reserved14() { return kApiNotImplemented; }
ApiResult IHvSystemApi::Reserved15() { return kApiNotImplemented; }
ApiResult IHvSystemApi::Reserved16() { return kApiNotImplemented; }
ApiResult IHvSystemApi::Reserved17() { return kApiNotImplemented; }
ApiResult IHvSystemApi::Reserved18() { return kApiNotImplemented; }
ApiResult IHvSystemApi::Reserved19() { return kApiNotImplemented; }
ApiResult IHvSystemApi::Reserved20() { return kApiNotImplemented; }
ApiResult IHvSystemApi::Reserved21() { return kApiNotImplemented; }
ApiResult IHvSystemApi::Reserved22() { return kApiNotImplemented; }
ApiResult IHvSystemApi::Reserved23() { return kApiNotImplemented; }
ApiResult IHvSystemApi::Reserved24() { return kApiNotImplemented; }
ApiResult IHvSystemApi::Reserved25() { return kApiNotImplemented; }
ApiResult IHvSystemApi::Reserved26() { return kApiNotImplemented; }
ApiResult IHvSystemApi::Reserved27() { return kApiNotImplemented; }
ApiResult IHvSystemApi::Reserved28() { return kApiNotImplemented; }
ApiResult IHvSystemApi::SetRemoteConsolePassword(WideBuffer*) { return kApiNotImplemented; }
ApiResult IHvSystemApi::GetRemoteConsolePassword(WideBuffer*) { return kApiNotImplemented; }
// Neither the size nor the block pointer is set here, so both are meaningless after this answer.
ApiResult IHvSystemApi::GetPerformanceProfileData(uint32_t, uint32_t, int32_t*, const uint8_t**) {
    return kApiNotImplemented;
}
ApiResult IHvSystemApi::AssignPerformanceProfile(int32_t, int32_t, int32_t) { return kApiNotImplemented; }
ApiResult IHvSystemApi::SetPerformanceProfileField(int32_t, int32_t, int32_t) { return kApiNotImplemented; }
ApiResult IHvSystemApi::Reserved34() { return kApiNotImplemented; }
ApiResult IHvSystemApi::Reserved35() { return kApiNotImplemented; }
ApiResult IHvSystemApi::ResetPerformanceProfile(int32_t, int32_t) { return kApiNotImplemented; }
// No profile is created and `new_profile_id` stays as it was, so it must not be passed on as an
// id.
ApiResult IHvSystemApi::AddPerformanceProfile(int32_t, const wchar_t*, int32_t*) { return kApiNotImplemented; }
ApiResult IHvSystemApi::RemovePerformanceProfile(int32_t) { return kApiNotImplemented; }
