#include "Keldar/ServerConfig.h"

ServerConfig::~ServerConfig() = default;
