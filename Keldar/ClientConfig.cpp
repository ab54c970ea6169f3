#include "Keldar/ClientConfig.h"

ClientConfig::~ClientConfig() = default;
