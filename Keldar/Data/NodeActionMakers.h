#pragma once
// The makers of the actions the node model makes on its own (ActionMaker),
// installed by the application's start-up before other threads run.

void installNodeActionMakers();
