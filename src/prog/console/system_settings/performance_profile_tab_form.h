// The "Performance Profiles" tab of the system settings form: the
// assignment row above the group that customises one profile. The page
// fills it.
#pragma once

#include "ui_performance_profile_tab_form.h"

class QWidget;

// Puts the tab's fields in the focus chain between `before` and `after`.
void ChainPerformanceProfileFocus(const Ui_PerformanceProfileTab& form, QWidget* before, QWidget* after);
