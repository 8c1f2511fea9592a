// IHvSystemApi: the one definition of the host-wide API, implemented by the
// daemon's SystemTray and by the console's bus client. The order of the
// virtual operations is fixed (the destructors are slots 0 and 1). The
// operations with a body here answer kApiNotImplemented and touch no
// argument; implementations keep them unless they serve the operation.
#pragma once

#include <cstdint>

#include "hvapi/api_result.h"
#include "records/station_records.h"
#include "sys/wiped_buffer.h"

class IHvSystemApi {
public:
    virtual ~IHvSystemApi();

    // One TerminalInformationRecord per PCI card.
    virtual ApiResult GetTerminalList(ByteBuffer* list, uint32_t* count) = 0;
    // Each text terminated.
    virtual ApiResult GetKorrelAboutDetails(WideBuffer* build_date, WideBuffer* version, WideBuffer* home_page,
                                            WideBuffer* technical_support, WideBuffer* copyright) = 0;
    virtual ApiResult GetUpdateWizardAppFullPath(WideBuffer* path) = 0;
    virtual ApiResult Reserved5() = 0;
    virtual ApiResult GetKRProductName(WideBuffer* name) = 0;
    virtual ApiResult GetManagementConsoleFullPath(WideBuffer* path) = 0;
    virtual ApiResult SetHostAutoLogin(WideBuffer* user, WideBuffer* password) = 0;
    virtual ApiResult DisableHostAutoLogin() = 0;
    virtual ApiResult GetHostAutoLogin(bool* enabled, WideBuffer* user) = 0;
    virtual ApiResult GetSystemProperty(uint32_t property, uint32_t* value);
    virtual ApiResult SetSystemProperty(uint32_t property, uint32_t value);
    // The caller puts its display number into `display_or_family`.
    virtual ApiResult GetSystemInfo(SystemInfoRecord* record) = 0;
    virtual ApiResult Reserved14();
    virtual ApiResult Reserved15();
    virtual ApiResult Reserved16();
    virtual ApiResult Reserved17();
    virtual ApiResult Reserved18();
    virtual ApiResult Reserved19();
    virtual ApiResult Reserved20();
    virtual ApiResult Reserved21();
    virtual ApiResult Reserved22();
    virtual ApiResult Reserved23();
    virtual ApiResult Reserved24();
    virtual ApiResult Reserved25();
    virtual ApiResult Reserved26();
    virtual ApiResult Reserved27();
    virtual ApiResult Reserved28();
    virtual ApiResult SetRemoteConsolePassword(WideBuffer* password);
    virtual ApiResult GetRemoteConsolePassword(WideBuffer* password);
    // The block stays owned by the implementation.
    virtual ApiResult GetPerformanceProfileData(uint32_t data_kind, uint32_t id, int32_t* block_size,
                                                const uint8_t** block);
    virtual ApiResult AssignPerformanceProfile(int32_t network_kind, int32_t device_class, int32_t profile_id);
    virtual ApiResult SetPerformanceProfileField(int32_t profile_id, int32_t field_id, int32_t value);
    virtual ApiResult Reserved34();
    virtual ApiResult Reserved35();
    virtual ApiResult ResetPerformanceProfile(int32_t profile_id, int32_t second);
    // `name`: terminated 32-bit wide characters in a 1024-byte buffer.
    virtual ApiResult AddPerformanceProfile(int32_t template_profile_id, const wchar_t* name, int32_t* new_profile_id);
    virtual ApiResult RemovePerformanceProfile(int32_t profile_id);
};
