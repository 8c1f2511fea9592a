// The two kinds of settings block the dialogs send: the P610 block (type 15,
// its length by version) and the Z610 block (type 18).
#pragma once

#include "console/settings/device_settings_sender.h"

const ISettingsBlockKind& p610_block_kind();
const ISettingsBlockKind& z610_block_kind();
