#include "model/gas_material.h"
