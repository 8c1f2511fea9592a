/*
 * Starts from the defaults in KeldSettings and replaces replies_per_source only when GetInt
 * succeeds with a value of zero or more; a negative one is logged and ignored.
 */
#include "keld_settings.h"

#include "config/config_file.h"
#include "sys/log.h"

KeldSettings read_keld_settings(const std::string& config_path) {
    KeldSettings settings;
    int value = 0;
    if (configFileKorrel(config_path).GetInt("bootserver", kRepliesPerSecondKey, &value)) {
        if (value >= 0) {
            settings.replies_per_source = static_cast<uint32_t>(value);
        } else {
            HV_LOG(LOG_LEVEL_WARN, "hvbootd: bootserver/%s is negative; keeping %u", kRepliesPerSecondKey,
                   settings.replies_per_source);
        }
    }
    return settings;
}
