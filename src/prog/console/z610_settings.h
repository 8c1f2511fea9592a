// The settings dialog of one Z610 device or stored Z610 profile, as far
// as the pages that open it use it. Until the dialog is built, one that
// records what it is asked.
#pragma once

#include "console/recording_settings_dialog.h"

class Z610Settings : public RecordingSettingsDialog {
    Q_OBJECT

public:
    explicit Z610Settings(QWidget* parent) : RecordingSettingsDialog(parent) {}
};
