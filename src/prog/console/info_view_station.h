// The station information page.
#pragma once

#include "console/info_view.h"

class InfoViewStation : public InfoView {};
