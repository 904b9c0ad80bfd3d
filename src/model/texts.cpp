#include "model/texts.h"
