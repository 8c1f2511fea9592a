// The session information page.
#pragma once

#include "console/info_view.h"

class InfoViewSession : public InfoView {};
