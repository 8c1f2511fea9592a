// The form of the P610 settings dialog: one fixed-size window with eight
// tabs holding every field of a P610 device's settings. The dialog fills
// the lists and values and connects the signals.
#pragma once

#include "ui_p610_settings_form.h"
