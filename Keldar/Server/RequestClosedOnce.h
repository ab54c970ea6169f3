#pragma once
// Acting once on a request's close. A service starts its request before the
// caller can connect to it, so the close may come before, during or after
// the connection: the closed signal and a look at the status made after
// connecting share one flag, and exactly one of them runs the handler, on
// the thread that saw the close.

#include "Keldar/Server/Request.h"

#include <functional>

void whenRequestClosed(const RequestPtr& request, std::function<void(const RequestPtr&)> settle);
