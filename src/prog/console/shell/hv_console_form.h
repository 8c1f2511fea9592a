// The main window's form, by its widgets' object names.
#pragma once

#include "ui_hv_console_form.h"
