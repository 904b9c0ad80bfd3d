#include "panel/text_panel.h"
