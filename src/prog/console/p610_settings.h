// The settings dialog of one P610 device or stored P610 profile, as far
// as the pages that open it use it. Until the dialog is built, one that
// records what it is asked.
#pragma once

#include "console/recording_settings_dialog.h"

class P610Settings : public RecordingSettingsDialog {
    Q_OBJECT

public:
    explicit P610Settings(QWidget* parent) : RecordingSettingsDialog(parent) {}
};
