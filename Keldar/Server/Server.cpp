#include "Keldar/Server/Server.h"

Server::~Server() = default;
