#include "model/panel_model.h"
