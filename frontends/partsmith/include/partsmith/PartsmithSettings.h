// Partsmith's settings files: targets, family mapping and parameter settings.
#pragma once

#include "partsmith/PartsmithMapping.h"
#include "partsmith/PartsmithParametersSetting.h"
#include "partsmith/PartsmithTargets.h"
